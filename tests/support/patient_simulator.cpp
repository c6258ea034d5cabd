/*
 * Plays the patient side of live sessions over MQTT: patients run through scripted incidents and
 * publish presence, headband, session and EEG messages, while the doctor's commands are recorded
 * and acted on. Time is counted in ticks, and each tick() steps every patient once through
 * waiting, running or ended. connect() opens the broker link, the add methods register patients
 * and subscribe to their command topics, and start() sets the timer going. _beginScenario() resets
 * the state that _step() then moves on; _resume() and _finish() are reached both from the script
 * and from commands.
 */
#include "support/patient_simulator.h"

#include <QDateTime>
#include <QUuid>
#include <climits>

#include "live/models/telemetry_topics.h"
#include "live/mqtt_client_service.h"

using nlohmann::ordered_json;

namespace {
// One table serves both directions of the name lookup and the demo rotation, so a scenario left
// out of it has no name and is not played by demo patients.
struct ScenarioName {
  SimScenario scenario;
  const char* name;
};
constexpr ScenarioName kScenarioNames[] = {
    {SimScenario::normal, "normal"},
    {SimScenario::paused, "paused"},
    {SimScenario::deviceError, "device-error"},
    {SimScenario::poorImpedance, "poor-impedance"},
    {SimScenario::backgrounded, "backgrounded"},
    {SimScenario::disconnect, "disconnect"},
    {SimScenario::completion, "completion"},
};

// Presence and headband go out every this many ticks, well inside the console's 10-second staleness limit.
constexpr int kStatusEvery = 5;
// Scripted moments, in ticks since the scenario began.
constexpr int kIncidentAt = 3;
// Counted from the incident: the headband drops at tick 3 and the patient goes offline at tick 8.
constexpr int kDisconnectTicks = 5;
// Poor contact counts this from the start of the scenario and clears at tick 15; backgrounding
// counts it from the incident and ends at tick 18.
constexpr int kAwayTicks = 15;
// In demo mode nobody may answer a pause or an error; the patient side then carries on by itself.
constexpr int kSelfResumeTicks = 45;

std::string utf8(const QString& text) { return text.toStdString(); }

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// An empty whole gives 0 instead of a division by zero. Multiplying by 100.0 first keeps the
// division in floating point: 1 of 8 gives 12.5.
double percent(int part, int whole) { return whole <= 0 ? 0.0 : qBound(0.0, 100.0 * part / whole, 100.0); }
}  // namespace

QString simScenarioName(SimScenario scenario) {
  for (const auto& n : kScenarioNames) {
    if (n.scenario == scenario) return QString::fromLatin1(n.name);
  }
  return {};
}

// The match is exact, case included. Unknown names give nullopt, so a caller can tell a typing
// error from the normal scenario.
std::optional<SimScenario> simScenarioFromName(const QString& name) {
  for (const auto& n : kScenarioNames) {
    if (name == QLatin1String(n.name)) return n.scenario;
  }
  return std::nullopt;
}

QList<SimScenario> allSimScenarios() {
  QList<SimScenario> out;
  for (const auto& n : kScenarioNames) out << n.scenario;
  return out;
}

// tick changes meaning with the stage: ticks waited, ticks since the scenario began, or ticks
// since it ended. elapsed is progress through the session and stands still while halted() is true;
// interrupted counts those ticks instead.
struct PatientSimulator::Patient {
  enum class Stage { waiting, running, ended };

  QString id;
  QList<SimScenario> scenarios;
  qsizetype nextScenario = 0;
  bool loop = false;
  SimSessionPlan plan;

  SimScenario scenario = SimScenario::normal;
  Stage stage = Stage::waiting;
  int tick = 0;
  // Counts down after _finish(), and only for looping patients.
  int restTicks = 0;

  // Once false, it silences the presence repeats of an ended patient until the next scenario
  // begins.
  bool online = true;
  QString sessionInstanceId;
  QString startedAt;
  int sessionNumber = 0;
  int elapsed = 0;
  int interrupted = 0;
  // Carried from one session to the next; _beginScenario() leaves it alone.
  int battery = 96;
  // Empty means not paused; otherwise the time at which the pause began.
  QString pausedAt;
  std::optional<QString> activeError;
  bool headbandConnected = true;
  bool foreground = true;
  bool goodContact = true;

  // The fraction of the session given to each part: EEG, stimulation, EEG.
  int preEegEnd(int total) const { return total / 4; }
  // Stimulation takes the rounding remainder: a total of 10 splits into 2, 6 and 2.
  int tdcsEnd(int total) const { return total - total / 4; }
  // A lost headband is not among the reasons, so progress goes on in the few ticks between the
  // loss and going offline.
  bool halted() const { return !pausedAt.isEmpty() || activeError.has_value() || !foreground || !goodContact; }
};

PatientSimulator::PatientSimulator(QString doctorId, QObject* parent)
    : QObject(parent), _doctorId(std::move(doctorId)), _client(std::make_unique<MqttClientService>()) {
  // Lets the command type travel through queued signal connections and QVariant.
  qRegisterMetaType<SimReceivedCommand>();
  _timer.setInterval(kTick);
  QObject::connect(&_timer, &QTimer::timeout, this, &PatientSimulator::tick);
  QObject::connect(_client.get(), &MqttClientService::messageReceived, this, &PatientSimulator::_onMessage);
}

// Defined here because destroying _client needs the full MqttClientService type, which this file
// includes.
PatientSimulator::~PatientSimulator() = default;

// The config is taken by value so that it lives in the coroutine's own frame across the co_await.
// A failed connection comes back as false, not as an exception.
QCoro::Task<bool> PatientSimulator::connect(MqttBrokerConfig config) {
  if (config.clientId.isEmpty()) {
    // An MQTT broker closes the older of two connections with the same client id, so each
    // simulator without a given id draws a random one.
    config.clientId = QStringLiteral("patient-simulator-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  }
  try {
    co_await _client->connect(config);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

bool PatientSimulator::isConnected() const { return _client->status() == MqttBrokerStatus::connected; }

// Changes the pace only: incidents, rests and session length are all counted in ticks.
void PatientSimulator::setTickInterval(std::chrono::milliseconds interval) { _timer.setInterval(interval); }

// The plan is set after registration, in time for the first step. For an id already present, the
// patient keeps its state and scenario but takes the new plan; a refused id is ignored.
void PatientSimulator::addPatient(const QString& patientId, SimScenario scenario, const SimSessionPlan& plan) {
  _addPatient(patientId, {scenario}, false);
  if (const auto p = _patients.value(patientId)) p->plan = plan;
}

void PatientSimulator::addDemoPatients(const QStringList& patientIds) {
  const QList<SimScenario> all = allSimScenarios();
  for (qsizetype i = 0; i < patientIds.size(); ++i) {
    QList<SimScenario> turn;
    // Each patient starts one scenario further on: the third begins with device-error and gets
    // round to normal as its sixth, so neighbours show different incidents at the same time.
    for (qsizetype k = 0; k < all.size(); ++k) turn << all[(i + k) % all.size()];
    _addPatient(patientIds[i], turn, true);
  }
}

void PatientSimulator::_addPatient(const QString& patientId, QList<SimScenario> scenarios, bool loop) {
  // The id becomes part of topic names, hence the check. A second entry in _order would step the
  // same patient twice per tick.
  if (!TelemetryTopics::isSafeId(patientId) || _patients.contains(patientId)) return;
  auto p = std::make_shared<Patient>();
  p->id = patientId;
  p->scenarios = std::move(scenarios);
  p->loop = loop;
  _patients.insert(patientId, p);
  _order << patientId;
  _client->subscribe(TelemetryTopics::commandTopic(_doctorId, patientId));
}

void PatientSimulator::start() {
  // The first messages go out at once instead of one interval later.
  tick();
  _timer.start();
}

void PatientSimulator::stop() { _timer.stop(); }

void PatientSimulator::tick() {
  for (const QString& id : std::as_const(_order)) {
    if (auto p = _patients.value(id)) _step(*p);
  }
}

// Works from any stage, without waiting for a rest to end. A session still running is dropped with
// no completion message.
void PatientSimulator::beginNextSession(const QString& patientId) {
  if (const auto p = _patients.value(patientId)) _beginScenario(*p);
}

void PatientSimulator::clearIncident(const QString& patientId) {
  if (const auto p = _patients.value(patientId)) _resume(*p);
}

void PatientSimulator::_beginScenario(Patient& p) {
  // The index wraps round, so a patient with one scenario repeats it. qMax() avoids a modulo by
  // zero on an empty list, where value() then falls back to normal.
  p.scenario = p.scenarios.value(p.nextScenario % qMax<qsizetype>(1, p.scenarios.size()), SimScenario::normal);
  ++p.nextScenario;
  p.stage = Patient::Stage::running;
  p.tick = 0;
  p.online = true;
  // Shared by all patients: the third session begun overall, if it is p1's, becomes "sim-p1-3". A
  // planned id is used again for each of that patient's sessions.
  ++_sessionCounter;
  p.sessionInstanceId = p.plan.sessionInstanceId.isEmpty() ? QStringLiteral("sim-%1-%2").arg(p.id).arg(_sessionCounter)
                                                           : p.plan.sessionInstanceId;
  p.startedAt = nowIso();
  p.sessionNumber = p.plan.sessionNumber > 0 ? p.plan.sessionNumber : p.sessionNumber + 1;
  p.elapsed = 0;
  p.interrupted = 0;
  p.pausedAt.clear();
  p.activeError.reset();
  p.headbandConnected = true;
  p.foreground = true;
  // Contact is bad from the first tick, while the other incidents come later in the script.
  p.goodContact = p.scenario != SimScenario::poorImpedance;
  // Has to follow the reset of elapsed above. The session starts just inside the stimulation part,
  // since the scripted error is about the stimulator.
  if (p.scenario == SimScenario::deviceError) p.elapsed = p.preEegEnd(_sessionTicks) + 1;
  // Five ticks are left, so the fifth step reaches the end and reports completion.
  if (p.scenario == SimScenario::completion) p.elapsed = _sessionTicks - 5;
  publishPresence(p.id, true);
  publishHeadband(p.id, QStringLiteral("connected"), p.battery);
}

void PatientSimulator::_step(Patient& p) {
  if (p.stage == Patient::Stage::waiting) {
    // With startAfterTicks at 7, seven steps wait, presence goes out on the first and sixth, and
    // the eighth begins the session and runs its first tick as well.
    if (p.tick < p.plan.startAfterTicks) {
      if (p.tick++ % kStatusEvery == 0) publishPresence(p.id, true);
      return;
    }
    _beginScenario(p);
  } else if (p.stage == Patient::Stage::ended) {
    ++p.tick;
    // The short circuit matters: patients that don't loop never count down, and stay ended with
    // their presence repeated until beginNextSession().
    if (p.loop && --p.restTicks <= 0) {
      _beginScenario(p);
    } else {
      if (p.online && p.tick % kStatusEvery == 0) publishPresence(p.id, true);
      return;
    }
  }

  // raw runs on and times the regular messages, while t wraps and times the incidents. With
  // repeatIncidentEvery at 60, raw 63 gives t 3 and the incident happens again; without a repeat
  // the two are equal.
  const int raw = p.tick++;
  const int t = raw % (p.plan.repeatIncidentEvery > 0 ? p.plan.repeatIncidentEvery : INT_MAX);
  switch (p.scenario) {
    case SimScenario::paused:
      if (t == kIncidentAt) {
        // Set before publishSession() further down, so the session message of this same tick
        // already shows the pause.
        p.pausedAt = nowIso();
        publishError(p.id, QStringLiteral("sessionPaused"), QStringLiteral("Session Paused"),
                     QStringLiteral("The patient paused the session."));
      }
      break;
    case SimScenario::deviceError:
      if (t == kIncidentAt) {
        // Error and pause are both set: the error brings the reported current to "0", and
        // _resume() names it, not the pause, when it clears.
        p.activeError = QStringLiteral("tdcsNotWorking");
        p.pausedAt = nowIso();
        publishHeadband(p.id, QStringLiteral("connected"), p.battery, {*p.activeError});
        publishError(p.id, *p.activeError, QStringLiteral("tDCS Not Working"),
                     QStringLiteral("The stimulator stopped delivering current. Check the electrodes, then resume."));
      }
      break;
    case SimScenario::poorImpedance:
      if (t == kAwayTicks) p.goodContact = true;
      break;
    case SimScenario::backgrounded:
      if (t == kIncidentAt) p.foreground = false;
      if (t == kIncidentAt + kAwayTicks) p.foreground = true;
      break;
    case SimScenario::disconnect:
      if (t == kIncidentAt) {
        p.headbandConnected = false;
        publishHeadband(p.id, QStringLiteral("disconnected"), p.battery);
      }
      // Returns before the session message, and no completion is sent: from the doctor's side the
      // session just breaks off.
      if (t == kIncidentAt + kDisconnectTicks) {
        publishPresence(p.id, false, QStringLiteral("disconnected"));
        p.online = false;
        _finish(p);
        return;
      }
      break;
    case SimScenario::normal:
    case SimScenario::completion:
      break;
  }

  // That is t 48, so a repeat of 48 ticks or fewer never gets here. If a command has already
  // cleared the incident, _resume() publishes nothing.
  if ((p.loop || p.plan.clearsByItself) && t == kIncidentAt + kSelfResumeTicks) _resume(p);

  // Tick 0 is left out because _beginScenario() has just sent both messages.
  if (raw > 0 && raw % kStatusEvery == 0) {
    publishPresence(p.id, true);
    publishHeadband(p.id, p.headbandConnected ? QStringLiteral("connected") : QStringLiteral("disconnected"),
                    p.battery, p.activeError ? QStringList{*p.activeError} : QStringList{});
  }
  // Sent before elapsed moves on, so the first message shows the starting point and the last one
  // total - 1; the completion event stands for the end.
  publishSession(p.id);
  const bool inEeg = p.elapsed < p.preEegEnd(_sessionTicks) || p.elapsed >= p.tdcsEnd(_sessionTicks);
  // Every second tick with good contact, but every tick while it is poor. Nothing is sent during
  // stimulation.
  if (inEeg && (raw % 2 == 0 || !p.goodContact)) publishEeg(p.id);

  if (p.halted()) {
    ++p.interrupted;
  } else if (++p.elapsed >= _sessionTicks) {
    publishCompleted(p.id, p.sessionInstanceId, false);
    _finish(p);
    return;
  }
  // One point per 60 ticks, first at raw 59, and it stops at 20.
  if (raw % 60 == 59 && p.battery > 20) --p.battery;
}

void PatientSimulator::_resume(Patient& p) {
  // The message has to go out before the reset below, which wipes the kind it names. Returning
  // from the background or regaining contact sends no event, as neither was announced by one.
  if (p.activeError || !p.pausedAt.isEmpty()) {
    publishErrorCleared(p.id, p.activeError.value_or(QStringLiteral("sessionPaused")));
  }
  p.activeError.reset();
  p.pausedAt.clear();
  p.foreground = true;
  p.goodContact = true;
}

// The state is complete before the signal, and _step() returns straight after calling this, so a
// slot may begin the next session at once without having it altered.
void PatientSimulator::_finish(Patient& p) {
  p.stage = Patient::Stage::ended;
  p.tick = 0;
  p.restTicks = kDemoPauseTicks;
  emit scenarioFinished(p.id, p.scenario);
}

void PatientSimulator::_onMessage(const QString& topic, const QByteArray& payload) {
  const QString text = QString::fromUtf8(payload);
  const QString prefix = QStringLiteral("doctor/") + _doctorId + QStringLiteral("/patient/");
  const QString suffix = QStringLiteral("/command");
  if (!topic.startsWith(prefix) || !topic.endsWith(suffix)) return;
  // Markers are kept apart: they are not parsed, not listed as commands and not signalled.
  if (text.startsWith(kMarkerPrefix)) {
    _markers << text;
    return;
  }
  SimReceivedCommand command;
  command.topic = topic;
  // What lies between prefix and suffix is the id: "doctor/d1/patient/p1/command" gives "p1".
  command.patientId = topic.mid(prefix.size()).chopped(suffix.size());
  command.text = text;
  // Parsing without exceptions marks bad input as discarded; it is then stored as null, while text
  // keeps what was received.
  command.message = ordered_json::parse(text.toStdString(), nullptr, false);
  if (command.message.is_discarded()) command.message = nullptr;
  _commands << command;

  const auto p = _patients.value(command.patientId);
  // Only a running patient acts on commands. Others are still recorded and signalled, so a test
  // can see them.
  if (p && p->stage == Patient::Stage::running && command.message.is_object()) {
    const auto data = command.message.find("data");
    const bool hasAction = data != command.message.end() && data->is_object() && data->contains("action") &&
                           data->at("action").is_string();
    const std::string action = hasAction ? data->at("action").get<std::string>() : std::string();
    if (action == "resume") {
      _resume(*p);
    } else if (action == "terminate") {
      // Marked incomplete, unlike a session that runs to its end, and sent while the session id is
      // still that of the ended session.
      publishCompleted(p->id, p->sessionInstanceId, true, QStringLiteral("terminated by the doctor"));
      _finish(*p);
    }
  }
  // Last, so that listeners find a resume or terminate already carried out.
  emit commandReceived(command);
}

// Wraps data in the common envelope with a fresh commandID each time. ordered_json keeps the keys
// in the order they are set.
bool PatientSimulator::_publish(const QString& patientId, const QString& level, const ordered_json& data,
                                const char* protocol) {
  ordered_json message;
  message["protocol"] = protocol;
  message["commandID"] = utf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
  message["data"] = data;
  return publishRaw(patientId, level, QString::fromStdString(message.dump()));
}

// Sends the text as it is, with no envelope and no JSON check, so a test can also send malformed
// messages.
bool PatientSimulator::publishRaw(const QString& patientId, const QString& level, const QString& text) {
  return publishOnTopic(TelemetryTopics::patientTopic(_doctorId, patientId, level), text);
}

bool PatientSimulator::publishOnTopic(const QString& topic, const QString& text) {
  return _client->publishMessage(text, topic);
}

bool PatientSimulator::publishPresence(const QString& patientId, bool online, const std::optional<QString>& reason) {
  ordered_json data;
  data["userOnline"] = online;
  // Without a reason the key is left out, not sent as null.
  if (reason) data["reason"] = utf8(*reason);
  return _publish(patientId, QStringLiteral("presence"), data, "userOnline");
}

bool PatientSimulator::publishHeadband(const QString& patientId, const QString& status, int battery,
                                       const QStringList& deviceErrors) {
  ordered_json data;
  data["status"] = utf8(status);
  data["battery"] = battery;
  data["isCharging"] = false;
  data["deviceErrors"] = ordered_json::array();
  for (const QString& e : deviceErrors) data["deviceErrors"].push_back(utf8(e));
  data["device_serial_number"] = utf8(QStringLiteral("HB-") + patientId);
  return _publish(patientId, QStringLiteral("headband"), data, "headbandStatus");
}

bool PatientSimulator::publishError(const QString& patientId, const QString& kind, const QString& title,
                                    const QString& message) {
  ordered_json data;
  data["error"] = utf8(kind);
  data["title"] = utf8(title);
  data["message"] = utf8(message);
  return _publish(patientId, QStringLiteral("event"), data, "error");
}

// kind has to be the one given to publishError(), since it is all that ties the two events
// together.
bool PatientSimulator::publishErrorCleared(const QString& patientId, const QString& kind) {
  ordered_json data;
  data["error"] = utf8(kind);
  return _publish(patientId, QStringLiteral("event"), data, "errorCleared");
}

bool PatientSimulator::publishCompleted(const QString& patientId, const QString& sessionInstanceId, bool incomplete,
                                        const std::optional<QString>& reason) {
  ordered_json data;
  data["session_instanceId"] = utf8(sessionInstanceId);
  data["incomplete"] = incomplete;
  if (reason) data["reason"] = utf8(*reason);
  return _publish(patientId, QStringLiteral("event"), data, "sessionCompleted");
}

bool PatientSimulator::publishSession(const QString& patientId) {
  // An id that was never added returns false and publishes nothing.
  const auto p = _patients.value(patientId);
  if (!p) return false;
  return _publish(patientId, QStringLiteral("session"), _sessionData(*p), "patientSession");
}

bool PatientSimulator::publishEeg(const QString& patientId) {
  const auto p = _patients.value(patientId);
  if (!p) return false;
  return _publish(patientId, QStringLiteral("eeg"), _eegData(*p), "eegImpedance");
}

QString PatientSimulator::sessionInstanceId(const QString& patientId) const {
  const auto p = _patients.value(patientId);
  return p ? p->sessionInstanceId : QString();
}

// Reports the three parts from elapsed alone. With a total of 40 they end at 10, 30 and 40, so
// elapsed 15 gives mode tdcs, overall progress 37.5, the first EEG completed, stimulation at 5 of
// 20 or 0.25, and the last EEG pending.
ordered_json PatientSimulator::_sessionData(const Patient& p) const {
  const int total = _sessionTicks;
  const int preEnd = p.preEegEnd(total);
  const int tdcsEnd = p.tdcsEnd(total);
  const bool inPre = p.elapsed < preEnd;
  const bool inTdcs = !inPre && p.elapsed < tdcsEnd;
  const auto status = [](int done, int whole) {
    return done <= 0 ? "pending" : done >= whole ? "completed" : "in_progress";
  };
  const int preDone = qMin(p.elapsed, preEnd);
  // qBound() keeps a part at 0 before it begins and at its full length once it is over.
  const int tdcsDone = qBound(0, p.elapsed - preEnd, tdcsEnd - preEnd);
  const int postDone = qBound(0, p.elapsed - tdcsEnd, total - tdcsEnd);
  const char* connection = p.headbandConnected ? "connected" : "disconnected";

  ordered_json d;
  d["connection_status"] = connection;
  d["mode"] = inPre ? "preEeg" : inTdcs ? "tdcs" : "postEEG";
  d["started_at"] = utf8(p.startedAt);
  // The app counts wall-clock time since the start; paused seconds are reported beside it.
  d["time_elapsed"] = p.elapsed + p.interrupted;
  d["interrupted_seconds"] = p.interrupted;
  d["battery"] = p.battery;
  d["progress"] = percent(p.elapsed, total);
  d["lastOnline"] = utf8(nowIso());
  d["patientStartedSession"] = true;
  d["session_paused_at"] = utf8(p.pausedAt);
  d["session_number"] = p.sessionNumber;
  d["session_instanceId"] = utf8(p.sessionInstanceId);
  d["total_sessions"] = p.plan.totalSessions;
  d["current_task"] = inPre ? "pre_eeg" : inTdcs ? "tdcs" : "post_eeg";
  // Sent as text. A device error drops it to "0" in the middle of stimulation, while a plain pause
  // leaves it at "1.5".
  d["current_intensity"] = inTdcs && !p.activeError ? "1.5" : "0";
  d["current_device_mode"] = inTdcs ? "stimulation" : "recording";
  d["device_serial_number"] = utf8(QStringLiteral("HB-") + p.id);
  d["eeg_required"] = true;
  // Phase progress is the fraction of the phase done, 0 to 1.
  d["pre-eeg_progress"] = percent(preDone, preEnd) / 100.0;
  d["post-eeg_progress"] = percent(postDone, total - tdcsEnd) / 100.0;
  d["tdcs_progress"] = percent(tdcsDone, tdcsEnd - preEnd) / 100.0;
  d["pre-eeg_uploaded"] = preDone >= preEnd;
  d["post-eeg_uploaded"] = false;
  d["tdcs_uploaded"] = tdcsDone >= tdcsEnd - preEnd;
  d["pre-eeg_status"] = status(preDone, preEnd);
  d["post-eeg_status"] = status(postDone, total - tdcsEnd);
  d["tdcs_status"] = status(tdcsDone, tdcsEnd - preEnd);
  // Ticks are taken as seconds and rounded up to whole minutes: 90 gives 2.
  d["session_duration"] = (total + 59) / 60;
  d["tdcs_duration"] = (tdcsEnd - preEnd + 59) / 60;
  // Left out while the app is in the background.
  if (p.foreground) d["activeSurface"] = inTdcs ? "unityGame" : "sessionScreen";
  d["isForegrounded"] = p.foreground;
  return d;
}

// Contact switches all four electrodes together. The poor readings differ on purpose in quality as
// well as value, so one message carries marginal, poor and critical at once.
ordered_json PatientSimulator::_eegData(const Patient& p) const {
  struct Electrode {
    const char* name;
    double goodKOhm;
    double poorKOhm;
    const char* poorQuality;
  };
  static constexpr Electrode kElectrodes[] = {
      {"F7", 4.2, 48.5, "poor"},
      {"AF7", 5.1, 130.0, "critical"},
      {"AF8", 3.8, 22.0, "marginal"},
      {"F8", 4.6, 61.0, "poor"},
  };
  ordered_json impedance = ordered_json::object();
  for (const Electrode& e : kElectrodes) {
    ordered_json one;
    one["kohm"] = p.goodContact ? e.goodKOhm : e.poorKOhm;
    one["quality"] = p.goodContact ? "good" : e.poorQuality;
    impedance[e.name] = std::move(one);
  }
  ordered_json d;
  d["impedance"] = std::move(impedance);
  d["sessionInstanceId"] = utf8(p.sessionInstanceId);
  return d;
}
