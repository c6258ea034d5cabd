#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "data/models/doctor_all_sessions_model.h"
#include "state/sessions/csv_export.h"

// What the workbook export reaches outside the page; tests replace each part.
struct SessionsExportEnvironment {
  // The user's profile folder (USERPROFILE), empty when not set.
  std::function<QString()> profileFolder = [] { return qEnvironmentVariable("USERPROFILE"); };
  std::function<QString()> downloadsFolder;  // the system's downloads folder when not given
  std::function<QString()> documentsFolder;  // the system's documents folder when not given
  CsvExport::FolderOpener openFolder = &CsvExport::openFolderDetached;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// The session-logs export: the listed sessions into a workbook in the
// doctor's Downloads folder, where the other downloads go (or the documents
// folder when it cannot be written), under the loading
// overlay, ending with a message and the folder opened.
class SessionsWorkbookExport final {
 public:
  using Environment = SessionsExportEnvironment;

  static inline const QString kOverlayText = QStringLiteral("Exporting to Excel...");

  // "sessions_data_" + yyyyMMdd_HHmmss + ".xlsx"
  static QString fileName(const QDateTime& at);
  // Downloads under the profile folder, else the system's downloads folder;
  // one that cannot be made or written to gives the documents folder.
  static QString chooseFolder(const Environment& environment);
  // Writes and removes a file of a name no one else uses; never touches
  // a file that was there.
  static bool isWritable(const QString& folder);
  static QString documentsFolder(const Environment& environment);

  // The whole export; the path written, or none when nothing was.
  static QCoro::Task<std::optional<QString>> run(QList<DoctorAllSessions::Datum> sessions, Environment environment);
};
