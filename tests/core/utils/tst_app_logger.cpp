#include <QtTest>
#include <stdexcept>

#include "core/utils/app_logger.h"
#include "core/utils/error_handling.h"

class TestAppLogger : public QObject {
  Q_OBJECT
 private slots:
  void line_data() {
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short tag padded") << true << "API" << QStringLiteral("🔴 [API           ] boom");
    QTest::newRow("exactly 14") << true << "ABCDEFGHIJKLMN" << QStringLiteral("🔴 [ABCDEFGHIJKLMN] boom");
    QTest::newRow("20 cut to 14") << false << "ABCDEFGHIJKLMNOPQRST" << QStringLiteral("🟡 [ABCDEFGHIJKLMN] boom");
    QTest::newRow("empty tag") << false << "" << QStringLiteral("🟡 [              ] boom");
  }
  void line() {
    QFETCH(bool, isError);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    QCOMPARE(AppLogger::formatLine(isError, tag, QStringLiteral("boom")), expected);
  }

  void writesToTheDebugConsole() {
    QTest::ignoreMessage(QtDebugMsg, "🟡 [MQTT          ] reconnecting");
    AppLogger::warn(QStringLiteral("MQTT"), QStringLiteral("reconnecting"));
    QCOMPARE(AppLogger::recentLines().last(), QStringLiteral("🟡 [MQTT          ] reconnecting"));
  }

  void errorHandlingLogsErrorThenStackTrace() {
    QTest::ignoreMessage(QtDebugMsg, "🔴 [ERROR         ] bad thing");
    QTest::ignoreMessage(QtDebugMsg, "🔴 [STACKTRACE    ] #0 here");
    errorHandling(std::runtime_error("bad thing"), QStringLiteral("#0 here"));
    const QStringList lines = AppLogger::recentLines();
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({"🔴 [ERROR         ] bad thing", "🔴 [STACKTRACE    ] #0 here"}));
  }

  void errorHandlingDescribesAnUnknownThrow() {
    QTest::ignoreMessage(QtDebugMsg, "🔴 [ERROR         ] unknown error");
    QTest::ignoreMessage(QtDebugMsg, "🔴 [STACKTRACE    ] ");
    try {
      throw 42;
    } catch (...) {
      errorHandling(std::current_exception(), QString());
    }
  }

  void recentLinesAreBounded() {
    for (int i = 0; i < AppLogger::kRecentLineCount + 50; ++i) {
      QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("FLOOD")));
      AppLogger::warn(QStringLiteral("FLOOD"), QString::number(i));
    }
    const QStringList lines = AppLogger::recentLines();
    QCOMPARE(lines.size(), AppLogger::kRecentLineCount);
    QVERIFY(lines.last().endsWith(QString::number(AppLogger::kRecentLineCount + 49)));
  }
};

QTEST_GUILESS_MAIN(TestAppLogger)
#include "tst_app_logger.moc"
