/*
 * Formats errors and warnings into tagged lines, prints them to the debug output and keeps the
 * latest in a static queue that recentLines() copies out.
 */
#include "core/utils/app_logger.h"

#include <QDebug>
#include <deque>

namespace {
std::deque<QString>& _recent() {
  // Built on first use, so a line logged while other static objects are still being set up finds
  // the queue ready.
  static std::deque<QString> lines;
  return lines;
}

void _write(const QString& line) {
  auto& recent = _recent();
  recent.push_back(line);
  while (recent.size() > static_cast<size_t>(AppLogger::kRecentLineCount)) recent.pop_front();
  qDebug().noquote() << line;
}
}  // namespace

QString AppLogger::formatTag(const QString& tag) {
  // Cuts before padding, so messages start in the same column whatever the tag's length.
  return tag.left(kTagWidth).leftJustified(kTagWidth, QLatin1Char(' '));
}

QString AppLogger::formatLine(bool isError, const QString& tag, const QString& message) {
  const QString marker = isError ? QStringLiteral("🔴 [") : QStringLiteral("🟡 [");
  return marker + formatTag(tag) + QStringLiteral("] ") + message;
}

void AppLogger::error(const QString& tag, const QString& message) { _write(formatLine(true, tag, message)); }

void AppLogger::warn(const QString& tag, const QString& message) { _write(formatLine(false, tag, message)); }

QStringList AppLogger::recentLines() {
  const auto& recent = _recent();
  return QStringList(recent.begin(), recent.end());
}
