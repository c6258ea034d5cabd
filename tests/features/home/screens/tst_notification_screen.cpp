// The home page's notifications view as start-up registers its controller.
#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/notification_screen.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "state/home/notification_controller.h"
#include "support/backend_routes.h"
#include "support/fake_analytics.h"
#include "support/stand_in_backend.h"

// Shows the notifications page inside a real DashboardScreen, with StandInBackend answering
// requests and the controllers registered by Startup. init builds that whole set-up before a test
// and cleanup takes it down, so a test only sets the home sub-page and finds widgets by object
// name. HomeController's sub-page chooses what is seen: 1 is the notifications, 0 the dashboard.
// The initials test calls a static function and needs none of the set-up, though it runs inside
// it.
class TestNotificationScreen : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  std::unique_ptr<StandInBackend> _backend;
  DemoData _doctor = DemoData::standard();
  std::unique_ptr<FakeAnalytics> _analytics;
  std::unique_ptr<DashboardScreen> _screen;

 private slots:
  // The order counts: the backend must be started before its address is put in the environment,
  // and the address must be there before start-up registers the controllers.
  void init() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    installDoctorRoutes(*_backend, _doctor);
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    Startup::registerSingletons();
    doctorController().setToken(QStringLiteral("Doctor ") + _doctor.token);
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1920, 1080);
    _screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
  }
  // The screen goes first, while the controllers it shows are still registered. The section
  // installer and the close handler are static, so they would carry over into the next test if not
  // cleared.
  void cleanup() {
    _screen.reset();
    Registry::instance().reset();
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
    _backend.reset();
  }

  void fiveRowsUpdateFirstThenSignUpsByAge() {
    QVERIFY(Registry::instance().find<NotificationController>() != nullptr);
    HomeController::to().setHomeSubPage(1);
    auto* page = _screen->findChild<NotificationScreen*>();
    QVERIFY(page != nullptr);
    QTRY_VERIFY(page->isVisible());
    QStringList texts;
    QStringList times;
    QStringList buttons;
    // Rows are numbered from 0 without gaps, so the first missing number ends the loop and the row
    // count is measured, not assumed.
    for (int i = 0;; ++i) {
      auto* row = page->findChild<QWidget*>(QStringLiteral("notification_row_%1").arg(i));
      if (row == nullptr) break;
      texts << row->findChild<QLabel*>(QStringLiteral("notification_text"))->text();
      auto* time = row->findChild<QLabel*>(QStringLiteral("notification_time"));
      // A row without a time label adds an empty string, which keeps the three lists aligned:
      // index i is the same row in each.
      times << (time ? time->text() : QString());
      buttons << row->findChild<QAbstractButton*>(QStringLiteral("notification_action"))->text();
    }
    QCOMPARE(texts.size(), 5);
    QVERIFY(texts[0].startsWith(QStringLiteral("Software Updates are available for version ")));
    QCOMPARE(times, (QStringList{"", "2 hours ago", "3 hours ago", "4 hours ago", "5 hours ago"}));
    QCOMPARE(buttons, (QStringList{"Download", "Add Patient", "Add Patient", "Add Patient", "Add Patient"}));
    QVERIFY(texts[1].startsWith(QStringLiteral("New patient <b>")));
    QVERIFY(texts[1].endsWith(QStringLiteral("signed up using your Access Code")));
    // The buttons do nothing: the page stays as it was.
    page->findChild<QAbstractButton*>(QStringLiteral("notification_action"))->click();
    QCOMPARE(HomeController::to().homeSubPage(), 1);
  }

  void initialsTakeFirstAndLastWordsAsWritten_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two words") << "Maya Fischer" << "MF";
    // The case is kept, so "anna maria Smith" gives a small a and a capital S, and the middle word
    // is skipped.
    QTest::newRow("three words") << "anna maria Smith" << "aS";
    // A single word is both the first and the last, so its first letter comes twice.
    QTest::newRow("one word") << "Li" << "LL";
    QTest::newRow("empty") << "" << "";
  }
  void initialsTakeFirstAndLastWordsAsWritten() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(NotificationScreen::initialsOf(name), initials);
  }

  void theBackButtonReturnsToTheDashboard() {
    // Starts away from home on both counts, the page and the sub-page, so that the test sees the
    // button put back each of them.
    DashboardController::to().changePage(DashboardController::patients);
    HomeController::to().setHomeSubPage(1);
    _screen->findChild<QAbstractButton*>(QStringLiteral("notifications_back"))->click();
    QCOMPARE(HomeController::to().homeSubPage(), 0);
    QCOMPARE(DashboardController::to().pageIndex(), int(DashboardController::home));
  }
};

QTEST_MAIN(TestNotificationScreen)
#include "tst_notification_screen.moc"
