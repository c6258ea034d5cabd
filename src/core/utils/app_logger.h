#pragma once

#include <QString>
#include <QStringList>

// One line per error or warning on the debug console. The last lines are kept
// in memory so that a crash report can carry them.
class AppLogger final {
 public:
  static void error(const QString& tag, const QString& message);
  static void warn(const QString& tag, const QString& message);

  // "🔴 [" + tag padded or cut to 14 + "] " + message
  static QString formatLine(bool isError, const QString& tag, const QString& message);
  static QString formatTag(const QString& tag);

  static QStringList recentLines();
  static constexpr int kTagWidth = 14;
  static constexpr int kRecentLineCount = 200;
};
