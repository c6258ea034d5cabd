#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "live/mqtt_broker_config.h"

class MqttClientService;

// What one simulated patient goes through.
enum class SimScenario {
  normal,         // pre-EEG, stimulation, post-EEG at one message a second, then completed
  paused,         // the patient pauses; a resume command continues, terminate ends it
  deviceError,    // the stimulator fails; waits for resume or terminate
  poorImpedance,  // pre-EEG with poor electrode contact, which improves later
  backgrounded,   // the patient app leaves the foreground during the EEG, then comes back
  disconnect,     // the headband drops, then the app goes offline and falls silent
  completion,     // joins a session near its end and completes it
};

// "normal", "paused", "device-error", "poor-impedance", "backgrounded",
// "disconnect", "completion".
QString simScenarioName(SimScenario scenario);
std::optional<SimScenario> simScenarioFromName(const QString& name);
QList<SimScenario> allSimScenarios();

// How one patient's session matches the records the backend keeps of it.
struct SimSessionPlan {
  QString sessionInstanceId;  // empty: a made-up id per session
  int sessionNumber = 0;      // 0: counted up from 1
  int totalSessions = 20;
  // An error or pause ends by itself a while later, as when the patient fixes it at home.
  bool clearsByItself = false;
  // Ticks the patient waits, online, before the session starts.
  int startAfterTicks = 0;
  // The scenario's incident comes back this many ticks later, again and again (0: once).
  int repeatIncidentEvery = 0;
};

// A command the console sent to one of the simulated patients.
struct SimReceivedCommand {
  QString topic;
  QString patientId;
  QString text;
  // The text parsed with its key order kept; null when it was not JSON.
  nlohmann::ordered_json message;
};

// Plays the patient side of the telemetry link for tests and the local
// stack: publishes presence, headband, session, eeg and event messages on
// "doctor/<doctor>/patient/<patient>/<stream>" and records the commands that
// arrive on each patient's "command" topic. A resume command clears the
// patient's error and carries on; terminate ends the session as incomplete.
class PatientSimulator final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kTick{1000};
  // Messages a scripted session lasts; elapsed time counts one second per tick.
  static constexpr int kSessionTicks = 120;
  // Ticks between two scenarios of one patient in demo mode.
  static constexpr int kDemoPauseTicks = 8;

  explicit PatientSimulator(QString doctorId, QObject* parent = nullptr);
  ~PatientSimulator() override;

  // Subscribes the command topics of the patients added so far (and later
  // ones as they are added). False when the first attempt failed; the client
  // keeps retrying with its back-off after a network failure.
  QCoro::Task<bool> connect(MqttBrokerConfig config);
  MqttClientService& client() { return *_client; }
  bool isConnected() const;

  void setTickInterval(std::chrono::milliseconds interval);
  void setSessionTicks(int ticks) { _sessionTicks = qMax(6, ticks); }

  // A patient that runs one scenario once it starts, then stays online.
  void addPatient(const QString& patientId, SimScenario scenario, const SimSessionPlan& plan = {});
  // Patients that run every scenario in turn, each starting at another one, for ever.
  void addDemoPatients(const QStringList& patientIds);
  QStringList patientIds() const { return _order; }

  // Starts the 1-message-a-second script of every patient.
  void start();
  void stop();
  // One step of every patient's script, for tests that drive it by hand.
  void tick();
  // The patient, its app still open after a session ended, starts its next
  // session (the same scenario, a new session instance) at once.
  void beginNextSession(const QString& patientId);
  // The patient's side ends its error or pause by itself, as a device that
  // recovers does, without a command from the console.
  void clearIncident(const QString& patientId);

  // Single messages, for tests. Each returns publishMessage's answer.
  bool publishPresence(const QString& patientId, bool online, const std::optional<QString>& reason = {});
  bool publishHeadband(const QString& patientId, const QString& status, int battery,
                       const QStringList& deviceErrors = {});
  bool publishError(const QString& patientId, const QString& kind, const QString& title, const QString& message);
  bool publishErrorCleared(const QString& patientId, const QString& kind);
  bool publishCompleted(const QString& patientId, const QString& sessionInstanceId, bool incomplete,
                        const std::optional<QString>& reason = {});
  // A session message in the patient's current state of its script.
  bool publishSession(const QString& patientId);
  bool publishEeg(const QString& patientId);
  // Any text on "doctor/<doctor>/patient/<patient>/<level>".
  bool publishRaw(const QString& patientId, const QString& level, const QString& text);
  // Any text on any topic, for another doctor's topics.
  bool publishOnTopic(const QString& topic, const QString& text);

  // The session instance id the patient is running now (empty before its first session).
  QString sessionInstanceId(const QString& patientId) const;
  const QList<SimReceivedCommand>& commands() const { return _commands; }
  // A text on a command topic that starts with this is a test's marker, not a
  // command: it is kept apart in markers() and the patient ignores it.
  static constexpr QLatin1StringView kMarkerPrefix{"marker:"};
  const QStringList& markers() const { return _markers; }

 signals:
  void commandReceived(const SimReceivedCommand& command);
  // A patient's scenario has ended (completed, terminated or gone offline).
  void scenarioFinished(const QString& patientId, SimScenario scenario);

 private:
  struct Patient;

  void _addPatient(const QString& patientId, QList<SimScenario> scenarios, bool loop);
  void _beginScenario(Patient& p);
  void _step(Patient& p);
  // Clears a pause or an error and carries on.
  void _resume(Patient& p);
  void _finish(Patient& p);
  void _onMessage(const QString& topic, const QByteArray& payload);
  bool _publish(const QString& patientId, const QString& level, const nlohmann::ordered_json& data,
                const char* protocol);
  nlohmann::ordered_json _sessionData(const Patient& p) const;
  nlohmann::ordered_json _eegData(const Patient& p) const;

  QString _doctorId;
  std::unique_ptr<MqttClientService> _client;
  QTimer _timer;
  int _sessionTicks = kSessionTicks;
  QStringList _order;
  QHash<QString, std::shared_ptr<Patient>> _patients;
  QList<SimReceivedCommand> _commands;
  QStringList _markers;
  int _sessionCounter = 0;
};

Q_DECLARE_METATYPE(SimReceivedCommand)
