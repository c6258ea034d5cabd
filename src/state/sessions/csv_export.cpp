/*
 * Builds a file name from a title, date and attempt, writes rows there as CSV and opens the
 * folder. baseName passes the title through sanitizeFileName; write creates the folder, takes a
 * free path from uniqueFilePath and stores the encoded text as UTF-8. The functions share no
 * state, so folder and base name travel as arguments.
 */
#include "state/sessions/csv_export.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "core/utils/csv_codec.h"
#include "core/utils/file_names.h"
#include "core/utils/whole_file.h"

QString CsvExport::sanitizeFileName(const QString& text) {
  static const QString kUnsafe = QStringLiteral("<>:\"/\\|?*");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) out.append(kUnsafe.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F ? QLatin1Char('_') : c);
  out = out.trimmed();
  // Trailing dots go before the reserved-name check, so "CON." is first reduced to "CON" and then
  // becomes "_CON".
  out = FileNames::withoutTrailingDotsAndBlanks(out);
  if (FileNames::isReservedOnWindows(out)) out.prepend(QLatin1Char('_'));
  if (out.size() > kMaxBaseNameLength) {
    out.truncate(kMaxBaseNameLength);
    // The cut counts UTF-16 units and may split a surrogate pair; dropping the orphaned first half
    // leaves 149 units.
    if (out.at(out.size() - 1).isHighSurrogate()) out.chop(1);
  }
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString CsvExport::baseName(const QString& title, const QDate& date, bool isRaw, std::optional<int> attempt) {
  // Only the title is cleaned and limited: a 150-unit title with a four-digit year gives 174 units
  // here, before any attempt suffix.
  QString name = sanitizeFileName(title) + QLatin1Char('_') + date.toString(QStringLiteral("yyyy-MM-dd")) +
                 (isRaw ? QStringLiteral("_raw_output") : QStringLiteral("_final_output"));
  if (attempt) name += QStringLiteral("_attempt") + QString::number(*attempt);
  return name;
}

QString CsvExport::uniqueFilePath(const QString& folder, const QString& baseName) {
  const QDir dir(folder);
  QString path = dir.filePath(baseName + QStringLiteral(".csv"));
  // With "a.csv" and "a (1).csv" present, the loop ends at n = 2 with "a (2).csv".
  for (int n = 1; QFileInfo::exists(path); ++n) {
    path = dir.filePath(baseName + QStringLiteral(" (%1).csv").arg(n));
  }
  return path;
}

QString CsvExport::downloadsPath() {
  const QString profile = QProcessEnvironment::systemEnvironment().value(QStringLiteral("USERPROFILE"));
  if (!profile.isEmpty()) {
    const QString downloads = QDir(profile).filePath(QStringLiteral("Downloads"));
    if (QFileInfo(downloads).isDir()) return downloads;
  }
  return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

std::optional<QString> CsvExport::write(const QString& folder, const QString& baseName, const CsvRows& rows,
                                       QString* error) {
  // An empty folder is refused first, because QDir reads an empty path as the current directory.
  // mkpath also succeeds when the folder already exists.
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    if (error != nullptr) *error = QStringLiteral("Could not create the folder ") + QDir::toNativeSeparators(folder);
    return std::nullopt;
  }
  const QString path = uniqueFilePath(folder, baseName);
  if (!WholeFile::write(path, CsvCodec::encode(rows).toUtf8(), error)) return std::nullopt;
  return QFileInfo(path).absoluteFilePath();
}

bool CsvExport::openFolderDetached(const QString& folder) {
#if defined(Q_OS_WIN)
  const QString program = QStringLiteral("explorer");
#elif defined(Q_OS_MACOS)
  const QString program = QStringLiteral("open");
#else
  const QString program = QStringLiteral("xdg-open");
#endif
  // The path is one list element, so blanks in it need no quoting. True means the process started,
  // not that a window appeared.
  return QProcess::startDetached(program, {QDir::toNativeSeparators(folder)});
}
