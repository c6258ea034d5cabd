#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

#include "core/utils/csv_table.h"

// Writes a task table as a CSV file into the user's downloads folder and
// opens that folder. Nothing here throws: a failed write is an answer.
class CsvExport final {
 public:
  // Opens a folder in the system's file browser without waiting for it; true when it started.
  using FolderOpener = std::function<bool(const QString& folder)>;

  // Longest base name kept, so that the name with " (n).csv" fits every file system.
  static constexpr int kMaxBaseNameLength = 150;

  // Safe on every platform: the characters < > : " / \ | ? * and control
  // characters become "_", blanks at both ends and dots and blanks at the end
  // go, a name reserved on Windows (CON, NUL, COM1, ...) gets a leading "_",
  // and the result is cut to kMaxBaseNameLength. Never empty.
  static QString sanitizeFileName(const QString& text);
  // base + ".csv" in the folder, else base + " (1).csv", " (2).csv", ...: the first that does not exist.
  static QString uniqueFilePath(const QString& folder, const QString& baseName);
  // "Downloads" in the folder USERPROFILE names, when it exists; else the system's downloads folder.
  static QString downloadsPath();
  // title_yyyy-MM-dd_{raw|final}_output[_attemptN]
  static QString baseName(const QString& title, const QDate& date, bool isRaw, std::optional<int> attempt);
  // Creates the folder, writes the rows whole and answers the file's absolute
  // path, or none when anything failed (nothing is left behind; error says why).
  static std::optional<QString> write(const QString& folder, const QString& baseName, const CsvRows& rows,
                                      QString* error = nullptr);
  // Starts the platform's file browser as a detached process with the folder as its one argument.
  static bool openFolderDetached(const QString& folder);
};
