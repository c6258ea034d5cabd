/*
 * Runs doctor sign-in and the calls that follow it against a scripted backend, and checks the
 * order of requests, what stays stored after a failure and what gets reported. Each test builds
 * its own SignInFixture before it touches the doctor controller, then changes the fixture's data
 * or scripts a failing path, and only then makes the call. The fixture's request log, broker
 * connections, snacks and analytics show how far the chain got before it stopped.
 */
#include <QCoro/QCoroTask>
#include <QTest>

#include "core/services/key_value_store.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/sign_in_fixture.h"
#include "support/log_capture.h"

namespace {

// Remembers what reached the vault, in order, around a memory vault.
class RecordingVault final : public TokenVault {
 public:
  QStringList calls;
  // The call is noted before it is passed on, so the list shows the order of attempts whatever the
  // inner vault answers.
  QCoro::Task<bool> save(const QString& value) override {
    calls << QStringLiteral("save:") + value;
    co_return co_await _inner.save(value);
  }
  // Loading is left out of the list, which lets a test compare the writes alone.
  QCoro::Task<std::optional<QString>> load() override { co_return co_await _inner.load(); }
  QCoro::Task<void> clear() override {
    calls << QStringLiteral("clear");
    co_await _inner.clear();
  }
  bool persistent() const override { return false; }

 private:
  MemoryTokenVault _inner{&KeyValueStore::instance()};
};

// Runs the event loop until the task is done and hands back its result, so a test can check a
// coroutine in a plain expression. The task is moved in because a QCoro task can't be copied.
template <class T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}


}  // namespace

class TestSignInChain : public QObject {
  Q_OBJECT

 private slots:
  void signInRunsTheChainInOrder() {
    SignInFixture f;
    auto& doctor = doctorController();
    QVERIFY(await(doctor.login(f.data().doctorEmail, f.data().doctorPassword)));
    // The whole list is compared, so an extra, missing or swapped request fails the test.
    QCOMPARE(f.requestLog(), QStringList({"POST /api/v3/doctor/login", "GET /api/v3/doctor/me",
                                          "GET /api/v3/doctor/config", "POST /api/v3/device/doctor"}));
    // The token is kept with its "Doctor " prefix, both in memory and in the vault.
    QCOMPARE(doctor.token(), QStringLiteral("Doctor demo-token-1"));
    QCOMPARE(await(doctor.readStoredToken()), std::optional<QString>(QStringLiteral("Doctor demo-token-1")));
    QCOMPARE(doctor.doctorId(), QStringLiteral("42"));
    // The configuration's broker, under this doctor's client id.
    QCOMPARE(f.brokerConnects.size(), 1);
    QCOMPARE(f.brokerConnects[0].host, QStringLiteral("127.0.0.1"));
    // Doctor id 42 gives the prefix doctor_42_; the rest of the client id is left open here.
    QVERIFY(f.brokerConnects[0].clientId.startsWith(QStringLiteral("doctor_42_")));
  }

  void refusedSignInStoresNothing() {
    SignInFixture f;
    auto& doctor = doctorController();
    QVERIFY(!await(doctor.login(f.data().doctorEmail, QStringLiteral("wrong"))));
    QCOMPARE(f.requestLog(), QStringList({"POST /api/v3/doctor/login"}));
    QVERIFY(doctor.token().isEmpty());
    QCOMPARE(await(doctor.readStoredToken()), std::nullopt);
    // A refused login is reported as a logout event too, although no token was ever held.
    QCOMPARE(f.analytics.recorder.events, QStringList({"session_started", "doctor_logout_login_failed"}));
  }

  void studyModeMismatchSignsOutAgain() {
    SignInFixture f;
    // Has to be set before the login, since the configuration is fetched during it.
    f.data().config["studyMode"] = true;
    auto* vault = new RecordingVault;
    // The controller owns the vault from here on. The raw pointer is kept only to read the calls,
    // and stays good as long as the controller holds this vault.
    doctorController().setTokenVault(std::unique_ptr<TokenVault>(vault));

    QVERIFY(!await(doctorController().login(f.data().doctorEmail, f.data().doctorPassword)));
    // The token is saved first and cleared afterwards: the mismatch only shows once the
    // configuration has been read, and that request comes after the token is stored.
    QCOMPARE(vault->calls, QStringList({"save:Doctor demo-token-1", "clear"}));
    QVERIFY(doctorController().token().isEmpty());
    QVERIFY(f.analytics.recorder.events.contains(QStringLiteral("doctor_logout_study_backend_mismatch")));
    QCOMPARE(f.api.snacks.plain.size(), 1);
    QVERIFY(f.api.snacks.plain[0].first.startsWith(QStringLiteral("Wrong backend")));
    QCOMPARE(f.api.snacks.plain[0].second, 6000);
    // No device registration; the broker connection was still started.
    QVERIFY(!f.requestLog().contains(QStringLiteral("POST /api/v3/device/doctor")));
    QCOMPARE(f.brokerConnects.size(), 1);
  }

  void failedRecordKeepsTheToken() {
    SignInFixture f;
    // The login itself still succeeds; only the request for the doctor's record after it fails.
    f.backend().script("GET", "/api/v3/doctor/me", StandInBackend::failure(500, "Server down"));
    QVERIFY(!await(doctorController().login(f.data().doctorEmail, f.data().doctorPassword)));
    // A failed record makes login() return false but is no sign-out: the token stays in memory and
    // in the vault.
    QCOMPARE(doctorController().token(), QStringLiteral("Doctor demo-token-1"));
    QCOMPARE(await(doctorController().readStoredToken()), std::optional<QString>(QStringLiteral("Doctor demo-token-1")));
    QVERIFY(!f.requestLog().contains(QStringLiteral("POST /api/v3/device/doctor")));
    // Nothing goes on without the record; the card is told why.
    QCOMPARE(f.requestLog(), QStringList({"POST /api/v3/doctor/login", "GET /api/v3/doctor/me"}));
    QVERIFY(f.brokerConnects.isEmpty());
    QCOMPARE(doctorController().signInProblem(), DoctorController::kRecordUnreadable);
    // Lets the second login read the record normally; its success must also wipe the problem text
    // left by the first.
    f.backend().clearScripts();
    QVERIFY(await(doctorController().login(f.data().doctorEmail, f.data().doctorPassword)));
    QVERIFY(doctorController().signInProblem().isEmpty());
  }

  void passwordNeverReachesLogsOrAnalytics() {
    SignInFixture f;
    const QString secret = QStringLiteral("Unguessable-Secret-77");
    // Starts before the first login so that the log lines of both attempts are searched.
    LogCapture log;
    // A refused sign-in, and a sign-in whose later steps fail, both log.
    f.backend().script("GET", "/api/v3/doctor/me", StandInBackend::failure(500, "Server down"));
    // The backend still has its usual password, so this attempt is refused at the first request.
    await(doctorController().login(f.data().doctorEmail, secret));
    // Now the same text is the right password, and the login gets as far as the scripted failure
    // of the record.
    f.data().doctorPassword = secret;
    await(doctorController().login(f.data().doctorEmail, secret));
    QVERIFY(!log.all().contains(secret));
    const auto& r = f.analytics.recorder;
    // Events, screens and the user id are joined into one text so that a single search covers them
    // all.
    QVERIFY(!(r.events + r.screens + QStringList(r.userId)).join(QLatin1Char(' ')).contains(secret));
    for (const auto& tag : r.tags) QVERIFY(!tag.second.contains(secret));
    for (const auto& snack : f.api.snacks.shown) QVERIFY(!snack.text.contains(secret));
  }

  void statsFailuresCountUntilASuccess() {
    SignInFixture f;
    f.api.useToken();
    auto& doctor = doctorController();
    // Only the first two requests fail. The count therefore goes 1, 2 and, with the third request
    // answered normally, back to 0.
    f.backend().script("GET", "/api/v3/doctor/stats", StandInBackend::failure(500, "boom"), 2);
    QVERIFY(!await(doctor.fetchDoctorStats()));
    QVERIFY(!await(doctor.fetchDoctorStats()));
    QCOMPARE(doctor.statsFailureCount(), 2);
    QVERIFY(doctor.hasStatsError());
    QCOMPARE(doctor.statsErrorMessage(),
             QStringLiteral("Failed to load statistics. Please check your internet connection."));
    QVERIFY(await(doctor.fetchDoctorStats()));
    QCOMPARE(doctor.statsFailureCount(), 0);
    QVERIFY(!doctor.hasStatsError());
    QVERIFY(!doctor.isStatsLoading());
  }

  void failedScheduleKeepsTheDayShown() {
    SignInFixture f;
    f.api.useToken();
    auto& doctor = doctorController();
    // A first successful load is needed, or there would be no schedule for the later failure to
    // keep.
    QVERIFY(await(doctor.fetchDoctorSchedule(QDateTime::currentDateTime())));
    QVERIFY(doctor.schedule().has_value());
    // The path holds a :day placeholder, so the test needn't know how the date is written in the
    // address.
    f.backend().script("GET", "/api/v3/doctor/calender/:day", StandInBackend::failure(500, "boom"));
    QVERIFY(!await(doctor.fetchDoctorSchedule(QDateTime::currentDateTime())));
    // The old schedule and the error stand side by side: a failure sets the error flag without
    // emptying what is shown.
    QVERIFY(doctor.schedule().has_value());
    QVERIFY(doctor.hasScheduleError());
    QVERIFY(!doctor.isScheduleLoading());
  }
};

QTEST_MAIN(TestSignInChain)
#include "tst_sign_in_chain.moc"
