#include <QCoro/QCoroTask>
#include <QMenu>
#include <QStackedWidget>
#include <QtTest>

#include "app/navigator.h"
#include "app/ovra_app.h"
#include "core/utils/registry.h"
#include "features/home/controllers/dashboard_controller.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/widgets/side_menu.h"
#include "core/services/error_sound_service.h"
#include "core/services/key_value_store.h"
#include "features/home/controllers/home_controller.h"
#include "features/home/widgets/live_link_banner.h"
#include <QLabel>
#include <QTemporaryDir>
#include "support/fake_analytics.h"

class TestDashboard : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<FakeAnalytics> _analytics;
  QStringList _journal;
  bool _guardAnswer = true;
  int _guardAsked = 0;

  DashboardController& dashboard() { return DashboardController::to(); }

  void recordHooks() {
    for (int i = 0; i < DashboardController::kPageCount; ++i) {
      dashboard().setPageHooks(
          i, [this, i] { _journal << QStringLiteral("enter %1").arg(i); },
          [this, i] { _journal << QStringLiteral("leave %1").arg(i); });
    }
    connect(&dashboard(), &DashboardController::pageIndexChanged, this,
            [this](int i) { _journal << QStringLiteral("index %1").arg(i); });
    connect(&dashboard(), &DashboardController::jumpToPage, this, [this](int i) { _journal << QStringLiteral("jump %1").arg(i); });
    connect(&dashboard(), &DashboardController::updated, this, [this] { _journal << QStringLiteral("updated"); });
    dashboard().setLeaveGuard([this]() -> QCoro::Task<bool> {
      ++_guardAsked;
      co_return _guardAnswer;
    });
  }

 private slots:
  void init() {
    Registry::instance().reset();
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    _journal.clear();
    _guardAnswer = true;
    _guardAsked = 0;
  }
  void cleanup() {
    Registry::instance().reset();
    OvraApp::setCloseHandler({});
  }

  void theBannerShowsOverEveryPageWhileTheConsoleCannotHear() {
    QTemporaryDir dir;
    KeyValueStore store;
    QVERIFY(store.open(dir.filePath(QStringLiteral("store.sqlite3"))));
    ErrorSoundService sound(store);
    auto* home = Registry::instance().put(std::make_unique<HomeController>(&sound));
    auto gone = qScopeGuard([] { Registry::instance().remove<HomeController>(true); });
    HomeController::LiveLinkState link = HomeController::LiveLinkState::healthy;
    const QDateTime heard(QDate(2025, 3, 4), QTime(9, 41, 12));
    home->setLinkProbe({[&] { return link; }, [&] { return std::optional<QDateTime>(heard); }});
    home->addActivePatient(PatientInformationData::empty());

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
      screen.pages()->setCurrentIndex(page);
      QVERIFY(banner->isVisible());
      QVERIFY(banner->geometry().bottom() <= screen.pages()->geometry().top());
    }
    if (const QString grabs = qEnvironmentVariable("OVRA_GRAB_DIR"); !grabs.isEmpty()) {
      for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        screen.resize(size);
        QTest::qWait(50);
        screen.grab().save(grabs + QStringLiteral("/live_link_banner_%1.png").arg(size.width()));
      }
    }

    // Signed out (nothing to hear) or heard again: gone by itself.
    link = HomeController::LiveLinkState::idle;
    home->refreshLiveLink();
    QVERIFY(!banner->isVisible());
    link = HomeController::LiveLinkState::unhealthy;
    home->refreshLiveLink();
    QVERIFY(banner->isVisible());
    link = HomeController::LiveLinkState::healthy;
    home->refreshLiveLink();
    QVERIFY(!banner->isVisible());
  }

  void initialisationNamesTheScreen() {
    dashboard();
    QCOMPARE(_analytics->recorder.screens, QStringList{"dashboard"});
    QCOMPARE(_analytics->recorder.events, QStringList{"session_started"});
  }

  void changePageRunsItsStepsInOrder() {
    recordHooks();
    dashboard().changePage(DashboardController::sessionLogs);
    QCOMPARE(_journal, QStringList({"leave 0", "enter 3", "index 3", "jump 3", "updated"}));
    _journal.clear();
    // The same page again resets and initialises it again.
    dashboard().changePage(DashboardController::sessionLogs);
    QCOMPARE(_journal, QStringList({"leave 3", "enter 3", "jump 3", "updated"}));
  }

  void leaveGuardMatrix_data() {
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
    dashboard().changePage(startPage);
    SideMenu* menu = screen.sideMenu();
    const auto act = [&] {
      if (control == "home") menu->homeItem()->click();
      if (control == "patients") menu->patientsItem()->click();
      if (control == "resources") menu->resourcesItem()->click();
      if (control == "whatsNew") menu->whatsNewTile()->click();
      if (control == "gettingStarted") menu->gettingStartedTile()->click();
      if (control == "sessionLogs") menu->chooseAssistanceEntry(3);
      if (control == "settings") menu->chooseAssistanceEntry(4);
      if (control == "logo") menu->logo()->click();
    };

    // A guard that refuses keeps the page; one that never asks switches anyway.
    _guardAnswer = false;
    act();
    QCOMPARE(_guardAsked, asks ? 1 : 0);
    QCOMPARE(dashboard().pageIndex(), asks ? startPage : page);

    dashboard().changePage(startPage);
    _guardAnswer = true;
    act();
    QCOMPARE(dashboard().pageIndex(), page);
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
    QCOMPARE(_journal.count(QStringLiteral("enter 6")), 1);

    dashboard().changePage(DashboardController::settings);
    QVERIFY(screen.sideMenu()->assistanceItem()->isSelected());
    QSignalSpy menuOpened(screen.sideMenu(), &SideMenu::assistanceMenuRequested);
    QTest::mouseClick(screen.sideMenu()->assistanceItem(), Qt::LeftButton);
    QCOMPARE(menuOpened.count(), 1);
    const auto menus = screen.sideMenu()->findChildren<QMenu*>(QStringLiteral("assistance_menu"));
    QCOMPARE(menus.size(), 1);
    QStringList entries;
    for (QAction* action : menus[0]->actions()) entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(entries, QStringList({"Session Logs", "|", "Settings"}));
    menus[0]->close();
  }

  void sessionLogsAgainResetsTwice() {
    DashboardScreen screen;
    recordHooks();
    dashboard().changePage(DashboardController::sessionLogs);
    _journal.clear();
    screen.sideMenu()->chooseAssistanceEntry(DashboardController::sessionLogs);
    QTRY_COMPARE(_journal.mid(0, 2), QStringList({"leave 3", "enter 3"}));
  }

  void sideMenuShowsTheVersion() {
    DashboardScreen screen;
    QCOMPARE(screen.sideMenu()->versionText(), QStringLiteral("v1.0.0"));
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("set OVRA_GRAB_DIR to save pictures of the dashboard");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      OvraApp app;
      app.run(new DashboardScreen());
      app.showNormal();
      app.resize(size);
      QVERIFY(QTest::qWaitForWindowExposed(&app));
      QTest::qWait(200);
      QVERIFY(app.grab().save(QStringLiteral("%1/dashboard_%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
    }
  }

  void windowCloseMatrix() {
    {
      // Before any dashboard: closes at once, no event.
      OvraApp app;
      app.run(new QWidget());
      QVERIFY(app.close());
      QCOMPARE(_analytics->recorder.events, QStringList{"session_started"});
    }
    OvraApp app;
    app.run(new DashboardScreen());
    QVERIFY(app.close());
    QCOMPARE(_analytics->recorder.events.last(), QStringLiteral("doctor_logout_window_closed"));
    QCOMPARE(_analytics->recorder.userId, QString());

    // After a sign-out the start screen is shown; the handler stays.
    _analytics->recorder.events.clear();
    app.run(new QWidget());
    QVERIFY(app.close());
    QCOMPARE(_analytics->recorder.events, QStringList{"doctor_logout_window_closed"});
  }
};

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
