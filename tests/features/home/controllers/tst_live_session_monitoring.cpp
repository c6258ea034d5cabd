/*
 * Runs patient sessions end to end: a simulator publishes through a broker, the router puts the
 * messages into the store, and the home controller turns them into cards, errors, terminate
 * commands and completion requests. Message arrival is real and is awaited, while time for the
 * console is live->now, which the tests move by hand. A test starts the simulator, makes sure it
 * is heard, then steps the patient and lets the console judge with tick() or live->pass().
 */
#include <QtTest>

#include "infrastructure/mqtt/mqtt_client_service.h"
#include "infrastructure/mqtt/mqtt_message_router.h"
#include "infrastructure/mqtt/patient_telemetry_subscriber.h"
#include "infrastructure/mqtt/session_command_service.h"
#include "live_monitoring_fixture.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"

namespace {

// In milliseconds, and an upper bound only: each wait ends as soon as its condition holds.
constexpr int kArrival = 10000;

// Turns a connection error into false so that init() can report it with QVERIFY. The configuration
// is taken by value because the coroutine may suspend and outlive the caller's temporary; the
// client is a reference and must stay alive.
QCoro::Task<bool> connectCatching(MqttClientService& client, MqttBrokerConfig config) {
  try {
    co_await client.connect(config);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

// Throws if the key is missing or does not hold a string, so it suits only fields the command must
// have.
QString textAt(const nlohmann::ordered_json& object, const char* key) {
  return QString::fromStdString(object.at(key).get<std::string>());
}

}  // namespace

// The console wired as at start-up (broker client, router, store,
// subscriptions from the patient list, commands, home controller and
// adapter) against a real broker and the patient simulator; only the
// console's clock is the test's.
class TestLiveSessionMonitoring : public QObject {
  Q_OBJECT

  std::unique_ptr<MqttBrokerFixture> broker;
  std::unique_ptr<LiveMonitoring> live;
  // Empty until startSimulator() has run; heard() and step() use it unchecked.
  std::unique_ptr<PatientSimulator> simulator;

  // Replaces any earlier simulator and blocks until the new one has connected, giving back whether
  // that worked.
  bool startSimulator(const QString& patientId, SimScenario scenario) {
    simulator = std::make_unique<PatientSimulator>(PatientHub::kDoctorId);
    simulator->addPatient(patientId, scenario);
    return QCoro::waitFor(simulator->connect(broker->config(QStringLiteral("simulator"))));
  }

  // The console's subscription may still be on its way: say hello until it is heard.
  bool heard(const QString& patientId) {
    return QTest::qWaitFor(
        [&] {
          simulator->publishPresence(patientId, true);
          const PatientLiveState* state = live->store->find(patientId);
          return state != nullptr && state->presence;
        },
        kArrival);
  }

  // One scripted second of the patient, once it has reached the console.
  bool step(const QString& patientId) {
    const PatientLiveState* before = live->store->find(patientId);
    // Read before the tick, or the new message could already be included. Elapsed and interrupted
    // seconds are added so that a second spent away counts as progress too: from 4 + 0, an
    // interrupted second gives 4 + 1 = 5, which is more than 4. Without a session the mark is -1,
    // so a first report of 0 is enough.
    const qint64 seen = before && before->session ? before->session->timeElapsed + before->session->interruptedSeconds : -1;
    simulator->tick();
    return QTest::qWaitFor(
        [&] {
          const PatientLiveState* state = live->store->find(patientId);
          return state && state->session && state->session->timeElapsed + state->session->interruptedSeconds > seen;
        },
        kArrival);
  }

  // Makes the console check its patients once against the test's clock; the simulated patient does
  // not move on.
  void tick() { finish(live->home->calculateAllPatientErrors()); }

 private slots:
  void init() {
    broker = std::make_unique<MqttBrokerFixture>();
    QVERIFY2(broker->start(), qPrintable(broker->failure()));
    live = std::make_unique<LiveMonitoring>(true);
    auto* router = Registry::instance().put(
        std::make_unique<MqttMessageRouter>(*live->store, [] { return PatientHub::kDoctorId; }));
    // The router is attached before the client connects, so the first message to arrive already
    // finds its receiver. The adapter starts last, once the connection stands.
    connect(live->hub->mqtt, &MqttClientService::messageReceived, router, &MqttMessageRouter::route);
    Registry::instance().put(
        std::make_unique<SessionCommandService>(*live->hub->mqtt, [] { return PatientHub::kDoctorId; }));
    QVERIFY(QCoro::waitFor(connectCatching(*live->hub->mqtt, broker->config(QStringLiteral("console")))));
    live->adapter->start();
  }
  // Taken down in the reverse of the order they were set up, so both clients are gone before the
  // broker.
  void cleanup() {
    simulator.reset();
    live.reset();
    broker.reset();
  }

  void anAbandonedSessionIsTerminatedAfterTwoMinutesAway() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(startSimulator(id, SimScenario::backgrounded));
    QVERIFY(heard(id));

    // Headband and EEG alone open no card.
    simulator->publishHeadband(id, QStringLiteral("connected"), 90);
    simulator->publishEeg(id);
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->headband && live->store->find(id)->eeg, kArrival);
    // A card that should not appear gives nothing to wait for, so the console gets two passes in
    // which it could have opened one.
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->home->activePatients().isEmpty());

    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    QVERIFY(step(id));
    QVERIFY(step(id));
    QTRY_COMPARE_WITH_TIMEOUT(live->card(id)->sessionData.value().sessionInstanceId,
                              simulator->sessionInstanceId(id), kArrival);
    QVERIFY(!live->card(id)->sessionData.value().backgroundedAt);

    // The patient app leaves the foreground during the pre-session EEG.
    const QDateTime left = live->now;
    // The clock stands still during this step, so the time noted for leaving must equal left
    // exactly.
    QVERIFY(step(id));
    QTRY_VERIFY_WITH_TIMEOUT(live->card(id)->sessionData.value().backgroundedAt, kArrival);
    QCOMPARE(*live->card(id)->sessionData.value().backgroundedAt, left);

    // One millisecond short of two minutes nothing may happen; at exactly 120 seconds the session
    // is terminated, so the limit is inclusive.
    live->now = left.addMSecs(119999);
    tick();
    QVERIFY(live->card(id));
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());

    live->now = left.addSecs(120);
    tick();
    QCOMPARE(live->home->indexOfPatient(id), -1);
    QVERIFY(live->home->dismissedPatientIds().contains(id));
    // Waits for the command at the patient's end, which shows that it crossed the broker and did
    // not just leave the controller. It must name the running session instance.
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    const SimReceivedCommand command = simulator->commands().first();
    QCOMPARE(command.topic, QStringLiteral("doctor/doc-1/patient/PT-1002/command"));
    QCOMPARE(textAt(command.message.at("data"), "action"), QStringLiteral("terminate"));
    QCOMPARE(textAt(command.message.at("data"), "sessionInstanceId"), simulator->sessionInstanceId(id));

    // The patient side ends the session as incomplete: no dialog, and no card comes back.
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->lastEvent &&
                                 std::holds_alternative<SessionCompletedPayload>(*live->store->find(id)->lastEvent),
                             kArrival);
    // A session message that comes in after the end must not bring the dismissed patient's card
    // back.
    simulator->publishSession(id);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->completions().isEmpty());
    QCOMPARE(live->home->indexOfPatient(id), -1);
  }

  void aCompletedSessionOpensTheDialogOnce() {
    const QString id = LiveMonitoring::kInSession;
    QVERIFY(startSimulator(id, SimScenario::completion));
    QVERIFY(heard(id));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    const QString run = simulator->sessionInstanceId(id);
    // It joined five seconds before the end.
    for (int i = 0; i < 4; ++i) QVERIFY(step(id));
    // Together with the step before the card appeared, the four steps above make up the five
    // seconds that were left.
    QTRY_COMPARE_WITH_TIMEOUT(live->completions().size(), 1, kArrival);
    const SessionCompletionRequest request = live->completions().first();
    QCOMPARE(request.firstName, QStringLiteral("Chloe"));
    QCOMPARE(request.lastName, QStringLiteral("Park"));
    QCOMPARE(request.id, QStringLiteral("p3"));
    QCOMPARE(request.patientId, id);
    QCOMPARE(request.sessionInstanceId, run);
    QVERIFY(request.sessionData);
    QCOMPARE(request.sessionData->sessionInstanceId, run);
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);

    // The same completion delivered again, as a broker does with a retained message.
    const auto first = live->store->find(id)->lastEvent;
    QVERIFY(simulator->publishCompleted(id, run, false));
    // The changed event proves that the second delivery has arrived; without this wait the count
    // below could pass before it was handled.
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->lastEvent != first, kArrival);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QCOMPARE(live->completions().size(), 1);
  }

  void aDeadBrokerEndsNoSession() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(startSimulator(id, SimScenario::normal));
    QVERIFY(heard(id));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    QVERIFY(step(id));
    QTRY_VERIFY_WITH_TIMEOUT(!live->card(id)->sessionData.value().sessionInstanceId.isEmpty(), kArrival);

    broker->kill();
    QTRY_VERIFY_WITH_TIMEOUT(live->hub->mqtt->status() != MqttBrokerStatus::connected, kArrival);
    const QDateTime down = live->now;
    // Runs in steps of 5 s up to 180 s, well past the 120 s after which a patient who left would
    // be terminated. Silence caused by the lost broker must not be taken for the patient being
    // away.
    for (int s = 5; s <= 180; s += 5) {
      live->now = down.addSecs(s);
      tick();
      QVERIFY(live->pass());
    }
    QVERIFY(live->card(id));
    QVERIFY(!live->card(id)->sessionData.value().backgroundedAt);
    QVERIFY(live->home->sessionErrors().isEmpty());
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());

    // Reconnected, the console has not yet heard anything: still nothing is judged.
    QVERIFY(broker->restart());
    QTRY_VERIFY_WITH_TIMEOUT(live->hub->mqtt->status() == MqttBrokerStatus::connected, kArrival);
    // The clock still stands 180 s after the loss, so the old session data is judged at its most
    // outdated here.
    tick();
    QVERIFY(live->pass());
    QVERIFY(live->card(id));
    QVERIFY(!live->card(id)->sessionData.value().backgroundedAt);
    QVERIFY(live->home->sessionErrors().isEmpty());
  }
};

// Runs with a QCoreApplication and no GUI, which is enough because these tests create no widgets.
QTEST_GUILESS_MAIN(TestLiveSessionMonitoring)
#include "tst_live_session_monitoring.moc"
