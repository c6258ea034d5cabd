/*
 * Drives the real dashboard screen, its side menu and its controller through clicks, key presses
 * and direct calls, and checks pages, signals, pictures and recorded analytics. Tests go in either
 * through the controller's changePage or through the menu, whose entries may first ask a leave
 * guard. recordHooks() wires the controller to a shared journal, so a test can compare the exact
 * order of steps. The setup before a test empties the registry and installs a new fake recorder,
 * so a test must fetch its controllers after that and not keep them.
 */
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "app/ovra_app.h"
#include "state/alarm/error_sound_service.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "state/home/dashboard_controller.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/widgets/assistance_menu.h"
#include "features/home/widgets/side_menu.h"
#include "state/home/home_controller.h"
#include "features/home/widgets/live_link_banner.h"
#include "state/controllers.h"
#include "state/global_controller.h"
#include "kit/widgets/keyboard_focus.h"
#include "kit/widgets/navigator.h"
#include "support/fake_analytics.h"
#include "support/layout_checks.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

class TestDashboard : public QObject {
  Q_OBJECT
 private:
  // Replaced in init(), so a test sees only what was recorded since its own start.
  std::unique_ptr<FakeAnalytics> _analytics;
  // One line of text per hook call or signal, in the order they happened, such as "leave 0" or
  // "jump 3". Tests clear it after their setup steps to look at a single action.
  QStringList _journal;
  // Read when the guard runs, not when it is installed, so a test can change the answer after
  // recordHooks().
  bool _guardAnswer = true;
  int _guardAsked = 0;

  DashboardController& dashboard() { return DashboardController::to(); }

  // Call it once per test: the connections add up, so a second call would write the "index",
  // "jump" and "updated" lines twice.
  void recordHooks() {
    for (int i = 0; i < DashboardController::kPageCount; ++i) {
      // The page number is captured by value, because the hooks run long after the loop variable
      // is gone.
      dashboard().setPageHooks(
          i, [this, i] { _journal << QStringLiteral("enter %1").arg(i); },
          [this, i] { _journal << QStringLiteral("leave %1").arg(i); });
    }
    connect(&dashboard(), &DashboardController::pageIndexChanged, this,
            [this](int i) { _journal << QStringLiteral("index %1").arg(i); });
    connect(&dashboard(), &DashboardController::jumpToPage, this, [this](int i) { _journal << QStringLiteral("jump %1").arg(i); });
    connect(&dashboard(), &DashboardController::updated, this, [this] { _journal << QStringLiteral("updated"); });
    // The coroutine has nothing to await, so its answer is ready as soon as it is called.
    // leaveGuardMatrix() relies on this when it checks the page straight after a click.
    dashboard().setLeaveGuard([this]() -> QCoro::Task<bool> {
      ++_guardAsked;
      co_return _guardAnswer;
    });
  }

 private slots:
  void init() {
    // Emptied before the next line destroys the previous test's fake, and before the new one is
    // installed.
    Registry::instance().reset();
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    _journal.clear();
    _guardAnswer = true;
    _guardAsked = 0;
  }
  void cleanup() {
    Registry::instance().reset();
    // The handler is static and outlives the window and the dashboard. Left in place, it would
    // still act when a later test closes a window that has no dashboard.
    OvraApp::setCloseHandler({});
  }

  void theBannerShowsOverEveryPageWhileTheConsoleCannotHear() {
    QTemporaryDir dir;
    KeyValueStore store;
    QVERIFY(store.open(dir.filePath(QStringLiteral("store.sqlite3"))));
    ErrorSoundService sound(store);
    auto* home = Registry::instance().put(std::make_unique<HomeController>(&sound));
    // Locals are destroyed in reverse order, so this runs after the screen is gone but before
    // sound, store and dir. The controller was given a pointer to sound and must go first.
    auto gone = qScopeGuard([] { Registry::instance().remove<HomeController>(true); });
    HomeController::LiveLinkState link = HomeController::LiveLinkState::healthy;
    const QDateTime heard(QDate(2025, 3, 4), QTime(9, 41, 12));
    // The state is read through a reference: assigning link below changes nothing on screen until
    // refreshLiveLink() asks again. The time heard is fixed, which gives the 09:41:12 in the
    // banner text.
    home->setLinkProbe({[&] { return link; }, [&] { return std::optional<QDateTime>(heard); }, {}});
    home->addActivePatient(PatientInformationData::empty());

    // Built after the controller is registered, since the screen gets no argument and can only
    // find it through the registry.
    DashboardScreen screen;
    screen.resize(1366, 768);
    screen.show();
    auto* banner = screen.findChild<LiveLinkBanner*>(QStringLiteral("live_link_banner"));
    QVERIFY(banner);
    QVERIFY(!banner->isVisible());

    link = HomeController::LiveLinkState::unhealthy;
    home->refreshLiveLink();
    QCOMPARE(banner->findChild<QLabel*>(QStringLiteral("live_link_banner_message"))->text(),
             QStringLiteral("Live monitoring interrupted — reconnecting…"));
    QCOMPARE(banner->lastHeardText(), QStringLiteral("Last data heard at 09:41:12"));
    for (int page = 0; page < DashboardController::kPageCount; ++page) {
      // Switches the stack directly, without the controller, so neither page hooks nor the leave
      // guard take part.
      screen.pages()->setCurrentIndex(page);
      QVERIFY(banner->isVisible());
      // The banner must push the pages down, not cover them: a banner on rows 0 to 39 with pages
      // from row 40 gives 39 <= 40. Both rectangles are relative to their parents, so the check
      // needs the two to share one.
      QVERIFY(banner->geometry().bottom() <= screen.pages()->geometry().top());
    }
    // Pictures are optional here and the checks do not depend on them. The loop ends on 1366x768,
    // the size the screen had before.
    if (const QString grabs = qEnvironmentVariable("OVRA_GRAB_DIR"); !grabs.isEmpty()) {
      for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        screen.resize(size);
        LayoutChecks::settle();
        screen.grab().save(grabs + QStringLiteral("/live_link_banner_%1.png").arg(size.width()));
      }
    }

    // Signed out (nothing to hear) or heard again: gone by itself.
    link = HomeController::LiveLinkState::idle;
    home->refreshLiveLink();
    QVERIFY(!banner->isVisible());
    // Raised again first, so that the healthy state has a visible banner to hide.
    link = HomeController::LiveLinkState::unhealthy;
    home->refreshLiveLink();
    QVERIFY(banner->isVisible());
    link = HomeController::LiveLinkState::healthy;
    home->refreshLiveLink();
    QVERIFY(!banner->isVisible());
  }

  void initialisationNamesTheScreen() {
    // This call alone creates the controller. The lists are compared whole, so a second report of
    // the screen would fail too.
    dashboard();
    QCOMPARE(_analytics->recorder.screens, QStringList{"dashboard"});
    QCOMPARE(_analytics->recorder.events, QStringList{"session_started"});
  }

  void changePageRunsItsStepsInOrder() {
    recordHooks();
    dashboard().changePage(DashboardController::sessionLogs);
    // The old page is left before the new one is entered, and the enter hook runs before the new
    // index is announced.
    QCOMPARE(_journal, QStringList({"leave 0", "enter 3", "index 3", "jump 3", "updated"}));
    _journal.clear();
    // The same page again resets and initialises it again.
    dashboard().changePage(DashboardController::sessionLogs);
    // There is no "index 3" this time because the index stays 3, yet the hooks, the jump and the
    // update still happen.
    QCOMPARE(_journal, QStringList({"leave 3", "enter 3", "jump 3", "updated"}));
  }

  void leaveGuardMatrix_data() {
    // The text picks the branch in act(). In these rows startPage differs from page, so a control
    // that does nothing cannot pass.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("page");
    QTest::newRow("home item") << "home" << 2 << true << 0;
    QTest::newRow("patients item") << "patients" << 0 << false << 1;
    QTest::newRow("resources item") << "resources" << 0 << true << 2;
    QTest::newRow("what's new tile") << "whatsNew" << 0 << true << 6;
    QTest::newRow("getting started tile") << "gettingStarted" << 0 << true << 5;
    QTest::newRow("session logs entry") << "sessionLogs" << 0 << true << 3;
    QTest::newRow("settings entry") << "settings" << 0 << true << 4;
    QTest::newRow("logo") << "logo" << 2 << false << 0;
  }
  void leaveGuardMatrix() {
    QFETCH(QString, control);
    QFETCH(int, startPage);
    QFETCH(bool, asks);
    QFETCH(int, page);
    DashboardScreen screen;
    screen.resize(1920, 1080);
    recordHooks();
    // changePage() does not ask the guard; only the menu controls may. The count is therefore
    // still 0 when act() runs.
    dashboard().changePage(startPage);
    SideMenu* menu = screen.sideMenu();
    const auto act = [&] {
      if (control == "home") menu->homeItem()->click();
      if (control == "patients") menu->patientsItem()->click();
      if (control == "resources") menu->resourcesItem()->click();
      if (control == "whatsNew") menu->whatsNewTile()->click();
      if (control == "gettingStarted") menu->gettingStartedTile()->click();
      // The argument is the page number, here 3 for session logs and 4 for settings.
      if (control == "sessionLogs") menu->chooseAssistanceEntry(3);
      if (control == "settings") menu->chooseAssistanceEntry(4);
      if (control == "logo") menu->logo()->click();
    };

    // A guard that refuses keeps the page; one that never asks switches anyway.
    _guardAnswer = false;
    act();
    QCOMPARE(_guardAsked, asks ? 1 : 0);
    // Traced with a refusing guard: "resources item" starts on 0, asks once and stays on 0, while
    // "logo" starts on 2, asks nothing and still lands on 0.
    QCOMPARE(dashboard().pageIndex(), asks ? startPage : page);

    dashboard().changePage(startPage);
    _guardAnswer = true;
    act();
    QCOMPARE(dashboard().pageIndex(), page);
    // The controller's index and the page on show are separate values, so both are checked.
    QCOMPARE(screen.pages()->currentIndex(), page);
  }

  void selectedItemsIgnoreTapsButAssistanceDoesNot() {
    DashboardScreen screen;
    screen.resize(1920, 1080);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    recordHooks();
    _journal.clear();
    QTest::mouseClick(screen.sideMenu()->homeItem(), Qt::LeftButton);
    QTest::mouseClick(screen.sideMenu()->whatsNewTile(), Qt::LeftButton);
    QCOMPARE(dashboard().pageIndex(), 6);
    QTest::mouseClick(screen.sideMenu()->whatsNewTile(), Qt::LeftButton);
    // changePage() to the current page would enter it again, so a count of 1 shows that the second
    // click never got that far.
    QCOMPARE(_journal.count(QStringLiteral("enter 6")), 1);

    dashboard().changePage(DashboardController::settings);
    // Settings is reached through the Assistance menu, so that item is the selected one. Unlike
    // the others it must still react to a click, or its other entry could not be reached.
    QVERIFY(screen.sideMenu()->assistanceItem()->isSelected());
    QSignalSpy menuOpened(screen.sideMenu(), &SideMenu::assistanceMenuRequested);
    QTest::mouseClick(screen.sideMenu()->assistanceItem(), Qt::LeftButton);
    QCOMPARE(menuOpened.count(), 1);
    const auto menus = screen.sideMenu()->findChildren<QMenu*>(QStringLiteral("assistance_menu"));
    QCOMPARE(menus.size(), 1);
    QStringList entries;
    // Separators are written as "|", so the comparison covers the grouping as well as the texts.
    for (QAction* action : menus[0]->actions()) entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(entries, QStringList({"Session Logs", "|", "Settings"}));
    menus[0]->close();
  }

  void assistanceMenuIsARoundedLiftedBoxAsWideAsItsLabels() {
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      OvraApp app;
      app.run(new DashboardScreen());
      app.showNormal();
      app.resize(size);
      QVERIFY(QTest::qWaitForWindowExposed(&app));
      auto* side = app.findChild<SideMenu*>();
      QTest::mouseClick(side->assistanceItem(), Qt::LeftButton);
      auto* menu = side->findChild<AssistanceMenu*>(QStringLiteral("assistance_menu"));
      QVERIFY(menu != nullptr);
      QTRY_VERIFY(menu->isVisible());
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // Regression: "Session Logs" was cut off; every label fits its entry.
        const QRect entry = menu->actionGeometry(action);
        // The entry must hold the text plus a scaled margin of 16 on both sides. If design::r(16)
        // gives 16, a label 90 pixels wide needs an entry of at least 122.
        QVERIFY2(entry.width() >= menu->fontMetrics().horizontalAdvance(action->text()) + 2 * qRound(design::r(16)),
                 qPrintable(action->text()));
        QVERIFY(menu->boxRect().contains(entry));
      }
      const QImage picture = menu->grab().toImage();
      const QRect box = menu->boxRect();
      const QRect firstEntry = menu->actionGeometry(menu->actions().constFirst());
      // Samples three pixels inside the right edge, level with the first entry, to show that the
      // white box reaches its full width.
      QCOMPARE(picture.pixelColor(QPoint(box.right() - 3, firstEntry.center().y())), QColor(Qt::white));
      // Rounded: the box's very corner is not painted white.
      QVERIFY(picture.pixelColor(box.topLeft() + QPoint(1, 1)) != QColor(Qt::white));
      // Lifted: a shadow shows just below the box.
      QVERIFY(picture.pixelColor(QPoint(box.center().x(), box.bottom() + 3)).alpha() > 0);
      menu->close();
    }
  }

  // Regression: the shade stayed after the window was resized, as the item
  // moved away from a pointer that never moved and no leave event came.
  void assistanceShadeFollowsThePointerAfterAResize() {
    OvraApp app;
    app.run(new DashboardScreen());
    app.showNormal();
    app.resize(1920, 1080);
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    auto* item = app.findChild<SideMenu*>()->assistanceItem();
    QCursor::setPos(app.mapToGlobal(QPoint(1500, 900)));
    // The enter event is made by hand while the real pointer rests elsewhere. The item is shaded
    // without the pointer over it, just as after a resize has moved it away.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(item, &enter);
    QVERIFY(item->isHoverShaded());
    // No leave event is sent, so the item has to notice by itself that the pointer is not over it.
    app.resize(1366, 768);
    QTRY_VERIFY(!item->isHoverShaded());
  }

  void keyboardReachesTheMenuButNotTheSelectedItem() {
    DashboardScreen screen;
    screen.resize(1920, 1080);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* side = screen.sideMenu();
    QCOMPARE(dashboard().pageIndex(), 0);
    recordHooks();
    _journal.clear();
    // A click does not take the keyboard; Tab does.
    for (QWidget* item : {static_cast<QWidget*>(side->homeItem()), static_cast<QWidget*>(side->whatsNewTile())})
      QCOMPARE(item->focusPolicy(), Qt::TabFocus);
    side->homeItem()->setFocus(Qt::TabFocusReason);
    const QImage ringed = side->homeItem()->grab().toImage();
    QTest::keyClick(side->homeItem(), Qt::Key_Return);
    // Activation by key may arrive a little later, so pending zero-delay timers run first.
    // Otherwise the journal could be empty merely because it was read too soon.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(_journal.isEmpty());
    side->patientsItem()->setFocus(Qt::TabFocusReason);
    // Focus has moved to Patients, so Home is now drawn without its ring and must differ from the
    // earlier picture.
    QVERIFY(side->homeItem()->grab().toImage() != ringed);
    QTest::keyClick(side->patientsItem(), Qt::Key_Return);
    QTRY_COMPARE(dashboard().pageIndex(), 1);
  }

  // The doctor typed on a page, then chose another with the pointer: Qt hands
  // the focus of the page that went to the next control, here Home. Only the
  // page shown looks selected; a key press shows the ring again.
  void onlyThePageShownLooksSelected_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("selected");
    // The cast makes the value fit the int column, as Qt Test rejects row data of another type.
    QTest::newRow("home") << int(DashboardController::home) << "spotlight_home_nav_tab";
    QTest::newRow("patients") << int(DashboardController::patients) << "spotlight_patients_nav_tab";
    QTest::newRow("resources") << int(DashboardController::resources) << "spotlight_resources_nav_tab";
    QTest::newRow("session logs") << int(DashboardController::sessionLogs) << "assistance_nav_item";
    QTest::newRow("settings") << int(DashboardController::settings) << "assistance_nav_item";
    QTest::newRow("what's new") << int(DashboardController::whatsNew) << "whats_new_tile";
    QTest::newRow("getting started") << int(DashboardController::gettingStarted) << "getting_started_tile";
  }
  void onlyThePageShownLooksSelected() {
    QFETCH(int, page);
    QFETCH(QString, selected);
    KeyboardFocus::watchInput();
    DashboardScreen screen;
    screen.resize(1366, 768);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // A widget only reports having focus while its window is the active one, which the hasFocus()
    // check below needs.
    QApplication::setActiveWindow(&screen);
    auto* side = screen.sideMenu();
    const QList<QWidget*> entries{side->homeItem(),     side->patientsItem(), side->resourcesItem(),
                                  side->assistanceItem(), side->whatsNewTile(), side->gettingStartedTile()};
    const auto selectedEntries = [&entries] {
      QStringList out;
      for (QWidget* entry : entries) {
        auto* item = qobject_cast<NavigationItem*>(entry);
        // The entries are of two classes, each with its own isSelected(). Anything else added to
        // the list would make the second cast null and crash here.
        if (item ? item->isSelected() : qobject_cast<SidebarSpecialButton*>(entry)->isSelected()) {
          out << entry->objectName();
        }
      }
      return out;
    };
    QWidget* home = side->homeItem();
    // Takes the focus away as a side effect, so the focused picture must be grabbed before this is
    // called.
    const auto unfocusedLook = [home] {
      home->clearFocus();
      return home->grab().toImage();
    };

    QTest::keyClick(&screen, Qt::Key_A);
    // The click comes after the key press, so the pointer is the last input when Home receives the
    // focus.
    QTest::mouseClick(side, Qt::LeftButton, {}, QPoint(side->width() / 2, side->height() / 2));
    dashboard().changePage(page);
    // The same focus reason is used again at the end of the test, so only the kind of the last
    // input can explain the different look.
    home->setFocus(Qt::TabFocusReason);
    QVERIFY(home->hasFocus());
    const QImage handedOn = home->grab().toImage();
    QCOMPARE(selectedEntries(), QStringList{selected});
    QCOMPARE(handedOn, unfocusedLook());

    // Keyboard focus may show.
    QTest::keyClick(&screen, Qt::Key_A);
    // The focus was cleared by unfocusedLook(), so this is a real change of focus and the ring can
    // appear.
    home->setFocus(Qt::TabFocusReason);
    const QImage reached = home->grab().toImage();
    QVERIFY(reached != unfocusedLook());
  }

  void sessionLogsAgainResetsTwice() {
    DashboardScreen screen;
    recordHooks();
    dashboard().changePage(DashboardController::sessionLogs);
    _journal.clear();
    screen.sideMenu()->chooseAssistanceEntry(DashboardController::sessionLogs);
    // The menu entry starts the current page anew, where a selected item would ignore the click.
    // Only the first two lines are compared, so later signals do not matter.
    QTRY_COMPARE(_journal.mid(0, 2), QStringList({"leave 3", "enter 3"}));
  }

  void sideMenuShowsTheVersion() {
    // A version unlike the label's start value, learnt after the menu is built:
    // only a label bound to the controller can show it.
    DashboardScreen screen;
    QCOMPARE(screen.sideMenu()->versionText(), QStringLiteral("v1.0.0"));
    // The label adds a "v" and drops the plus sign with what follows it: "2.7.1+45" becomes
    // "v2.7.1".
    globalController().setPackageVersionSource([] { return QStringLiteral("2.7.1+45"); });
    globalController().fetchAppData();
    QCOMPARE(screen.sideMenu()->versionText(), QStringLiteral("v2.7.1"));
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // Without the variable this fails instead of skipping, so a run that was asked for pictures
    // cannot pass without saving them.
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the dashboard");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      OvraApp app;
      app.run(new DashboardScreen());
      app.showNormal();
      app.resize(size);
      QVERIFY(QTest::qWaitForWindowExposed(&app));
      QTest::qWait(200);
      QVERIFY(app.grab().save(QStringLiteral("%1/dashboard_%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
      // The Assistance popup is a window of its own: laid over the page's picture.
      auto* side = app.findChild<SideMenu*>();
      QTest::mouseClick(side->assistanceItem(), Qt::LeftButton);
      auto* menu = side->findChild<AssistanceMenu*>();
      QTRY_VERIFY(menu != nullptr && menu->isVisible());
      QPixmap page = app.grab();
      {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&page);
        // The difference of the two global positions places the popup inside the window's picture:
        // a menu at (300, 700) and a window at (100, 50) give (200, 650).
        painter.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - app.mapToGlobal(QPoint(0, 0)), menu->grab());
      }
      QVERIFY(page.save(QStringLiteral("%1/assistance_%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
      menu->close();
    }
  }

  void windowCloseMatrix() {
    {
      // Before any dashboard: closes at once, no event.
      OvraApp app;
      app.run(new QWidget());
      QVERIFY(app.close());
      // The list is the same as without a close, so closing added nothing.
      QCOMPARE(_analytics->recorder.events, QStringList{"session_started"});
    }
    OvraApp app;
    // Creating the dashboard is what puts the close handler in place; the plain widget above had
    // none.
    app.run(new DashboardScreen());
    QVERIFY(app.close());
    QCOMPARE(_analytics->recorder.events.last(), QStringLiteral("doctor_logout_window_closed"));
    QCOMPARE(_analytics->recorder.userId, QString());

    // After a sign-out the start screen is shown; the handler stays.
    _analytics->recorder.events.clear();
    // Replaces the dashboard in the same window, which can be run and closed a second time. The
    // event list was cleared, so exactly one new event must appear.
    app.run(new QWidget());
    QVERIFY(app.close());
    QCOMPARE(_analytics->recorder.events, QStringList{"doctor_logout_window_closed"});
  }
};

// The picture slot is named by text, so renaming it means changing this string as well.
OVRA_TEST_MAIN_WITH_PICTURES(TestDashboard, "grabForReview")
#include "tst_dashboard.moc"
