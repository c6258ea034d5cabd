/*
 * Checks the snackbar that announces a downloaded installer: its text and place, its relaunch and
 * close buttons, its replacement by other snacks, and the case with no window. The presenters are
 * installed once, then each test gets a fresh window and host. Messages go in through the update
 * controller's static presenter, and the tests read the result back from the host's current frame
 * or the window's visible frames.
 */
#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <QTest>

#include "support/snack_window.h"

#include "app/startup.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "kit/widgets/snack_host.h"
#include "kit/widgets/update_snackbar_content.h"
#include "state/installer_update_controller.h"
#include "state/installer_update_presenter.h"

class TestInstallerReadySnackbar : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QWidget> _window;
  SnackHost* _host = nullptr;

  QList<SnackBarFrame*> visibleSnacks() const { return visibleSnackFrames(*_window); }
  // As the update controller asks for it, through the console's presenter.
  static void showReady(const QString& version) {
    InstallerUpdateController::presenter()->showInstallerReady(version);
  }

 private slots:
  // Runs once, before the first test, so the presenters must outlast the registry reset that
  // follows each test.
  void initTestCase() { Startup::installPresenters(); }

  void init() {
    _host = openSnackWindow(_window);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }

  void cleanup() {
    _window.reset();
    Registry::instance().reset();
  }

  void showsReadyMessageAtTheTopRight() {
    showReady(QStringLiteral("2.5.0"));

    QCOMPARE(visibleSnacks().size(), 1);
    SnackBarFrame* frame = _host->current();
    QVERIFY(frame->actionContent() != nullptr);
    QCOMPARE(frame->actionContent()->text(), QStringLiteral("v2.5.0 ready — relaunch to install"));
    QCOMPARE(frame->actionContent()->actionButton()->text(), QStringLiteral("Relaunch Now"));
    // Same place as every snack: 0.4 of the width, scale 1.5 from the right and 24 × 1.5 from the top.
    QTRY_COMPARE(frame->geometry().topLeft(), QPoint(qRound(1920 - 768 - 1.5), 36));
    // 0.4 × 1920 = 768. The left edge above is 1920 − 768 − 1.5 = 1150.5, which qRound takes to
    // 1151.
    QCOMPARE(frame->width(), 768);
  }

  void relaunchReachesTheRegisteredController() {
    InstallerUpdateEnvironment environment;
    int launches = 0;
    environment.runInstaller = [&launches](QString, QStringList) -> QCoro::Task<bool> {
      ++launches;
      co_return true;
    };
    // Does nothing, so a relaunch that gets this far cannot end the test process.
    environment.endProcess = [](int) {};
    auto* controller = Registry::instance().put(std::make_unique<InstallerUpdateController>(environment));
    showReady(QStringLiteral("2.5.0"));

    QTest::mouseClick(_host->current()->actionContent()->actionButton(), Qt::LeftButton);

    // Nothing downloaded here: the controller falls back as it does without an installer.
    QTRY_COMPARE(controller->state(), InstallerUpdateState::forcedPending);
    // Read only once the state has settled, so a launch made on the way there would be counted.
    QCOMPARE(launches, 0);
  }

  void closeCrossClosesIt() {
    showReady(QStringLiteral("2.5.0"));
    auto* close = _host->current()->findChild<QAbstractButton*>(QStringLiteral("snackbar_close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(visibleSnacks().isEmpty());
  }

  void laterSnackReplacesIt() {
    showReady(QStringLiteral("2.5.0"));
    showError(QStringLiteral("Saved nothing"));
    QCOMPARE(visibleSnacks().size(), 1);
    // One visible frame could still be the old one; having no action content shows that the error
    // took its place.
    QVERIFY(_host->current()->actionContent() == nullptr);

    showReady(QStringLiteral("2.6.0"));
    QCOMPARE(visibleSnacks().size(), 1);
    QCOMPARE(_host->current()->actionContent()->text(), QStringLiteral("v2.6.0 ready — relaunch to install"));
  }

  void withoutWindowNothingShows() {
    _window.reset();
    QVERIFY(snackPresenter() == nullptr);
    showReady(QStringLiteral("2.5.0"));
    // Delivers whatever was queued, so a snack shown late would be caught too. The search then
    // covers all widgets, because visibleSnacks() needs a window to dereference.
    QCoreApplication::sendPostedEvents();
    const QList<QWidget*> all = QApplication::allWidgets();
    QVERIFY(std::none_of(all.cbegin(), all.cend(),
                         [](const QWidget* widget) { return qobject_cast<const SnackBarFrame*>(widget); }));
  }
};

QTEST_MAIN(TestInstallerReadySnackbar)
#include "tst_installer_ready_snackbar.moc"
