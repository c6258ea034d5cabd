/*
 * Exercises the global controller: its clock, the configuration fetch and the broker connection
 * that follows it, the client id, device registration and support tickets. The tests that need a
 * backend build a SignInFixture of their own, change its configuration or script an answer, run
 * one call to its end, and then look at the recorded connections, messages and requests. A broker
 * connection needs a loaded doctor record, so those tests call loadTheDoctor() before the fetch
 * they expect to connect.
 */
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <QTest>

#include "core/services/key_value_store.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "support/sign_in_fixture.h"

using nlohmann::json;

namespace {
// The broker connection names the doctor: these tests start from a loaded record.
void loadTheDoctor(SignInFixture& f) {
  // The token must be in place before the fetch. A failing QVERIFY leaves only this helper; the
  // calling test goes on, marked as failed.
  f.api.useToken();
  QVERIFY(QCoro::waitFor(doctorController().fetchDoctorDetails()));
}
}  // namespace

class TestGlobalController : public QObject {
  Q_OBJECT

 private slots:
  void theSharedClockMovesOnEverySecondFromTheFirstFrame() {
    GlobalController global;
    QDateTime now(QDate(2025, 3, 4), QTime(9, 0));
    QSignalSpy changes(&global, &GlobalController::clockChanged);
    // Setting the source reads it at once, which is the first of the counted changes. The lambda
    // refers to the local time, so changing that variable moves the clock.
    global.setClockSource([&] { return now; });
    QCOMPARE(global.clock(), now);
    global.tickClock();  // the same second again: no notice
    QCOMPARE(changes.count(), 1);
    now = now.addSecs(1);
    global.tickClock();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(global.clock(), now);

    // Until onReady() there is no timer, and the clock moves only through the calls above.
    QVERIFY(global.findChild<QTimer*>() == nullptr);
    global.onReady();
    auto* timer = global.findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(std::chrono::milliseconds(timer->interval()), GlobalController::kClockInterval);
    QCOMPARE(GlobalController::kClockInterval, std::chrono::milliseconds(1000));
  }

  // Starts from the fixture's configuration and spoils one key per row. "absent" removes the key,
  // while "null" keeps it with a JSON null; host and port must both be usable.
  void brokerConnectNeedsHostAndPort_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // "absent", "null" or a JSON value
    QTest::addColumn<bool>("connects");
    QTest::newRow("complete") << "mqttHost" << R"("broker.test")" << true;
    QTest::newRow("host missing") << "mqttHost" << "absent" << false;
    QTest::newRow("host null") << "mqttHost" << "null" << false;
    QTest::newRow("host empty") << "mqttHost" << R"("")" << false;
    QTest::newRow("port missing") << "mqttPort" << "absent" << false;
    QTest::newRow("port null") << "mqttPort" << "null" << false;
  }

  void brokerConnectNeedsHostAndPort() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, connects);
    SignInFixture f;
    loadTheDoctor(f);
    if (value == QLatin1String("absent")) f.data().config.erase(key.toStdString());
    else f.data().config[key.toStdString()] = json::parse(value.toStdString());
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QCOMPARE(f.brokerConnects.size(), connects ? 1 : 0);
  }

  // It connected as "doctor__<install id>" when the record had not been read.
  void noBrokerConnectionWithoutTheDoctorsRecord() {
    SignInFixture f;
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QVERIFY(f.brokerConnects.isEmpty());
    // The same fetch connects once the record is there, so it was the missing record that held the
    // connection back.
    loadTheDoctor(f);
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QCOMPARE(f.brokerConnects.size(), 1);
    QVERIFY(f.brokerConnects[0].clientId.startsWith(QStringLiteral("doctor_42_")));
  }

  void missingCredentialsConnectWithEmptyOnes() {
    SignInFixture f;
    loadTheDoctor(f);
    // Unlike host and port, the credentials may be missing: the connection is still made, with
    // both left empty.
    f.data().config.erase("mqttUsername");
    f.data().config.erase("mqttPassword");
    f.data().config["mqttPort"] = 8883;
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QCOMPARE(f.brokerConnects.size(), 1);
    const auto& config = f.brokerConnects[0];
    QCOMPARE(config.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(config.port, 8883);
    QVERIFY(config.username.isEmpty());
    QVERIFY(config.password.isEmpty());
  }

  void failedFetchReconnectsWithTheConfigurationHeld() {
    SignInFixture f;
    loadTheDoctor(f);
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    f.backend().script("GET", "/api/v3/doctor/config", StandInBackend::failure(500, "down"));
    // Changed on the server only. If the controller had taken it over, the mismatch checked at the
    // end would be set.
    f.data().config["studyMode"] = true;  // never seen: the fetch fails
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QCOMPARE(f.brokerConnects.size(), 2);
    // The user name comes from the first fetch, so the second connection used the configuration
    // already held.
    QCOMPARE(f.brokerConnects[1].username, QStringLiteral("console"));
    QVERIFY(!globalController().studyPairingMismatch());
  }

  void studyModeMismatchWarnsOncePerFetch() {
    SignInFixture f;
    loadTheDoctor(f);
    f.data().config["studyMode"] = true;
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QVERIFY(globalController().studyPairingMismatch());
    // Two fetches give two warnings, as the mismatch is told again each time. It does not keep the
    // broker from connecting.
    QCOMPARE(f.api.snacks.plain.size(), 2);
    QCOMPARE(f.api.snacks.plain[0].first,
             QStringLiteral("Wrong backend This build is not paired with the correct backend. Please contact support."));
    QCOMPARE(f.brokerConnects.size(), 2);
    f.data().config["studyMode"] = false;
    QCoro::waitFor(globalController().fetchAppConfigRepo());
    QVERIFY(!globalController().studyPairingMismatch());
    // A matching configuration clears the mismatch and adds no message, so the count stays at 2.
    QCOMPARE(f.api.snacks.plain.size(), 2);
  }

  void clientIdIsStableAcrossRuns() {
    SignInFixture f;
    const QString first = GlobalController::brokerClientId();
    // No doctor record yet: the doctor part is empty.
    QVERIFY(first.startsWith(QStringLiteral("doctor__")));
    // The prefix "doctor__" has 8 characters; what follows is the install id, a random UUID.
    const QString installId = first.mid(8);
    QCOMPARE(QUuid::fromString(installId).version(), QUuid::Random);
    // After the store is opened again the same id comes back, so it was read from there and not
    // made anew.
    f.restartStore();
    QCOMPARE(GlobalController::brokerInstallId(), installId);
    // An empty stored id is replaced by a new one.
    KeyValueStore::instance().defaultBox().put(QStringLiteral("mqtt_client_install_id"), "");
    const QString replaced = GlobalController::brokerInstallId();
    QVERIFY(!replaced.isEmpty());
    QVERIFY(replaced != installId);
    // The replacement is kept as well: asking again gives the same id and not a third one.
    QCOMPARE(GlobalController::brokerInstallId(), replaced);
  }

  // A console that cannot tell whether another runs on its store must not
  // meet it at the broker under one client id; the stored id stays for later runs.
  void aConsoleThatCannotTellNamesItselfApart() {
    SignInFixture f;
    const QString stored = GlobalController::brokerInstallId();
    GlobalController::useInstallIdOfThisRunOnly();
    const QString ofThisRun = GlobalController::brokerInstallId();
    // Switched back before the checks, because a failing one would leave the test here and later
    // tests would go on with the id of this run.
    GlobalController::useStoredInstallId();
    QVERIFY(ofThisRun != stored);
    QCOMPARE(QUuid::fromString(ofThisRun).version(), QUuid::Random);
    // The id of this run was never written to the store.
    QCOMPARE(KeyValueStore::instance().defaultBox().getString(QStringLiteral("mqtt_client_install_id")), stored);
    QCOMPARE(GlobalController::brokerInstallId(), stored);
  }

  void deviceRegistrationNeedsAToken() {
    SignInFixture f;
    QCoro::waitFor(globalController().registerDeviceForAuthenticatedDoctor(QStringLiteral("manual_login")));
    // Without a token the call ends quietly and sends nothing.
    QVERIFY(f.backend().requests().isEmpty());
    f.api.useToken();
    QCoro::waitFor(globalController().registerDeviceForAuthenticatedDoctor(QStringLiteral("manual_login")));
    const auto sent = f.backend().requestsTo("POST", QStringLiteral("/api/v3/device/doctor"));
    QCOMPARE(sent.size(), 1);
    const json body = sent[0].json();
    // Architecture names come in capitals, so never "x64".
    QCOMPARE(body.at("windowsSystemMemory").get<int>(), 8);
    QCOMPARE(body.at("windowsCoreCount").get<int>(), QThread::idealThreadCount());
    QCOMPARE(body.at("packageBuildNumber").get<int>(), 1);
    QCOMPARE(QString::fromStdString(body.at("packageVersionName").get<std::string>()), QStringLiteral("1.0.0"));
    // The reason passed in, manual_login, is not part of what is sent.
    QVERIFY(!body.contains("reason"));
  }

  void contactSupportSendsTheLoginSubject() {
    SignInFixture f;
    QVERIFY(QCoro::waitFor(globalController().createSupportTicket(QStringLiteral("a@b.test"), QStringLiteral("Help"))));
    const auto sent = f.backend().requestsTo("POST", QStringLiteral("/api/v3/doctor/support"));
    QCOMPARE(sent.size(), 1);
    // Compared as raw text and not as parsed JSON, so the order of the keys is pinned too.
    QCOMPARE(QString::fromUtf8(sent[0].body),
             QStringLiteral(R"({"emailID":"a@b.test","subject":"Login screen query raised","body":"Help"})"));
    // With a failing answer the same call must return false.
    f.backend().script("POST", "/api/v3/doctor/support", StandInBackend::failure(500, "down"));
    QVERIFY(!QCoro::waitFor(globalController().createSupportTicket(QStringLiteral("a@b.test"), QStringLiteral("x"))));
  }
};

QTEST_MAIN(TestGlobalController)
#include "tst_global_controller.moc"
