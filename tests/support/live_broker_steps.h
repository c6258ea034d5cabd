#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <optional>

#include "app/live_wiring.h"
#include "live/mqtt_client_service.h"
#include "live/models/telemetry_topics.h"
#include "live/mqtt_message_router.h"
#include "live/session_command_service.h"
#include "support/live_monitoring_fixture.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"

// The live monitoring fixture over a real broker, wired by start-up's own
// wiring (message router and command service on its broker client), with the
// patient simulator on the other side, and the steps that wait for what the
// simulated patient sends to reach the console.
class LiveBrokerSteps {
 protected:
  static constexpr int kArrival = 10000;

  // The broker, and the console up to its connection; false when the broker
  // does not come up (broker->failure() says why) or the wiring did not take the fixture's parts.
  bool startConsoleSide() {
    broker = std::make_unique<MqttBrokerFixture>();
    if (!broker->start()) return false;
    live = std::make_unique<LiveMonitoring>(true);
    // Start-up's own wiring, around the fixture's store, broker client, home controller and adapter.
    const LiveWiring::Parts wired = LiveWiring::install([] { return PatientHub::kDoctorId; });
    return wired.store == live->store && wired.mqtt == live->hub->mqtt && wired.adapter == live->adapter;
  }

  // The console is not listening, as before sign-in or while it is closed:
  // what the patients send meanwhile never reaches it. Before anything was heard.
  bool consoleNotListening() {
    QCoro::waitFor(live->hub->mqtt->tearDownForLogout());
    return live->hub->mqtt->status() == MqttBrokerStatus::disconnected && live->hub->mqtt->topics().isEmpty();
  }

  // Signed in again: connected, the list loaded (which subscribes its patients) and the cards rebuilt.
  bool signIn() {
    if (!connectConsole()) return false;
    finish(live->home->getPatients());
    return true;
  }

  // Connects the console to the broker and starts its staleness passes.
  bool connectConsole() {
    if (!QCoro::waitFor(_connectCatching(*live->hub->mqtt, broker->config(QStringLiteral("console"))))) return false;
    live->adapter->start();
    return true;
  }

  bool startSimulator(const QString& patientId, SimScenario scenario, const SimSessionPlan& plan = {}) {
    simulator = std::make_unique<PatientSimulator>(PatientHub::kDoctorId);
    simulator->addPatient(patientId, scenario, plan);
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
    const qint64 seen =
        before && before->session ? before->session->timeElapsed + before->session->interruptedSeconds : -1;
    simulator->tick();
    return QTest::qWaitFor(
        [&] {
          const PatientLiveState* state = live->store->find(patientId);
          return state && state->session && state->session->timeElapsed + state->session->interruptedSeconds > seen;
        },
        kArrival);
  }

  // Everything the console has sent this patient so far has reached the
  // simulator: the console then publishes a marker of its own on the patient's
  // command topic (again, until the simulator's subscription hears one), and
  // one client's messages arrive in order. The commands heard by then.
  std::optional<QList<SimReceivedCommand>> commandsSoFar(const QString& patientId) {
    const QString marker = QString(PatientSimulator::kMarkerPrefix) + QString::number(++_markersSent);
    const QString topic = TelemetryTopics::commandTopic(PatientHub::kDoctorId, patientId);
    QElapsedTimer sinceSent;
    const bool arrived = QTest::qWaitFor(
        [&] {
          if (simulator->markers().contains(marker)) return true;
          if (!sinceSent.isValid() || sinceSent.elapsed() > 200) {
            live->hub->mqtt->publishMessage(marker, topic);
            sinceSent.start();
          }
          return false;
        },
        kArrival);
    if (!arrived) return std::nullopt;
    QList<SimReceivedCommand> toPatient;
    for (const SimReceivedCommand& command : simulator->commands()) {
      if (command.patientId == patientId) toPatient << command;
    }
    return toPatient;
  }

  std::unique_ptr<MqttBrokerFixture> broker;
  std::unique_ptr<LiveMonitoring> live;
  std::unique_ptr<PatientSimulator> simulator;

 private:
  int _markersSent = 0;

  static QCoro::Task<bool> _connectCatching(MqttClientService& client, MqttBrokerConfig config) {
    try {
      co_await client.connect(config);
      co_return true;
    } catch (const std::exception&) {
      co_return false;
    }
  }
};

inline QString textAt(const nlohmann::ordered_json& object, const char* key) {
  return QString::fromStdString(object.at(key).get<std::string>());
}
