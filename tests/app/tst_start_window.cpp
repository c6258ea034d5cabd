// The program puts a window of its own up before it loads the console's
// library. That window must look like the console's first frame, stay until a
// window of the console has drawn, and never show when the start is only to
// hand over to a console already running on the store.
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/start_window.h"
#include "features/auth/screens/splash_screen.h"
#include "platform/single_console.h"
#include "support/console_home.h"

namespace {
// Records, at a widget's first paint, whether the start window still stood.
class FirstPaint final : public QObject {
 public:
  FirstPaint(QWidget* watched, QPointer<StartWindow> start) : _start(std::move(start)) {
    watched->installEventFilter(this);
  }
  bool painted = false;
  bool startStoodThen = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      startStoodThen = _start && _start->isVisible();
    }
    return false;
  }

 private:
  QPointer<StartWindow> _start;
};

// Keeps every paint from a window, as when nothing of it is on screen.
class NoPaint final : public QObject {
 public:
  explicit NoPaint(QWidget* window) : _window(window) { qApp->installEventFilter(this); }
  ~NoPaint() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::Paint && watched->isWidgetType() &&
           static_cast<QWidget*>(watched)->window() == _window;
  }

 private:
  QWidget* _window;
};
}  // namespace

class TestStartWindow : public QObject {
  Q_OBJECT

 private slots:
  // The console's window replaces it where it stood, in the same colour:
  // nothing flickers between the two.
  void coversTheConsolesPlaceInItsFirstFramesColour() {
    StartWindow start;
    QCOMPARE(start.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    SplashScreen console;
    console.resize(64, 64);
    start.resize(64, 64);
    const QImage consoleFrame = console.grab().toImage();
    const QImage startFrame = start.grab().toImage();
    QCOMPARE(startFrame.pixelColor(32, 32), consoleFrame.pixelColor(32, 32));
    QCOMPARE(startFrame.pixelColor(1, 1), consoleFrame.pixelColor(1, 1));
  }

  void stepsAsideOnceAConsoleWindowHasDrawn() {
    QPointer<StartWindow> start = new StartWindow();
    start->show();
    QVERIFY(QTest::qWaitForWindowExposed(start.data()));
    // Its own frames are no reason to go.
    start->repaint();
    QCoreApplication::processEvents();
    QVERIFY(start && start->isVisible());

    QWidget console;
    console.resize(200, 100);
    FirstPaint firstPaint(&console, start);
    console.show();
    QTRY_VERIFY(firstPaint.painted);
    QVERIFY2(firstPaint.startStoodThen, "the start window went before the console's window had drawn");
    QTRY_VERIFY(start.isNull());
  }

  // A console window given nothing to draw (kept under this one, without a
  // compositor) must not leave the doctor looking at this one for good.
  void stepsAsideAWhileAfterAConsoleWindowThatCannotDraw() {
    QPointer<StartWindow> start = new StartWindow();
    start->show();
    QVERIFY(QTest::qWaitForWindowExposed(start.data()));
    QWidget console;
    console.resize(200, 100);
    NoPaint covered(&console);
    console.show();
    QCoreApplication::processEvents();
    QVERIFY(start && start->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(start.isNull(), 4 * StartWindow::kStepAsideAfterShownMs);
  }

  void seesWhetherAConsoleHoldsTheStore() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    QVERIFY(!storeHeldByAnotherConsole(store));
    {
      SingleConsole running(store);
      QCOMPARE(running.claim(), SingleConsole::Claim::sole);
      QVERIFY(storeHeldByAnotherConsole(store));
      // Looking does not take the lock from it.
      QVERIFY(storeHeldByAnotherConsole(store));
    }
    // An ended console's file is left; it holds nothing.
    QVERIFY(QFile::exists(store + QStringLiteral(".lock")));
    QVERIFY(!storeHeldByAnotherConsole(store));
    SingleConsole next(store);
    QCOMPARE(next.claim(), SingleConsole::Claim::sole);
  }

  // The program as it ships opens the console's library and runs the console
  // on the store; a second start hands over to it and leaves.
  void theProgramRunsTheConsoleAndASecondStartHandsOver() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    QProcess first;
    first.setProcessEnvironment(consoleHomeEnvironment(home));
    first.start(QStringLiteral(OVRA_CONSOLE_PROGRAM));
    QVERIFY(first.waitForStarted());
    // Under the sanitizers the libraries take a while to load.
    QTRY_VERIFY_WITH_TIMEOUT(storeHeldByAnotherConsole(store) || first.state() != QProcess::Running, 60000);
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

  // Without its library beside it the program says which one and fails, rather than leave its window up.
  void withoutItsLibraryTheProgramSaysSoAndFails() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString alone = home.filePath(QStringLiteral("ovra-console"));
    QVERIFY(QFile::copy(QStringLiteral(OVRA_CONSOLE_PROGRAM), alone));
    QProcess program;
    program.setProcessEnvironment(consoleHomeEnvironment(home));
    program.start(alone);
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().contains("libconsole_lib.so"));
  }
};

QTEST_MAIN(TestStartWindow)
#include "tst_start_window.moc"
