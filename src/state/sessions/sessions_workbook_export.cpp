/*
 * Saves the listed sessions as an Excel file. run picks a folder, has the sessions encoded on a
 * worker and writes the file, turning to the documents folder if the first write fails. Its
 * returns come after the overlay is taken down and a message shown, and give the absolute path or
 * none. The folders, the time and the opening of the folder come through Environment.
 */
#include "state/sessions/sessions_workbook_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <stdexcept>

#include "core/utils/loading_overlay.h"
#include "core/utils/snackbar.h"
#include "core/utils/whole_file.h"
#include "core/utils/worker.h"
#include "state/sessions/sessions_workbook.h"

namespace {

// Encodes on a worker: a large log takes long enough to stall the window.
QCoro::Task<QByteArray> _encode(QList<DoctorAllSessions::Datum> sessions) {
  // The list moves into the lambda, so the worker owns what it reads.
  auto work = runOnWorker([sessions = std::move(sessions)]() -> QByteArray { return SessionsWorkbook::encode(sessions); });
  co_return co_await work;
}

}  // namespace

QString SessionsWorkbookExport::fileName(const QDateTime& at) {
  return QStringLiteral("sessions_data_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".xlsx");
}

QString SessionsWorkbookExport::documentsFolder(const Environment& environment) {
  if (environment.documentsFolder) return environment.documentsFolder();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool SessionsWorkbookExport::isWritable(const QString& folder) {
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("test_write_XXXXXX.tmp")));
  if (!probe.open()) return false;
  // flush is needed because write may only fill a buffer, so a full disk could go unnoticed. A
  // probe whose write failed is deleted by QTemporaryFile's destructor.
  const bool written = probe.write("test") == 4 && probe.flush();
  probe.close();
  return written && probe.remove();
}

QString SessionsWorkbookExport::chooseFolder(const Environment& environment) {
  const QString documents = documentsFolder(environment);
  const QString profile = environment.profileFolder ? environment.profileFolder() : QString();
  // The folder CSV files and documents go to, so that every download lands in one place.
  QString downloads = QDir(profile).filePath(QStringLiteral("Downloads"));
  if (profile.isEmpty()) {
    downloads = environment.downloadsFolder ? environment.downloadsFolder()
                                            : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  }
  // The order matters: the folder has to exist before a probe file can be made in it.
  if (downloads.isEmpty() || !QDir().mkpath(downloads) || !isWritable(downloads)) return documents;
  return downloads;
}

QCoro::Task<std::optional<QString>> SessionsWorkbookExport::run(QList<DoctorAllSessions::Datum> sessions,
                                                                Environment environment) {
  LoadingOverlay::showWithStatus(kOverlayText);
  if (sessions.isEmpty()) {
    LoadingOverlay::dismiss();
    showError(QStringLiteral("No data to export"));
    co_return std::nullopt;
  }
  try {
    const QString folder = chooseFolder(environment);
    // Taken before the encoding, so the name carries the time the export began; the fallback file
    // uses the same name.
    const QString name = fileName(environment.now());
    const QByteArray bytes = co_await _encode(std::move(sessions));
    if (bytes.isEmpty()) {
      LoadingOverlay::dismiss();
      showError(QStringLiteral("Failed to encode Excel file"));
      co_return std::nullopt;
    }
    const QString path = QDir(folder).filePath(name);
    if (QDir().mkpath(folder) && WholeFile::write(path, bytes)) {
      LoadingOverlay::dismiss();
      showSuccess(QStringLiteral("File Downloaded"));
      // Whether a file browser could be started does not change the export.
      if (environment.openFolder) environment.openFolder(folder);
      co_return QFileInfo(path).absoluteFilePath();
    }
    const QString documents = documentsFolder(environment);
    const QString fallback = QDir(documents).filePath(name);
    QString error;
    // error stays empty when mkpath fails, since write is then not reached, and the text names the
    // path instead. The throw lands in the catch below, which reports it.
    if (!QDir().mkpath(documents) || !WholeFile::write(fallback, bytes, &error)) {
      throw std::runtime_error((error.isEmpty() ? QStringLiteral("cannot write ") + fallback : error).toStdString());
    }
    LoadingOverlay::dismiss();
    // The folder is not opened on this path, so the message says where the file went.
    showSuccess(QStringLiteral("Excel file saved to: ") + fallback, QStringLiteral("Export Complete"));
    co_return QFileInfo(fallback).absoluteFilePath();
  } catch (const std::exception& failure) {
    LoadingOverlay::dismiss();
    showError(QStringLiteral("Failed to export Excel file: ") + QString::fromStdString(failure.what()));
  }
  co_return std::nullopt;
}
