/*
 * Checks which addresses are opened, and how success is judged, along two routes. One route
 * replaces the opener with a function that counts its calls; the other puts a shell script named
 * xdg-open first on PATH, so that a real process is started and its exit is read. Both replace
 * process-wide state, which is restored after each row.
 */
#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/utils/link_opener.h"
#include "support/recorders.h"

class TestLinkOpener : public QObject {
  Q_OBJECT
 private slots:
  // Runs after every row, failed ones too. Clearing the opener lets the launcher tests reach the
  // script, and PATH is only written once a launcher has been installed.
  void cleanup() {
    setUrlOpener({});
    setLauncherVerdict(kLauncherVerdict);
    if (!_path.isEmpty()) qputenv("PATH", _path);
  }

  // "handler" is what the fake opener answers, "opened" the expected result and "handed" how often
  // the opener must have been called.
  void onlyWebAddressesReachTheBrowser_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("handed");
    QTest::newRow("https") << "https://reports.test/a.pdf" << true << true << 1;
    QTest::newRow("http") << "http://reports.test/a.pdf" << true << true << 1;
    // The opener is asked once and its refusal is the final result.
    QTest::newRow("no handler takes it") << "https://reports.test/a.pdf" << false << false << 1;
    QTest::newRow("ftp") << "ftp://reports.test/a.pdf" << true << false << 0;
    QTest::newRow("file") << "file:///etc/passwd" << true << false << 0;
    QTest::newRow("file without slashes") << "file:report.pdf" << true << false << 0;
    QTest::newRow("script") << "javascript:alert(1)" << true << false << 0;
    // A web scheme alone is not enough; without a host the opener is not called.
    QTest::newRow("no host") << "https://" << true << false << 0;
    QTest::newRow("no scheme") << "reports.test/a.pdf" << true << false << 0;
  }
  void onlyWebAddressesReachTheBrowser() {
    QFETCH(QString, address);
    QFETCH(bool, handler);
    QFETCH(bool, opened);
    QFETCH(int, handed);
    int calls = 0;
    setUrlOpener([&](const QUrl&) {
      ++calls;
      return handler;
    });
    // waitFor() blocks until the task is done, so the locals captured by reference outlive the
    // opener's use of them.
    QCOMPARE(QCoro::waitFor(openWebAddress(QUrl(address, QUrl::StrictMode))), opened);
    QCOMPARE(calls, handed);
  }

  // The system's launcher is started and its exit read: one that is installed
  // but fails has not opened anything.
  void theLaunchersExitSaysWhetherItOpened_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("opened");
    QTest::newRow("exits cleanly") << "exit 0" << true;
    QTest::newRow("exits with a failure") << "exit 4" << false;
    // The shell kills itself, so the process ends by a signal and not with an exit code of its
    // own.
    QTest::newRow("killed") << "kill -9 $$" << false;
    // A browser kept in the foreground: the launcher has not failed so far.
    QTest::newRow("still running after the wait") << "sleep 5; exit 1" << true;
  }
  void theLaunchersExitSaysWhetherItOpened() {
    QFETCH(QString, script);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    _installLauncher(dir, script);
    // Far shorter than the five seconds of the sleeping script, whose later exit code 1 therefore
    // comes too late to count.
    setLauncherVerdict(std::chrono::milliseconds(300));
    const QString address = QStringLiteral("https://reports.test/a.pdf?id=7");
    QCOMPARE(QCoro::waitFor(openWebAddress(QUrl(address, QUrl::StrictMode))), opened);
    QFile handed(dir.filePath(QStringLiteral("handed")));
    QTRY_VERIFY(handed.exists());
    QVERIFY(handed.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(handed.readAll()).trimmed(), address);
  }

  void aLinkWhoseLauncherFailsSaysSo() {
    QTemporaryDir dir;
    _installLauncher(dir, QStringLiteral("exit 3"));
    // Must exist before launchURL() runs in order to record its message.
    RecordingSnackPresenter snacks;
    QCoro::waitFor(launchURL(QStringLiteral("https://clinic.test/terms")));
    QCOMPARE(snacks.alerts.size(), 1);
    QCOMPARE(snacks.alerts[0].first, QStringLiteral("Error Could not launch https://clinic.test/terms"));
  }

 private:
  void _installLauncher(const QTemporaryDir& dir, const QString& script) {
    QVERIFY(dir.isValid());
    QFile launcher(dir.filePath(QStringLiteral("xdg-open")));
    QVERIFY(launcher.open(QIODevice::WriteOnly));
    // The address is written before the row's script runs, so it is recorded even when that script
    // fails or kills itself. Both place markers are filled in one call, so a marker inside the
    // path would not be replaced again.
    launcher.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\n%2\n")
                       .arg(dir.filePath(QStringLiteral("handed")), script)
                       .toUtf8());
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    launcher.close();
    launcher.setPermissions(launcher.permissions() | QFile::ExeOwner);
    _path = qgetenv("PATH");
    // The directory goes in front so this launcher is found first; the old entries stay because
    // the script needs sleep.
    qputenv("PATH", dir.path().toUtf8() + ':' + _path);
  }

  QByteArray _path;
};

QTEST_GUILESS_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
