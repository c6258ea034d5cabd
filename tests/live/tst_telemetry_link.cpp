/*
 * Runs the live message path end to end. Telemetry published by the simulator reaches the client
 * through the broker, is passed as a signal to the router and ends up in the store, where the
 * tests look for it. Commands travel the other way through the same client; the simulator records
 * them and answers with new telemetry. Delivery is asynchronous, so the tests poll with QTRY
 * macros, which keep the event loop running. Router, subscriber and command service share one
 * doctorId through a callback.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QCoro/QCoroTask>

#include "live/mqtt_client_service.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_store.h"
#include "live/patient_telemetry_subscriber.h"
#include "live/session_command_service.h"
#include "support/log_capture.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"

namespace {

constexpr int kArrival = 10000;

// Turns a failed connect into false, so init() can check it with QVERIFY. The config is taken by
// value because a coroutine's reference parameters can dangle once it suspends; client must
// outlive the task.
QCoro::Task<bool> connectCatching(MqttClientService& client, MqttBrokerConfig config) {
  try {
    co_await client.connect(config);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

// Builds a complete session message, so that one under another doctor's topic is dropped for its
// topic and not for its content. started_at and battery are optional and left out.
QString sessionText(const char* instanceId, int elapsed) {
  json d = json::parse(
      R"({"connection_status":"connected","mode":"tdcs","progress":1,"patientStartedSession":true,)"
      R"("session_paused_at":"","current_device_mode":"stimulation","eeg_required":false,"pre-eeg_progress":0,)"
      R"("post-eeg_progress":0,"tdcs_progress":0,"pre-eeg_uploaded":false,"post-eeg_uploaded":false,)"
      R"("tdcs_uploaded":false,"session_duration":20})");
  d["session_instanceId"] = instanceId;
  d["time_elapsed"] = elapsed;
  json m{{"protocol", "patientSession"}, {"commandID", "c"}, {"data", d}};
  return QString::fromStdString(m.dump());
}

// ordered_json iterates in the order of the text, so comparing this list also checks the order of
// the keys on the wire.
QStringList keysOf(const nlohmann::ordered_json& object) {
  QStringList keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}

QString textAt(const nlohmann::ordered_json& object, const char* key) {
  return QString::fromStdString(object.at(key).get<std::string>());
}

// 2025-03-04T09:30:00.123456Z
const std::chrono::system_clock::time_point kIssued{std::chrono::microseconds(1741080600123456)};

}  // namespace

// The console side wired as at start-up, a real broker and the patient simulator.
class TestTelemetryLink : public QObject {
  Q_OBJECT

  std::unique_ptr<MqttBrokerFixture> broker;
  std::unique_ptr<PatientTelemetryStore> store;
  std::unique_ptr<MqttClientService> console;
  std::unique_ptr<MqttMessageRouter> router;
  std::unique_ptr<PatientTelemetrySubscriber> subscriber;
  std::unique_ptr<SessionCommandService> commands;
  std::unique_ptr<PatientSimulator> simulator;
  // The callback reads this anew on each call, so assigning it changes the doctor without
  // rewiring.
  QString doctorId;

  // Patients and timing are set before connecting, and start() is called only once the connection
  // stands. At 50 ms a tick the default 10000 ticks last 500 s, far beyond kArrival, so sessions
  // do not run out during a test.
  bool startSimulator(const QList<QPair<QString, SimScenario>>& patients, int sessionTicks = 10000) {
    simulator = std::make_unique<PatientSimulator>(QStringLiteral("d1"));
    simulator->setTickInterval(std::chrono::milliseconds(50));
    simulator->setSessionTicks(sessionTicks);
    for (const auto& [id, scenario] : patients) simulator->addPatient(id, scenario);
    if (!QCoro::waitFor(simulator->connect(broker->config(QStringLiteral("simulator"))))) return false;
    simulator->start();
    return true;
  }

 private slots:
  void init() {
    broker = std::make_unique<MqttBrokerFixture>();
    QVERIFY2(broker->start(), qPrintable(broker->failure()));
    doctorId = QStringLiteral("d1");
    const auto ownDoctorId = [this] { return doctorId; };
    store = std::make_unique<PatientTelemetryStore>();
    console = std::make_unique<MqttClientService>();
    router = std::make_unique<MqttMessageRouter>(*store, ownDoctorId);
    // Wired before the connect below, so no message can arrive without a receiver.
    connect(console.get(), &MqttClientService::messageReceived, router.get(), &MqttMessageRouter::route);
    subscriber = std::make_unique<PatientTelemetrySubscriber>(*console, ownDoctorId);
    commands = std::make_unique<SessionCommandService>(*console, ownDoctorId, [] { return kIssued; });
    QVERIFY(QCoro::waitFor(connectCatching(*console, broker->config(QStringLiteral("console")))));
  }
  // Releases users before what they refer to: subscriber and commands use the console, the router
  // uses the store, and the broker goes last.
  void cleanup() {
    simulator.reset();
    commands.reset();
    subscriber.reset();
    router.reset();
    console.reset();
    store.reset();
    broker.reset();
  }

  void simulatedPatientsReachTheirOwnState() {
    LogCapture log("mqtt");
    subscriber->syncWith({"P1", "P2"});
    QVERIFY(startSimulator({{"P1", SimScenario::normal}, {"P2", SimScenario::deviceError}}));

    QTRY_VERIFY_WITH_TIMEOUT(store->find("P1") && store->find("P1")->session && store->find("P1")->presence &&
                                 store->find("P1")->headband && store->find("P1")->eeg,
                             kArrival);
    QCOMPARE(store->find("P1")->session->sessionInstanceId, simulator->sessionInstanceId("P1"));
    QTRY_VERIFY_WITH_TIMEOUT(store->find("P2") && store->find("P2")->lastEvent, kArrival);
    const auto& error = std::get<ErrorPayload>(*store->find("P2")->lastEvent);
    QCOMPARE(error.error, QStringLiteral("tdcsNotWorking"));
    QCOMPARE(store->find("P2")->session->sessionInstanceId, simulator->sessionInstanceId("P2"));
    // The router logs dropped messages under this prefix, so any such line means that a simulated
    // message was not taken.
    for (const QString& line : log.lines()) QVERIFY2(!line.startsWith("mqtt.router:"), qPrintable(line));
  }

  void anotherDoctorsMessagesNeverReachTheStore() {
    LogCapture log("mqtt");
    subscriber->syncWith({"P1"});
    // A filter kept from an earlier doctor brings that doctor's messages in; the router must drop them.
    doctorId = QStringLiteral("d2");
    subscriber->syncWith({"P1", "P9"});
    // Back to d1 without another syncWith, so the d2 filters stay in place while the router judges
    // by d1.
    doctorId = QStringLiteral("d1");
    QVERIFY(broker->publish("doctor/d2/patient/P9/session", sessionText("intruder", 1).toUtf8(), true));
    // Same patient id as d1's own, which shows that the doctor part of the topic is checked too.
    QVERIFY(broker->publish("doctor/d2/patient/P1/session", sessionText("intruder", 2).toUtf8(), true));
    QVERIFY(startSimulator({{"P1", SimScenario::normal}}));

    // The log line proves that the message arrived and was dropped. Without this wait the check
    // for P9 could pass merely because nothing had come yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.lines().contains("mqtt.router: dropped message on doctor/d2/patient/P9/session (not own doctor)"), kArrival);
    QTRY_VERIFY_WITH_TIMEOUT(store->find("P1") && store->find("P1")->session, kArrival);
    QVERIFY(!store->contains("P9"));
    QCOMPARE(store->find("P1")->session->sessionInstanceId, simulator->sessionInstanceId("P1"));
    QCOMPARE(store->patientIds(), QStringList{"P1"});
  }

  void commandsArriveWithTheirKeysAndValues() {
    subscriber->syncWith({"P2"});
    QVERIFY(startSimulator({{"P2", SimScenario::deviceError}}));
    QTRY_VERIFY_WITH_TIMEOUT(store->find("P2") && store->find("P2")->lastEvent &&
                                 std::holds_alternative<ErrorPayload>(*store->find("P2")->lastEvent),
                             kArrival);
    const QString instance = simulator->sessionInstanceId("P2");

    QVERIFY(QCoro::waitFor(commands->sendResume(QStringLiteral("tdcsNotWorking"), "P2", instance)));
    // sendResume finishing does not mean the simulator has the command yet, so its arrival is
    // awaited separately.
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    const SimReceivedCommand resume = simulator->commands().at(0);
    QCOMPARE(resume.topic, QStringLiteral("doctor/d1/patient/P2/command"));
    QCOMPARE(keysOf(resume.message), (QStringList{"protocol", "commandID", "data"}));
    QCOMPARE(textAt(resume.message, "protocol"), QStringLiteral("sessionCommand"));
    // A random UUID in lower case without braces: the third group starts with 4, the fourth with
    // 8, 9, a or b.
    const QRegularExpression v4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QVERIFY2(v4.match(textAt(resume.message, "commandID")).hasMatch(), qPrintable(resume.text));
    const auto& data = resume.message.at("data");
    QCOMPARE(keysOf(data), (QStringList{"action", "doctorId", "sessionInstanceId", "errorCode", "issuedAt"}));
    QCOMPARE(textAt(data, "action"), QStringLiteral("resume"));
    QCOMPARE(textAt(data, "doctorId"), QStringLiteral("d1"));
    QCOMPARE(textAt(data, "sessionInstanceId"), instance);
    QCOMPARE(textAt(data, "errorCode"), QStringLiteral("tdcsNotWorking"));
    // kIssued ends in 123456 microseconds, and all six digits must survive; cutting to
    // milliseconds would leave 123.
    QCOMPARE(textAt(data, "issuedAt"), QStringLiteral("2025-03-04T09:30:00.123456Z"));
    // The simulator answers a resume by clearing its error.
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<ErrorClearedPayload>(*store->find("P2")->lastEvent), kArrival);

    QVERIFY(QCoro::waitFor(commands->sendTerminate("P2", instance)));
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 2, kArrival);
    const SimReceivedCommand terminate = simulator->commands().at(1);
    // Terminate leaves errorCode out altogether instead of sending it as null.
    QCOMPARE(keysOf(terminate.message.at("data")), (QStringList{"action", "doctorId", "sessionInstanceId", "issuedAt"}));
    QCOMPARE(textAt(terminate.message.at("data"), "action"), QStringLiteral("terminate"));
    QVERIFY(textAt(terminate.message, "commandID") != textAt(resume.message, "commandID"));
    QVERIFY2(v4.match(textAt(terminate.message, "commandID")).hasMatch(), qPrintable(terminate.text));
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<SessionCompletedPayload>(*store->find("P2")->lastEvent), kArrival);
    QVERIFY(std::get<SessionCompletedPayload>(*store->find("P2")->lastEvent).incomplete);
  }

  void everyScenarioSpeaksTheWireFormat() {
    LogCapture log("mqtt");
    QStringList ids;
    QList<QPair<QString, SimScenario>> patients;
    for (SimScenario s : allSimScenarios()) {
      ids << QStringLiteral("S-") + simScenarioName(s);
      patients << qMakePair(ids.last(), s);
    }
    subscriber->syncWith(ids);
    // 24 ticks of 50 ms last 1.2 s, which lets the sessions end well within kArrival.
    QVERIFY(startSimulator(patients, 24));
    // The count of 5 below is fixed while the scenarios come from allSimScenarios(), so a new one
    // that ends by itself needs a higher number.
    QSignalSpy finished(simulator.get(), &PatientSimulator::scenarioFinished);
    // All but paused and device error, which wait for the doctor, end by themselves.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 5, kArrival);
    QTRY_VERIFY_WITH_TIMEOUT(store->find("S-completion") && store->find("S-completion")->lastEvent, kArrival);

    QCOMPARE(store->patientIds().size(), ids.size());
    for (const QString& line : log.lines()) QVERIFY2(!line.startsWith("mqtt.router:"), qPrintable(line));
    QVERIFY(!std::get<SessionCompletedPayload>(*store->find("S-completion")->lastEvent).incomplete);
    QTRY_VERIFY_WITH_TIMEOUT(!store->find("S-disconnect")->presence->userOnline, kArrival);
    QCOMPARE(store->find("S-disconnect")->headband->status, QStringLiteral("disconnected"));
    QTRY_VERIFY_WITH_TIMEOUT(store->find("S-paused")->lastEvent, kArrival);
    QCOMPARE(std::get<ErrorPayload>(*store->find("S-paused")->lastEvent).error, QStringLiteral("sessionPaused"));
    // A non-empty text marks the session as paused, in line with the codec, where an empty one
    // means not paused.
    QVERIFY(!store->find("S-paused")->session->sessionPausedAt.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestTelemetryLink)
#include "tst_telemetry_link.moc"
