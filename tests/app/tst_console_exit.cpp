// The console program as a whole: it is started in a child process (this
// executable, run with --console), the alarm sounds through the player
// start-up installs, and the window is closed the way the doctor closes it.
// What outlives the application object (process-wide statics) must have let
// go of Qt by then, or the exit crashes or hangs. The child says what the
// doctor was told at start-up before it closes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <algorithm>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "data/network/clarity_service.h"
#include "state/alarm/error_sound_service.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "support/console_home.h"
#include "support/virtual_display.h"

namespace {
constexpr char kChildFlag[] = "--console";
constexpr char kWaitingChildFlag[] = "--console-minimised";
constexpr char kOnDisplayChildFlag[] = "--console-on-display";
constexpr char kWindowSaid[] = "window ";
constexpr char kCloseStepsRan[] = "close steps ran";
constexpr char kWaiting[] = "waiting, minimised";
constexpr char kCameForward[] = "came forward";
constexpr char kClosing[] = "closing";
constexpr char kStoreNotice[] = "store notice shown";
constexpr char kSignInStoreNotice[] = "sign-in card's store notice shown";
constexpr char kInstallId[] = "broker install id ";
// From the window's close to the process's end: the analytics grace is 3 s, and
// a sanitized console's exit (its leak check) takes seconds more on a loaded machine.
constexpr int kExitWithinMs = 15000;

// Snacks may stand in a window of their own: every widget of the application is looked at.
bool showsText(const QString& text) {
  const auto widgets = QApplication::allWidgets();
  return std::any_of(widgets.begin(), widgets.end(), [&text](const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label != nullptr && label->isVisible() && label->text().contains(text);
  });
}

int runConsoleAndClose(char* program) {
  char* args[] = {program, nullptr};
  int count = 1;
  return Startup::runConsole(count, args, [](OvraApp& window) {
    auto& alarm = ErrorSoundService::instance();
    alarm.setPlayRetryInterval(std::chrono::milliseconds(100));
    alarm.setLinkAlarm(true);
    // Closed once the sound plays (or, on a machine without sound output, once
    // the player had time to load the sample and fail).
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto noticed = std::make_shared<bool>(false);
    auto signInNoticed = std::make_shared<bool>(false);
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, waited, noticed, signInNoticed] {
      *noticed = *noticed || showsText(Startup::kStoreResetNotice);
      *signInNoticed = *signInNoticed || showsText(DoctorController::kStoreReset);
      if (!ErrorSoundService::instance().isPlaying() && waited->elapsed() < 1500) return;
      // After a reset, until the sign-in card the start screen leads to has said it too.
      if (*noticed && !*signInNoticed && waited->elapsed() < 20000) return;
      poll->stop();
      if (*noticed) std::printf("%s\n", kStoreNotice);
      if (*signInNoticed) std::printf("%s\n", kSignInStoreNotice);
      std::printf("%s%s\n", kInstallId, qPrintable(GlobalController::brokerInstallId()));
      std::printf("%s\n", kClosing);
      std::fflush(stdout);
      window.close();
    });
    poll->start(20);
  });
}

// Minimises its window and closes it once something brings it forward again.
int runConsoleUntilBroughtForward(char* program) {
  char* args[] = {program, nullptr};
  int count = 1;
  return Startup::runConsole(count, args, [](OvraApp& window) {
    window.showMinimized();
    std::printf("%s\n", kWaiting);
    std::fflush(stdout);
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
      if (window.isMinimized()) return;
      poll->stop();
      std::printf("%s\n", kCameForward);
      std::fflush(stdout);
      window.close();
    });
    poll->start(20);
  });
}

// Stays up on a real display and says its window's id; its close runs what
// the dashboard's does: a step of its own (said on the output) and the
// doctor's sign-out event, which the analytics may hold the end for.
int runConsoleOnDisplay(char* program) {
  char* args[] = {program, nullptr};
  int count = 1;
  return Startup::runConsole(count, args, [](OvraApp& window) {
    OvraApp::setCloseHandler([] {
      std::printf("%s\n", kCloseStepsRan);
      std::fflush(stdout);
      ClarityService::shared().trackLogout(QStringLiteral("window_closed"));
      return true;
    });
    std::printf("%s%llu\n", kWindowSaid, static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
  });
}

QByteArray installIdSaid(const QByteArray& said) {
  const qsizetype at = said.indexOf(kInstallId);
  if (at < 0) return {};
  const qsizetype from = at + qsizetype(qstrlen(kInstallId));
  return said.mid(from, said.indexOf('\n', from) - from);
}

// A console child whose output is read line by line as it comes.
struct Child {
  QProcess process;
  QByteArray said;

  bool waitToSay(const QByteArray& text, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(text) && waited.elapsed() < ms) {
      if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) break;
      process.waitForReadyRead(100);
      said += process.readAllStandardOutput();
    }
    return said.contains(text);
  }
  quint32 window() const {
    const qsizetype at = said.indexOf(kWindowSaid);
    if (at < 0) return 0;
    const qsizetype from = at + qsizetype(qstrlen(kWindowSaid));
    return said.mid(from, said.indexOf('\n', from) - from).toUInt();
  }
  QByteArray errors() { return process.readAllStandardError().right(4000); }
  ~Child() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }
};

struct ChildRun {
  QByteArray said;
  QByteArray errors;
  bool closed = false;
  bool ended = false;
  bool normalExit = false;
  int exitCode = -1;
};

// The console program in a child process whose store, crash reports and
// caches go to a home of the test's own.
void startConsole(QProcess& console, const QTemporaryDir& home, const char* flag) {
  console.setProcessEnvironment(consoleHomeEnvironment(home));
  console.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(flag)});
}

// On `display` (an X server), sending its analytics to `analytics`, which may
// never answer.
void startConsoleOnDisplay(Child& console, const QTemporaryDir& home, const VirtualDisplay& display,
                           const QTcpServer& analytics) {
  QProcessEnvironment env = consoleHomeEnvironment(home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), display.name());
  env.insert(QStringLiteral("OVRA_ANALYTICS_URL"), QStringLiteral("http://127.0.0.1:%1/").arg(analytics.serverPort()));
  env.insert(QStringLiteral("OVRA_ANALYTICS_PROJECT_ID"), QStringLiteral("exit-test"));
  console.process.setProcessEnvironment(env);
  console.process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOnDisplayChildFlag)});
}

// storeContent: what the store file holds before the start; none: no file.
ChildRun runChild(const QTemporaryDir& home, const std::optional<QByteArray>& storeContent) {
  if (storeContent) {
    QFile file(home.filePath(QStringLiteral("store.sqlite3")));
    if (file.open(QIODevice::WriteOnly)) file.write(*storeContent);
  }
  QProcess console;
  startConsole(console, home, kChildFlag);
  ChildRun run;
  if (!console.waitForStarted()) return run;
  // Start-up under the sanitizers takes a while; only the close is timed.
  QElapsedTimer started;
  started.start();
  while (!run.said.contains(kClosing) && console.state() == QProcess::Running && started.elapsed() < 60000) {
    console.waitForReadyRead(200);
    run.said += console.readAllStandardOutput();
  }
  run.closed = run.said.contains(kClosing);
  run.ended = console.state() == QProcess::NotRunning || console.waitForFinished(kExitWithinMs);
  if (!run.ended) console.kill();
  run.said += console.readAllStandardOutput();
  run.errors = console.readAllStandardError().right(4000);
  run.normalExit = console.exitStatus() == QProcess::NormalExit;
  run.exitCode = console.exitCode();
  return run;
}
}  // namespace

class TestConsoleExit : public QObject {
  Q_OBJECT

 private slots:
  void closingAfterTheAlarmExitsCleanly_data() {
    QTest::addColumn<int>("run");
    for (int run = 1; run <= 4; ++run) QTest::newRow(qPrintable(QStringLiteral("run %1").arg(run))) << run;
  }
  void closingAfterTheAlarmExitsCleanly() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const ChildRun run = runChild(home, std::nullopt);
    QVERIFY2(run.closed, run.errors.constData());
    QVERIFY2(run.ended, "the console was still running 5 s after its window closed");
    QVERIFY2(run.normalExit, run.errors.constData());
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QVERIFY(!run.said.contains(kStoreNotice));
    QVERIFY(!run.said.contains(kSignInStoreNotice));
  }

  // A store that is no database is kept aside and replaced, and the doctor
  // told once, on the start screen and on the sign-in card: the next start
  // opens the fresh store and says nothing.
  void anUnreadableStoreIsReplacedAndSaidOnce() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const ChildRun first = runChild(home, QByteArray("not a database, whatever it once was"));
    QVERIFY2(first.closed && first.exitCode == 0, first.errors.constData());
    QVERIFY(first.said.contains(kStoreNotice));
    QVERIFY(first.said.contains(kSignInStoreNotice));
    QCOMPARE(QDir(home.path()).entryList({QStringLiteral("store.sqlite3.unreadable-*")}, QDir::Files).size(), 1);
    const ChildRun second = runChild(home, std::nullopt);
    QVERIFY2(second.closed && second.exitCode == 0, second.errors.constData());
    QVERIFY(!second.said.contains(kStoreNotice));
    QVERIFY(!second.said.contains(kSignInStoreNotice));
  }

  // A console holding the store that does not answer (hung, or of another
  // build) cannot be handed over to: the later start runs by itself, under a
  // broker install id of its own run, and the stored one stays for later runs.
  void aStartThatCannotHandOverNamesItselfApart() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const ChildRun first = runChild(home, std::nullopt);
    QVERIFY2(first.closed && first.exitCode == 0, first.errors.constData());
    const QByteArray stored = installIdSaid(first.said);
    QVERIFY(!stored.isEmpty());

    // The file an ended console leaves is no lock until a process holds it.
    QFile::remove(home.filePath(QStringLiteral("store.sqlite3.lock")));
    QLockFile silent(home.filePath(QStringLiteral("store.sqlite3.lock")));
    QVERIFY(silent.tryLock(0));
    const ChildRun beside = runChild(home, std::nullopt);
    silent.unlock();
    QVERIFY2(beside.closed && beside.exitCode == 0, beside.errors.constData());
    const QByteArray own = installIdSaid(beside.said);
    QVERIFY(!own.isEmpty());
    QVERIFY(own != stored);

    const ChildRun later = runChild(home, std::nullopt);
    QVERIFY2(later.closed && later.exitCode == 0, later.errors.constData());
    QCOMPARE(installIdSaid(later.said), stored);
  }

  // A second start on the store of a running console would take its broker
  // connection from it in turn: it brings the running one forward and leaves
  // without a window of its own.
  void aSecondStartBringsTheRunningConsoleForward() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess running;
    startConsole(running, home, kWaitingChildFlag);
    QVERIFY(running.waitForStarted());
    QByteArray said;
    QElapsedTimer started;
    started.start();
    while (!said.contains(kWaiting) && running.state() == QProcess::Running && started.elapsed() < 60000) {
      running.waitForReadyRead(200);
      said += running.readAllStandardOutput();
    }
    QVERIFY2(said.contains(kWaiting), running.readAllStandardError().right(4000).constData());

    const ChildRun second = runChild(home, std::nullopt);
    QVERIFY2(!second.closed, second.errors.constData());
    QVERIFY(second.ended);
    QVERIFY2(second.normalExit && second.exitCode == 0, second.errors.constData());

    while (!said.contains(kCameForward) && running.state() == QProcess::Running && started.elapsed() < 60000) {
      running.waitForReadyRead(200);
      said += running.readAllStandardOutput();
    }
    QVERIFY2(said.contains(kCameForward), running.readAllStandardError().right(4000).constData());
    QVERIFY(running.waitForFinished(kExitWithinMs));
    QCOMPARE(running.exitCode(), 0);
  }

  // Destroyed by another program (a window tool, a desktop's kill button), the
  // window is gone for good: the console ends as when it is closed, its close
  // steps run, rather than go on unseen with the broker and the alarm. The
  // analytics never answer here: the end waits their grace, as a close does.
  void aWindowDestroyedByAnotherProgramEndsTheConsole() {
    if (!VirtualDisplay::available()) QSKIP("no X server to run here");
    VirtualDisplay display;
    QVERIFY(display.start());
    QTcpServer analytics;
    QVERIFY(analytics.listen(QHostAddress::LocalHost));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    Child console;
    startConsoleOnDisplay(console, home, display, analytics);
    QVERIFY2(console.waitToSay(kWindowSaid, 60000), console.errors().constData());
    QTRY_VERIFY_WITH_TIMEOUT(display.isViewable(console.window()), 10000);

    QElapsedTimer sinceGone;
    sinceGone.start();
    display.destroyWindow(console.window());
    QVERIFY2(console.process.waitForFinished(kExitWithinMs), "the console was still running 15 s after its window was destroyed");
    console.said += console.process.readAllStandardOutput();
    QVERIFY(sinceGone.elapsed() <= kExitWithinMs);
    QVERIFY(console.said.contains(kCloseStepsRan));
    QCOMPARE(console.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.process.exitCode(), 0);
  }

  // A console whose window another program took off the screen is found by
  // the next start: the window comes back, or (destroyed, the console ending)
  // the next start waits for it to end and shows its own. Never does the
  // start leave with nothing on screen.
  void aStartAfterTheWindowWasTakenAwayShowsOne_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("unmapped") << false;
    QTest::newRow("destroyed") << true;
  }
  void aStartAfterTheWindowWasTakenAwayShowsOne() {
    QFETCH(bool, destroyed);
    if (!VirtualDisplay::available()) QSKIP("no X server to run here");
    VirtualDisplay display;
    QVERIFY(display.start());
    QTcpServer analytics;
    QVERIFY(analytics.listen(QHostAddress::LocalHost));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    Child first;
    startConsoleOnDisplay(first, home, display, analytics);
    QVERIFY2(first.waitToSay(kWindowSaid, 60000), first.errors().constData());
    const quint32 firstWindow = first.window();
    QTRY_VERIFY_WITH_TIMEOUT(display.isViewable(firstWindow), 10000);
    if (destroyed) {
      display.destroyWindow(firstWindow);
      // Ending now, held by the analytics' grace.
      QVERIFY(first.waitToSay(kCloseStepsRan, kExitWithinMs));
      QCOMPARE(first.process.state(), QProcess::Running);
    } else {
      display.unmapWindow(firstWindow);
      QTRY_VERIFY(!display.isViewable(firstWindow));
    }

    Child second;
    startConsoleOnDisplay(second, home, display, analytics);
    if (destroyed) {
      QVERIFY2(second.waitToSay(kWindowSaid, 60000), "the second start showed no window of its own");
      QTRY_VERIFY_WITH_TIMEOUT(display.isViewable(second.window()), 10000);
      // It had ended before: the two never ran side by side past the wait.
      // (Its process may still be ending its exit's leak check under the sanitizers.)
      QVERIFY(first.process.state() == QProcess::NotRunning || first.process.waitForFinished(kExitWithinMs));
    } else {
      QVERIFY2(second.process.waitForFinished(60000), second.errors().constData());
      QCOMPARE(second.process.exitCode(), 0);
      QVERIFY(!second.said.contains(kWindowSaid));
      QTRY_VERIFY_WITH_TIMEOUT(display.isViewable(firstWindow), 10000);
    }
  }
};

int main(int argc, char* argv[]) {
  if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0) return runConsoleAndClose(argv[0]);
  if (argc > 1 && qstrcmp(argv[1], kWaitingChildFlag) == 0) return runConsoleUntilBroughtForward(argv[0]);
  if (argc > 1 && qstrcmp(argv[1], kOnDisplayChildFlag) == 0) return runConsoleOnDisplay(argv[0]);
  QApplication app(argc, argv);
  TestConsoleExit test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_console_exit.moc"
