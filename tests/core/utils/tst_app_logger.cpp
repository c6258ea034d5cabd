/*
 * Pins down the layout of log lines, the bounded store of recent lines and the choice of which
 * failures get a stack trace. Log calls go through AppLogger directly or by way of the error
 * handling functions, and the tests read the result from the debug output, from recentLines() or
 * from a LogCapture. The recent lines outlive a single test, so tests that use them look only at
 * the end of the list.
 */
#include <QTest>
#include <stdexcept>

#include "core/utils/app_logger.h"
#include "core/utils/error_handling.h"
#include "core/utils/json_reader.h"
#include "data/network/http_types.h"
#include "support/log_capture.h"


class TestAppLogger : public QObject {
  Q_OBJECT
 private slots:
  void line_data() {
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    // The tag field is 14 characters wide: "API" gets 11 blanks, 14 letters fit as they are, and
    // the 20-letter tag loses O to T.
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
    // Must be registered before the call that logs: QTest matches the whole text and fails the
    // test if the message never comes.
    QTest::ignoreMessage(QtDebugMsg, "🟡 [MQTT          ] reconnecting");
    AppLogger::warn(QStringLiteral("MQTT"), QStringLiteral("reconnecting"));
    QCOMPARE(AppLogger::recentLines().last(), QStringLiteral("🟡 [MQTT          ] reconnecting"));
  }

  void errorHandlingLogsErrorThenStackTrace() {
    QTest::ignoreMessage(QtDebugMsg, "🔴 [ERROR         ] bad thing");
    QTest::ignoreMessage(QtDebugMsg, "🔴 [STACKTRACE    ] #0 here");
    errorHandling(std::runtime_error("bad thing"), QStringLiteral("#0 here"));
    const QStringList lines = AppLogger::recentLines();
    // Compares just the last two lines, since earlier tests have already put lines in the same
    // store.
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({"🔴 [ERROR         ] bad thing", "🔴 [STACKTRACE    ] #0 here"}));
  }

  void errorHandlingDescribesAnUnknownThrow() {
    QTest::ignoreMessage(QtDebugMsg, "🔴 [ERROR         ] unknown error");
    QTest::ignoreMessage(QtDebugMsg, "🔴 [STACKTRACE    ] ");
    try {
      throw 42;
    } catch (...) {
      // An int carries no what(), hence the text "unknown error". The empty trace still yields its
      // STACKTRACE line, ending in the blank after the bracket.
      errorHandling(std::current_exception(), QString());
    }
  }

  // A refused answer or a failed request is no fault of this program: one line,
  // no stack trace. A fault of this program keeps its trace.
  void errorHandlingTracesOnlyFaultsOfThisProgram_data() {
    QTest::addColumn<int>("thrown");
    QTest::addColumn<QString>("what");  // empty: handed on without naming it
    QTest::addColumn<QString>("line");  // the ERROR line; traced when empty
    const QString refused = QStringLiteral("key \"startedAt\": expected string, found null");
    QTest::newRow("answer refused by its model") << 0 << "" << refused;
    QTest::newRow("answer refused, named") << 0 << "GET /api/v3/doctor/stats" << "GET /api/v3/doctor/stats: " + refused;
    QTest::newRow("failed request") << 1 << "" << "connectionError: connection refused";
    QTest::newRow("fault of this program") << 2 << "" << "";
    QTest::newRow("fault of this program, named") << 2 << "GET /api/v3/doctor/stats" << "";
  }
  void errorHandlingTracesOnlyFaultsOfThisProgram() {
    QFETCH(int, thrown);
    QFETCH(QString, what);
    QFETCH(QString, line);
    // Set up before the throw, so that the comparisons below can demand an exact list: a stray
    // trace line after a refused answer would make it two lines instead of one.
    const LogCapture log;
    try {
      // The column holds a number because the exception has to be thrown with its concrete type,
      // which decides whether a trace is written.
      switch (thrown) {
        case 0: throw JsonReadError("key \"startedAt\": expected string, found null");
        case 1: throw HttpException(HttpFailureKind::connectionError, QStringLiteral("connection refused"));
        default: throw std::logic_error("index out of range");
      }
    } catch (...) {
      if (what.isEmpty()) {
        errorHandling(std::current_exception());
      } else {
        errorHandlingFor(what, std::current_exception());
      }
    }
    const QStringList lines = log.lines();
    // Both rows for a program fault expect the same ERROR line, without the name in front, whereas
    // a refused answer handed on with a name has it as a prefix.
    if (line.isEmpty()) {
      QCOMPARE(lines.size(), 2);
      QCOMPARE(lines[0], QStringLiteral("🔴 [ERROR         ] index out of range"));
      QVERIFY(lines[1].startsWith(QStringLiteral("🔴 [STACKTRACE    ] #0 ")));
      return;
    }
    QCOMPARE(lines, QStringList{QStringLiteral("🔴 [ERROR         ] ") + line});
  }

  void failureTextTracesOnlyFaultsOfThisProgram() {
    const QString refused = failureText(QStringLiteral("session instance si-301"), JsonReadError("key \"startedAt\": x"));
    QCOMPARE(refused, QStringLiteral("session instance si-301: key \"startedAt\": x"));
    // Here the trace is part of the returned text, starting on a new line after the message; the
    // refused answer above must match exactly, so nothing may follow it.
    const QString fault = failureText(QStringLiteral("session instance si-301"), std::runtime_error("bad"));
    QVERIFY(fault.startsWith(QStringLiteral("session instance si-301: bad\n#0 ")));
  }

  void recentLinesAreBounded() {
    // Goes 50 lines past the limit. Counting starts at 0, so the newest line ends in
    // kRecentLineCount + 49, which shows that the oldest lines are the ones dropped. Each pass
    // registers its own expected message, as one registration covers one message.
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
