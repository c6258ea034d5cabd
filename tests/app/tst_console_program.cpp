// The program as it ships: it runs the console on the store, and a second
// start on the same store hands over to it and leaves.
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/single_console.h"
#include "support/console_home.h"

namespace {
// The running console listens for later starts once it holds the store.
bool listensForLaterStarts(const QString& store) {
  QLocalSocket probe;
  probe.connectToServer(SingleConsole::serverNameFor(store));
  const bool reached = probe.waitForConnected(200);
  probe.abort();
  return reached;
}
}  // namespace

class TestConsoleProgram : public QObject {
  Q_OBJECT

 private slots:
  void theProgramRunsTheConsoleAndASecondStartHandsOver() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    QProcess first;
    first.setProcessEnvironment(consoleHomeEnvironment(home));
    first.start(QStringLiteral(OVRA_CONSOLE_PROGRAM));
    QVERIFY(first.waitForStarted());
    // Under the sanitizers the libraries take a while to load.
    QTRY_VERIFY_WITH_TIMEOUT(listensForLaterStarts(store) || first.state() != QProcess::Running, 60000);
    QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().right(2000).constData());

    QProcess second;
    second.setProcessEnvironment(consoleHomeEnvironment(home));
    second.start(QStringLiteral(OVRA_CONSOLE_PROGRAM));
    QVERIFY(second.waitForStarted());
    QVERIFY2(second.waitForFinished(60000), "the second start did not leave");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().right(2000).constData());
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }
};

QTEST_MAIN(TestConsoleProgram)
#include "tst_console_program.moc"
