#include <QCoro/QCoroTask>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "app/ovra_app.h"
#include "core/services/key_value_store.h"
#include "features/auth/auth_navigation.h"
#include "features/auth/screens/splash_screen.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/installer_update_controller.h"
#include "kit/widgets/navigator.h"
#include "platform/token_vault.h"
#include "support/console_stack_steps.h"
#include "support/update_routes.h"
#include "support/sign_in_fixture.h"
#include "support/timer_sentinel.h"

namespace {
// A keystore that may be out of reach for a start, as a keyring whose session bus is not there.
struct Keystore {
  // Empty means nothing was ever stored or it was cleared, which is a different case from a value
  // that exists but cannot be reached.
  std::optional<QString> kept;
  bool reachable = true;
  // Counted so that a removal is noticed even if the same value were saved again afterwards.
  int clears = 0;
};

// Keeps its contents in a shared Keystore, so that a second vault, made for the next start, finds
// what the first one left behind.
class KeystoreVault final : public TokenVault {
 public:
  explicit KeystoreVault(std::shared_ptr<Keystore> keystore) : _keystore(std::move(keystore)) {}
  QCoro::Task<bool> save(const QString& value) override {
    if (_keystore->reachable) _keystore->kept = value;
    co_return _keystore->reachable;
  }
  QCoro::Task<std::optional<QString>> load() override {
    // Three cases: a kept value within reach is returned; a kept value out of reach gives nothing
    // and sets the flag; nothing kept gives nothing and leaves the flag false. The flag is what
    // lets a caller tell the last two apart.
    _unreadable = _keystore->kept && !_keystore->reachable;
    co_return _unreadable ? std::nullopt : _keystore->kept;
  }
  // Removes the value even when the keystore is out of reach, so an unwanted clear during such a
  // start would really lose the sign-in and be caught.
  QCoro::Task<void> clear() override {
    ++_keystore->clears;
    _keystore->kept.reset();
    co_return;
  }
  bool persistent() const override { return _keystore->reachable; }
  bool keptButUnreadable() const override { return _unreadable; }

 private:
  std::shared_ptr<Keystore> _keystore;
  // Set by load(), so keptButUnreadable() describes the latest load and is false before the first.
  bool _unreadable = false;
};

// The card's line that says why the console did not sign in by itself; null while none shows.
QLabel* shownSignInProblem() {
  // Searches all widgets of the application, because the label sits deep in a screen the test did
  // not build. A hidden label does not count.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == QLatin1String("login_problem") && widget->isVisible()) return qobject_cast<QLabel*>(widget);
  }
  return nullptr;
}
}  // namespace

using ConsoleStack::topScreen;

class TestSplashScreen : public QObject {
  Q_OBJECT
 private:
  int _patientFetches = 0;

  // Stores the token with its "Doctor " prefix, the form in which token() gives it back. waitFor()
  // runs the event loop until the coroutine ends, so the token is in place before a start screen
  // looks for it.
  void storeToken(SignInFixture& f) {
    QVERIFY(QCoro::waitFor(doctorController().storeToken(QStringLiteral("Doctor ") + f.data().token)));
  }

 private slots:
  void init() {
    _patientFetches = 0;
    AuthNavigation::setPatientListFetcher([this] { ++_patientFetches; });
  }
  // Takes out the fetcher that captures the test object and any close handler, so that neither
  // reaches into the next test.
  void cleanup() {
    AuthNavigation::setPatientListFetcher({});
    OvraApp::setCloseHandler({});
  }

  void emptyStoreGoesToSignInAfterTheWait() {
    SignInFixture f;
    OvraApp app;
    // Built without a delay argument, so the normal kRoutingDelayMs applies, which this test
    // measures.
    auto* splash = new SplashScreen();
    QElapsedTimer clock;
    // Started before the screen runs, so the measured time cannot be shorter than the delay
    // itself. The 8000 ms limit has to stay above that delay.
    clock.start();
    app.run(splash);
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), 8000);
    // Not before the delay.
    QVERIFY(clock.elapsed() >= SplashScreen::kRoutingDelayMs);
    QVERIFY(!KeyValueStore::instance().defaultBox().contains(QStringLiteral("token")));
    QVERIFY(doctorController().token().isEmpty());
    QVERIFY(f.backend().requests().isEmpty());
  }

  void pictureFadesIn() {
    SignInFixture f;
    OvraApp app;
    // A delay of 60 seconds keeps the screen from moving on while its fade is being watched.
    auto* splash = new SplashScreen(nullptr, 60000);
    app.run(splash);
    app.show();
    QCOMPARE(splash->opacity(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(splash->opacity(), 1.0, 3000);
  }

  void workingTokenOpensTheDashboard() {
    SignInFixture f;
    storeToken(f);
    OvraApp app;
    app.run(new SplashScreen(nullptr, 10));
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), 5000);
    // The order matters: the doctor's record first, then the configuration, and the device is
    // registered only after both have been accepted.
    QCOMPARE(f.requestLog(), QStringList({"GET /api/v3/doctor/me", "GET /api/v3/doctor/config",
                                          "POST /api/v3/device/doctor"}));
    QCOMPARE(doctorController().token(), QStringLiteral("Doctor demo-token-1"));
    const auto& analytics = f.analytics.recorder;
    QVERIFY(analytics.events.contains(QStringLiteral("doctor_auto_login_success")));
    QVERIFY(analytics.screens.contains(QStringLiteral("dashboard")));
    QCOMPARE(analytics.userId, QStringLiteral("42"));
    QCOMPARE(_patientFetches, 1);
    QCOMPARE(f.brokerConnects.size(), 1);
  }

  void recordWithoutEmailSendsNoUserTags() {
    SignInFixture f;
    // Changes the data the backend answers with. The dashboard still opens without the address,
    // but the success event, the user tags and the user id are left out.
    f.data().doctor.erase("emailId");
    storeToken(f);
    OvraApp app;
    app.run(new SplashScreen(nullptr, 10));
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), 5000);
    const auto& analytics = f.analytics.recorder;
    QVERIFY(!analytics.events.contains(QStringLiteral("doctor_auto_login_success")));
    QVERIFY(analytics.tags.isEmpty());
    QVERIFY(analytics.userId.isEmpty());
  }

  // The sign-in card then says why, as it does after a typed sign-in: a
  // record without an id came with no message at all.
  void refusedTokenIsRemoved_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("snacksShown");
    QTest::newRow("unauthorised") << 401 << "doctor_logout_invalid_token" << 1;
    QTest::newRow("server error") << 500 << "doctor_logout_invalid_token" << 1;
    // The request itself succeeds here, so no error message pops up (0 shown). The record has no
    // id and is still refused, and the reason appears on the sign-in card.
    QTest::newRow("record without an id") << 200 << "doctor_logout_invalid_token" << 0;
  }

  void refusedTokenIsRemoved() {
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(int, snacksShown);
    SignInFixture f;
    storeToken(f);
    f.backend().script("GET", "/api/v3/doctor/me",
                       status == 200 ? StandInBackend::ok({{"name", "Dr. Nobody"}})
                                     : StandInBackend::failure(status, "Session expired"));
    OvraApp app;
    RecordingSnackPresenter snacks;  // in place of the window's own
    app.run(new SplashScreen(nullptr, 10));
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), 5000);
    QVERIFY(f.analytics.recorder.events.contains(reason));
    QVERIFY(!KeyValueStore::instance().defaultBox().contains(QStringLiteral("token")));
    QVERIFY(doctorController().token().isEmpty());
    QCOMPARE(snacks.shown.size(), snacksShown);
    QCOMPARE(doctorController().signInProblem(), DoctorController::kRecordUnreadable);
    // Registering the device comes after the record is accepted, so a refused token must not get
    // that far.
    QVERIFY(!f.requestLog().contains(QStringLiteral("POST /api/v3/device/doctor")));
  }

  // A start whose keystore could not be read showed the plain sign-in card and
  // removed the stored sign-in, so the next start, keystore back, asked again.
  // Now the card says why, the sign-in stays, and the next start uses it.
  void aSignInTheKeystoreCannotReadStaysForTheNextStart() {
    SignInFixture f;
    auto keystore = std::make_shared<Keystore>();
    keystore->kept = QStringLiteral("Doctor ") + f.data().token;
    keystore->reachable = false;
    doctorController().setTokenVault(std::make_unique<KeystoreVault>(keystore));
    {
      // The inner block ends the first app before the second start builds its own.
      OvraApp app;
      app.run(new SplashScreen(nullptr, 10));
      app.show();
      QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), 5000);
      QLabel* problem = nullptr;
      QTRY_VERIFY((problem = shownSignInProblem()) != nullptr);
      QCOMPARE(problem->text(), DoctorController::kStoredSignInUnreadable);
      // No clear and an unchanged value are both needed: the card must ask for a sign-in without
      // giving up the stored one.
      QCOMPARE(keystore->clears, 0);
      QCOMPARE(keystore->kept, QStringLiteral("Doctor ") + f.data().token);
      QVERIFY(doctorController().token().isEmpty());
      QVERIFY(f.backend().requests().isEmpty());
    }

    // The next start, with the keystore back.
    f.restartStore();
    keystore->reachable = true;
    // A new vault stands for the new process: it starts with its flag down and reads the same
    // keystore.
    doctorController().setTokenVault(std::make_unique<KeystoreVault>(keystore));
    OvraApp app;
    app.run(new SplashScreen(nullptr, 10));
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), 5000);
    QCOMPARE(doctorController().token(), QStringLiteral("Doctor ") + f.data().token);
    QCOMPARE(keystore->clears, 0);
  }

  void otherStudyModeSignsOut() {
    SignInFixture f;
    storeToken(f);
    // The token itself is accepted here. It is the study mode in the configuration that does not
    // match, so the token is removed under its own logout reason.
    f.data().config["studyMode"] = true;
    OvraApp app;
    app.run(new SplashScreen(nullptr, 10));
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), 5000);
    QVERIFY(f.analytics.recorder.events.contains(QStringLiteral("doctor_logout_study_backend_mismatch")));
    QVERIFY(!KeyValueStore::instance().defaultBox().contains(QStringLiteral("token")));
  }

  void forcedUpdateKeepsTheStartScreen() {
    SignInFixture f;
    storeToken(f);
    // The offered 9.0.0 is far above the installed 1.0.0 set below, which puts the controller in a
    // forced-update state.
    UpdateDemoData update = UpdateDemoData::offering(f.backend(), QStringLiteral("9.0.0"), QStringLiteral("9.0.0"),
                                                     QByteArrayLiteral("installer"));
    installUpdateRoutes(f.backend(), update);
    InstallerUpdateEnvironment environment;
    const QString manifest = manifestUrl(f.backend());
    environment.manifestUrl = [manifest] { return manifest; };
    environment.installedVersion = [] { return QStringLiteral("1.0.0"); };
    // Must be registered before the start screen runs. The registry takes over the unique_ptr, and
    // the returned pointer is used just for reading the state.
    auto* updates = Registry::instance().put(std::make_unique<InstallerUpdateController>(environment));
    OvraApp app;
    auto* splash = new SplashScreen(nullptr, 10);
    // The spy is connected before the app runs, so the signal cannot be missed.
    QSignalSpy stayed(splash, &SplashScreen::stayed);
    app.run(splash);
    app.show();
    QVERIFY(stayed.wait(8000));
    QVERIFY(isForcedUpdateState(updates->state()));
    QTRY_VERIFY(f.api.settled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(Navigator::root()->top(), splash);
    // Nothing of the token path ran.
    QVERIFY(f.backend().requestsTo("GET", QStringLiteral("/api/v3/doctor/me")).isEmpty());
  }

  void closedScreenRoutesNowhere() {
    SignInFixture f;
    storeToken(f);
    auto slow = StandInBackend::ok(f.data().doctor);
    // Held until the test releases it, so the screen can be closed with certainty while the
    // request is still running.
    slow.held = true;
    f.backend().script("GET", "/api/v3/doctor/me", slow);
    OvraApp app;
    auto* first = new SplashScreen(nullptr, 10);
    app.run(first);
    app.show();
    QTRY_VERIFY_WITH_TIMEOUT(!f.backend().requests().isEmpty(), 5000);
    // A new start screen replaces the first while its record request runs.
    QPointer<SplashScreen> guard(first);
    auto* second = new QWidget();
    second->setObjectName(QStringLiteral("replacement"));
    Navigator::root()->pushAndRemoveAll(second);
    // The first screen must be gone before the answer is released; otherwise the test would not
    // cover an answer that arrives for a deleted screen.
    QTRY_VERIFY(guard.isNull());
    // The record answers now.
    f.backend().release("GET", QStringLiteral("/api/v3/doctor/me"));
    QTRY_VERIFY(f.api.settled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // Whatever was waiting for the record has finished by now, and the replacement must still be
    // on top.
    QCOMPARE(Navigator::root()->top(), second);
  }
};

QTEST_MAIN(TestSplashScreen)
#include "tst_splash_screen.moc"
