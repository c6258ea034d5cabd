// The console program as a whole closes cleanly: the program is started in a
// child process (this executable, run with --console), the alarm sounds
// through the player start-up installs, and the window is closed the way the
// doctor closes it. What outlives the application object (process-wide
// statics) must have let go of Qt by then, or the exit crashes or hangs.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "state/alarm/error_sound_service.h"

namespace {
constexpr char kChildFlag[] = "--console";
constexpr char kClosing[] = "closing";
// From the window's close to the process's end; the analytics grace is 3 s.
constexpr int kExitWithinMs = 5000;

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
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, waited] {
      if (!ErrorSoundService::instance().isPlaying() && waited->elapsed() < 1500) return;
      poll->stop();
      std::fputs(kClosing, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      window.close();
    });
    poll->start(20);
  });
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The store, the crash reports and the caches go to a home of the test's own.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("OVRA_API_BASE_URL"));
    QProcess console;
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::SeparateChannels);
    console.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    QVERIFY2(console.waitForStarted(), qPrintable(console.errorString()));
    // Start-up under the sanitizers takes a while; only the close is timed.
    QByteArray said;
    QElapsedTimer started;
    started.start();
    while (!said.contains(kClosing) && console.state() == QProcess::Running && started.elapsed() < 60000) {
      console.waitForReadyRead(200);
      said += console.readAllStandardOutput();
    }
    QVERIFY2(said.contains(kClosing), console.readAllStandardError().right(4000).constData());
    const bool ended = console.waitForFinished(kExitWithinMs);
    if (!ended) console.kill();
    const QByteArray errors = console.readAllStandardError().right(4000);
    QVERIFY2(ended, "the console was still running 5 s after its window closed");
    QVERIFY2(console.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(console.exitCode() == 0, errors.constData());
  }
};

int main(int argc, char* argv[]) {
  if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0) return runConsoleAndClose(argv[0]);
  QApplication app(argc, argv);
  TestConsoleExit test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_console_exit.moc"
