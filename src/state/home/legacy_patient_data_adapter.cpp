#include "state/home/legacy_patient_data_adapter.h"

#include <algorithm>
#include <exception>
#include <type_traits>
#include <variant>

#include "core/utils/enums.h"
#include "core/utils/error_handling.h"
#include "core/utils/json_reader.h"
#include "core/utils/registry.h"
#include "core/utils/wire_time.h"
#include "data/models/simple_patient_model.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_subscriber.h"
#include "state/alarm/error_sound_service.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
#include "state/session_completion_service.h"

namespace {

const QString kOfflineTitle = QStringLiteral("Patient App Offline");
const QString kOfflineMessage =
    QStringLiteral("No telemetry received for over 10 seconds. The patient app may be frozen or unreachable.");

bool brokerLinkUp() {
  auto* mqtt = Registry::instance().find<MqttClientService>();
  return mqtt != nullptr && mqtt->isLinkHealthy();
}

int brokerHealthyEpoch() {
  auto* mqtt = Registry::instance().find<MqttClientService>();
  return mqtt != nullptr ? mqtt->healthyEpoch() : 0;
}

quint64 brokerHeardCount() {
  auto* mqtt = Registry::instance().find<MqttClientService>();
  return mqtt != nullptr ? mqtt->heardCount() : 0;
}

// What the card shows for an error known only from the headband's list of
// active errors (the event that raised it went out before the console listened).
const QString kHeadbandErrorMessage = QStringLiteral("The headband reports this error as still active.");

std::optional<QString> headbandErrorTitle(EnumErrorProtocol kind) {
  switch (kind) {
    case EnumErrorProtocol::invalidError: return QStringLiteral("Device Error");
    case EnumErrorProtocol::timeout: return QStringLiteral("Device Timeout");
    case EnumErrorProtocol::eegNotWorking: return QStringLiteral("EEG Not Working");
    case EnumErrorProtocol::eegHardwareSysFault: return QStringLiteral("EEG Hardware Fault");
    case EnumErrorProtocol::tdcsNotWorking: return QStringLiteral("tDCS Not Working");
    case EnumErrorProtocol::tdcsOverCurrentTriggered: return QStringLiteral("tDCS Over-Current");
    case EnumErrorProtocol::tdcsOverCurrentSoftTriggered: return QStringLiteral("tDCS Over-Current (Soft Limit)");
    case EnumErrorProtocol::tdcsElectrodeOpen: return QStringLiteral("tDCS Electrode Open");
    case EnumErrorProtocol::fuelGaugeNotWorking: return QStringLiteral("Battery Gauge Not Working");
    case EnumErrorProtocol::protocolRunningWhileCharging: return QStringLiteral("Protocol Running While Charging");
    case EnumErrorProtocol::accelerometerNotWorking: return QStringLiteral("Accelerometer Not Working");
    case EnumErrorProtocol::headbandDisconnected: return QStringLiteral("Headband Disconnected");
    case EnumErrorProtocol::lowBattery: return QStringLiteral("Low Battery");
    case EnumErrorProtocol::batteryCriticalLow: return QStringLiteral("Battery Critically Low");
    case EnumErrorProtocol::tdcsEnded: return QStringLiteral("tDCS Ended");
    case EnumErrorProtocol::callAssistant: return QStringLiteral("Patient Asks for Assistance");
    // No error, or a state the console works out itself from the session.
    default: return std::nullopt;
  }
}

bool subscribedTo(const QString& patientId) {
  auto* subscriber = Registry::instance().find<PatientTelemetrySubscriber>();
  return subscriber != nullptr && subscriber->isSubscribed(patientId);
}

}  // namespace

bool isPatientActivelyInApp(const std::optional<QString>& activeSurface, const std::optional<QString>& currentTask,
                            bool isForegrounded) {
  if (isForegrounded) return true;
  if (activeSurface) return *activeSurface == QStringLiteral("unityGame");
  if (!currentTask) return false;
  return *currentTask != QStringLiteral("pre_eeg") && *currentTask != QStringLiteral("post_eeg");
}

LegacyPatientDataAdapter::LegacyPatientDataAdapter(HomeController& home, PatientTelemetryStore& store, QObject* parent)
    : QObject(parent),
      _home(&home),
      _store(store),
      // Only compared, never shown: UTC spares the time-zone look-up of each message.
      _clock([] { return QDateTime::currentDateTimeUtc(); }),
      _link{brokerLinkUp, subscribedTo, brokerHealthyEpoch, brokerHeardCount} {
  // In the turn that ran the burst, so a device error shows as soon as it did per message.
  connect(&_store, &PatientTelemetryStore::deliveriesDone, this, &LegacyPatientDataAdapter::_flushUpdate);
}

LegacyPatientDataAdapter::~LegacyPatientDataAdapter() = default;

void LegacyPatientDataAdapter::setClock(Clock clock) { _clock = std::move(clock); }

void LegacyPatientDataAdapter::setLinkWatch(LinkWatch watch) { _link = std::move(watch); }

void LegacyPatientDataAdapter::setIntervals(std::chrono::milliseconds resync, std::chrono::milliseconds staleness) {
  _resyncInterval = resync;
  _stalenessInterval = staleness;
  if (_started) {
    _resyncTimer.start(_resyncInterval);
    _stalenessTimer.start(_stalenessInterval);
  }
}

void LegacyPatientDataAdapter::start() {
  if (_started) return;
  _started = true;
  _resync();
  // A patient heard for the first time is followed at once, not at the next
  // resync: its first message is delivered like every later one, so its card
  // is asked for as soon as it is heard.
  connect(&_store, &PatientTelemetryStore::statesChanged, this, [this](const QString& patientId) {
    if (!_subscriptions.contains(patientId)) _follow(patientId);
  });
  connect(&_resyncTimer, &QTimer::timeout, this, &LegacyPatientDataAdapter::_resync);
  connect(&_stalenessTimer, &QTimer::timeout, this, &LegacyPatientDataAdapter::_checkStaleness);
  _resyncTimer.start(_resyncInterval);
  _stalenessTimer.start(_stalenessInterval);
}

void LegacyPatientDataAdapter::clearForSignOut() {
  for (const QPointer<PatientLiveStream>& stream : std::as_const(_subscriptions)) {
    if (stream) stream->disconnect(this);
  }
  _subscriptions.clear();
  _tracker = PresenceStalenessTracker(_tracker.staleAfter());
  _offlineRaised.clear();
  _lastSessionTelemetryAt.clear();
  _lastEventSeen.clear();
  _inFlight.clear();
  _completedRuns.clear();
  _announcedRuns.clear();
  _sessionMessagesSeen.clear();
  _pendingErrors.clear();
  _runEnded.clear();
  _headbandMessagesSeen.clear();
  _clearedSinceHeadband.clear();
  _headbandErrorsReadFor.clear();
  _seenUnsubscribed.clear();
  _subscribedSince.clear();
}

bool LegacyPatientDataAdapter::hasCompletedLastRun(const QString& patientId) const {
  const auto runs = _completedRuns.constFind(patientId);
  if (runs == _completedRuns.cend() || runs->isEmpty()) return false;
  const PatientLiveState* state = _store.find(patientId);
  return state == nullptr || !state->session || _isSessionAlreadyCompleted(patientId, *state->session);
}

std::optional<QString> LegacyPatientDataAdapter::runStartOf(const QString& patientId,
                                                            const QString& sessionInstanceId) const {
  const PatientLiveState* state = _store.find(patientId);
  if (state == nullptr || !state->session || state->session->sessionInstanceId != sessionInstanceId) {
    return std::nullopt;
  }
  return state->session->startedAt.value_or(QString());
}

std::optional<QDateTime> LegacyPatientDataAdapter::lastSessionTelemetryAt(const QString& patientId) const {
  const auto found = _lastSessionTelemetryAt.constFind(patientId);
  if (found == _lastSessionTelemetryAt.cend()) return std::nullopt;
  return *found;
}

std::optional<QDateTime> LegacyPatientDataAdapter::silenceCountsFrom(const QString& patientId,
                                                                     const QDateTime& localOrUtcNow) {
  // What is kept from here is compared on every tick for every card: in UTC, no comparison
  // looks the time zone up.
  const QDateTime now = localOrUtcNow.toUTC();
  if (!_noteLink(now)) return std::nullopt;
  if (!_link.isSubscribed || !_link.isSubscribed(patientId)) {
    _seenUnsubscribed.insert(patientId);
    _subscribedSince.remove(patientId);
    return std::nullopt;
  }
  if (_seenUnsubscribed.remove(patientId)) _subscribedSince.insert(patientId, now);
  const QDateTime linkUp = _linkUpSince.value_or(now);
  const auto since = _subscribedSince.constFind(patientId);
  return since == _subscribedSince.cend() ? linkUp : std::max(*since, linkUp);
}

std::optional<HearingSpan> LegacyPatientDataAdapter::hearingOf(const QString& patientId,
                                                               const QDateTime& localOrUtcNow) {
  const QDateTime now = localOrUtcNow.toUTC();
  const std::optional<QDateTime> from = silenceCountsFrom(patientId, now);
  if (!from) return std::nullopt;
  const QDateTime until = std::max(*from, std::min(now, _heardUntil.value_or(now)));
  return HearingSpan{from, until};
}

bool LegacyPatientDataAdapter::_noteLink(const QDateTime& now) {
  const bool up = _link.isLinkUp && _link.isLinkUp();
  const int epoch = _link.healthyEpoch ? _link.healthyEpoch() : 0;
  // A spell of deafness (down or suspect) that came and went since the last
  // look restarts the count as much as one seen.
  if (up && (!_linkUp || epoch != _linkEpoch)) _linkUpSince = now;
  // Looks come at least every resync: the broker heard since the last one was alive as of now.
  const quint64 heard = _link.heardCount ? _link.heardCount() : 0;
  if (!_link.heardCount || heard != _heardSeen || !_heardUntil) _heardUntil = now;
  _heardSeen = heard;
  _linkUp = up;
  _linkEpoch = epoch;
  return up;
}

// ---- following the store ----

void LegacyPatientDataAdapter::_resync() {
  _noteLink(_clock());
  for (const auto& [patientId, state] : _store.all()) {
    if (_subscriptions.contains(patientId)) continue;
    _follow(patientId);
    _apply(patientId, *state);
  }
  _flushUpdate();
  _restoreRowStatuses();
}

void LegacyPatientDataAdapter::_follow(const QString& patientId) {
  PatientLiveStream* stream = _store.stream(patientId);
  connect(stream, &PatientLiveStream::delivered, this,
          [this](const QString& id, const PatientLiveState& delivered) { _apply(id, delivered); });
  _subscriptions.insert(patientId, stream);
}

void LegacyPatientDataAdapter::_flushUpdate() {
  if (!std::exchange(_updateDue, false) || !_home) return;
  emit _home->updated();
}

void LegacyPatientDataAdapter::_apply(const QString& patientId, const PatientLiveState& state) {
  if (!_home) return;
  try {
    const bool hadCard = _findInfo(patientId) != nullptr;
    if (state.presence) _applyPresence(patientId, state);

    // Presence may have taken the patient offline, which empties the state:
    // everything below reads it afresh.
    _noteHeadband(patientId, state);
    const bool liveSession = state.session && !_isSessionAlreadyCompleted(patientId, *state.session);
    // Only a session message is news of the session: presence or headband
    // carrying the last one along must not keep a dead session stream fresh.
    if (liveSession && _isNewSessionMessage(patientId, state)) {
      _lastSessionTelemetryAt.insert(patientId, _clock());
      // Another run is heard: errors from now on may be its own.
      if (!_home->isSessionDismissed(patientId, state.session->sessionInstanceId,
                                     state.session->startedAt.value_or(QString()))) {
        _runEnded.remove(patientId);
      }
      // Seen live again (a rerun after the patient went offline): its end may be announced again.
      if (auto announced = _announcedRuns.find(patientId); announced != _announcedRuns.end()) {
        const auto run = _runKey(state.session->sessionInstanceId, state.session->startedAt);
        if (run) announced->remove(*run);
      }
    }

    if (!hadCard) {
      if (liveSession) _ensureInActiveList(patientId);
      _maybeFireEvent(patientId, state);
      return;
    }

    // Each write refreshes observers, which may change the list: the card is found afresh for each.
    if (PatientInformationData* card = _findInfo(patientId); card != nullptr && state.headband) {
      _applyHeadband(*card, *state.headband);
    }
    if (PatientInformationData* card = _findInfo(patientId); card != nullptr && liveSession) {
      _applySession(*card, *state.session);
      _applyActivity(patientId, state);
    }
    if (PatientInformationData* card = _findInfo(patientId); card != nullptr && state.eeg) {
      _applyEeg(*card, *state.eeg);
    }
    _maybeFireEvent(patientId, state);
    // After the event: an error heard as an event keeps its own texts.
    _readHeadbandErrors(patientId, state);
    _updateDue = true;
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

void LegacyPatientDataAdapter::_applyPresence(const QString& patientId, const PatientLiveState& state) {
  if (_rowsOf(patientId).isEmpty()) return;
  if (!state.presence->userOnline) {
    _goOffline(patientId);
    return;
  }
  _tracker.touch(patientId, _clock());
  // Most presence messages say again what the list shows: the list is put in order only when it changed.
  const bool changed = _setRowStatus(patientId, _onlineStatusOf(patientId));
  if (changed || std::exchange(_sortDue, false)) _sortPatientList();
}

void LegacyPatientDataAdapter::_applyHeadband(PatientInformationData& card, const HeadbandPayload& payload) {
  SessionData& s = card.sessionData.edit();
  s.connectionStatus = payload.status;
  if (payload.battery) s.battery = *payload.battery;
  if (payload.isCharging) s.isCharging = *payload.isCharging;
  if (payload.deviceSerialNumber) s.deviceSerialNumber = *payload.deviceSerialNumber;
  card.sessionData.refresh();
}

void LegacyPatientDataAdapter::_applySession(PatientInformationData& card, const SessionTelemetryPayload& payload) {
  SessionData& s = card.sessionData.edit();
  s.connectionStatus = payload.connectionStatus;
  s.mode = stringToEnumSessionState(payload.mode);
  if (payload.startedAt) {
    try {
      s.startedAt = WireTime::parse(*payload.startedAt).toDateTime();
    } catch (const JsonReadError&) {
      // Not a date: the start time stays what it was.
    }
  }
  s.timeElapsed = payload.timeElapsed;
  s.interruptedSeconds = payload.interruptedSeconds;
  if (payload.battery) s.battery = *payload.battery;
  s.progress = payload.progress;
  if (payload.lastOnline) s.lastOnline = *payload.lastOnline;
  s.sessionPausedAt = payload.sessionPausedAt;
  if (payload.sessionNumber) s.sessionNumber = *payload.sessionNumber;
  s.sessionInstanceId = payload.sessionInstanceId;
  if (payload.totalSessions) s.totalSessions = QString::number(*payload.totalSessions);
  s.currentTask = payload.currentTask.value_or(QString());
  s.currentIntensity = _safeIntensity(payload.currentIntensity, s.currentIntensity);
  s.currentDeviceMode = payload.currentDeviceMode;
  if (payload.deviceSerialNumber) s.deviceSerialNumber = *payload.deviceSerialNumber;
  s.eegRequired = payload.eegRequired;
  s.preEegUploaded = payload.preEegUploaded;
  s.postEegUploaded = payload.postEegUploaded;
  s.tdcsUploaded = payload.tdcsUploaded;
  s.preEegProgress = payload.preEegProgress;
  s.postEegProgress = payload.postEegProgress;
  s.tdcsProgress = payload.tdcsProgress;
  s.preEegStatus = payload.preEegStatus;
  s.postEegStatus = payload.postEegStatus;
  s.tdcsStatus = payload.tdcsStatus;
  s.tdcsDuration = payload.tdcsDuration ? static_cast<double>(*payload.tdcsDuration) : 0.0;
  s.sessionDuration = static_cast<double>(payload.sessionDuration);
  s.patientStartedSession = payload.patientStartedSession;
  card.sessionData.refresh();
}

QString LegacyPatientDataAdapter::_safeIntensity(const std::optional<QString>& incoming, const QString& current) {
  // What the card shows came through here, so the same text again needs no reading.
  if (incoming && !current.isEmpty() && *incoming == current) return current;
  QString taken;
  if (incoming && !incoming->isEmpty()) {
    taken = *incoming;
  } else {
    taken = current.isEmpty() ? QStringLiteral("0") : current;
  }
  bool isNumber = false;
  taken.toDouble(&isNumber);
  return isNumber ? taken : QStringLiteral("0");
}

void LegacyPatientDataAdapter::_applyActivity(const QString& patientId, const PatientLiveState& state) {
  PatientInformationData* card = _findInfo(patientId);
  if (card == nullptr || !state.session) return;
  const bool active = isPatientActivelyInApp(state.activeSurface, state.session->currentTask, state.isForegrounded);
  const bool away = card->sessionData.value().backgroundedAt.has_value();
  if (!active && !away) {
    card->sessionData.edit().backgroundedAt = _clock();
    card->sessionData.refresh();
    // The away warnings take over from the offline error.
    _clearOfflineError(patientId);
  } else if (active && away) {
    card->sessionData.edit().backgroundedAt.reset();
    card->sessionData.refresh();
  }
}

void LegacyPatientDataAdapter::_applyEeg(PatientInformationData& card, const EegImpedancePayload& payload) {
  ImpedanceData& impedance = card.impedanceData.edit();
  struct Electrode {
    QString wireName;
    double ImpedanceData::*kOhm;
    EnumElectrodeQuality ImpedanceData::*quality;
  };
  // The headband's AF7 and AF8 sit where the cards draw FP1 and FP2.
  static const Electrode kElectrodes[] = {
      {QStringLiteral("F7"), &ImpedanceData::electrodeF7, &ImpedanceData::qualityF7},
      {QStringLiteral("F8"), &ImpedanceData::electrodeF8, &ImpedanceData::qualityF8},
      {QStringLiteral("AF7"), &ImpedanceData::electrodeFp1, &ImpedanceData::qualityFp1},
      {QStringLiteral("AF8"), &ImpedanceData::electrodeFp2, &ImpedanceData::qualityFp2},
  };
  // Both maps are walked once, side by side in their order of names: a search
  // of each for each electrode went down the trees of every patient's message again.
  auto kOhm = payload.impedanceKOhm.cbegin();
  const auto kOhmEnd = payload.impedanceKOhm.cend();
  // An impedance without a quality is not trusted on its own.
  for (auto quality = payload.quality.cbegin(); quality != payload.quality.cend(); ++quality) {
    const QString& name = quality.key();
    const auto electrode = std::find_if(std::cbegin(kElectrodes), std::cend(kElectrodes),
                                        [&name](const Electrode& known) { return known.wireName == name; });
    if (electrode == std::cend(kElectrodes)) continue;
    impedance.*electrode->quality = *quality;
    while (kOhm != kOhmEnd && kOhm.key() < name) ++kOhm;
    if (kOhm != kOhmEnd && kOhm.key() == name) impedance.*electrode->kOhm = *kOhm;
  }
  card.impedanceData.refresh();
}

void LegacyPatientDataAdapter::_ensureInActiveList(const QString& patientId) {
  const PatientLiveState* state = _store.find(patientId);
  const QString run = state != nullptr && state->session ? state->session->sessionInstanceId : QString();
  const QString start = state != nullptr && state->session ? state->session->startedAt.value_or(QString()) : QString();
  // Only the run that was ended stays off: the patient's next one, or the same session started again, is watched.
  if (_inFlight.contains(patientId) || _home->isSessionDismissed(patientId, run, start)) return;
  const std::optional<ShortPatientData> row = _findShort(patientId);
  if (!row) return;
  _inFlight.insert(patientId);
  _admit(patientId, row->id);
}

QCoro::Task<> LegacyPatientDataAdapter::_admit(QString patientId, QString recordId) {
  QPointer<LegacyPatientDataAdapter> self(this);
  std::optional<PatientInformationData> card;
  try {
    card = co_await _home->fetchCardRecord(recordId);
  } catch (...) {
    if (self) _inFlight.remove(patientId);
    errorHandling(std::current_exception());
    co_return;
  }
  if (!self) co_return;
  _inFlight.remove(patientId);
  if (!_home || !card || card->patientId() != patientId) co_return;
  if (_home->indexOfPatient(patientId) >= 0) co_return;
  // While the record loaded the patient may have gone offline, finished the run or had it ended.
  const PatientLiveState* state = _store.find(patientId);
  if (state == nullptr || !state->session || _isSessionAlreadyCompleted(patientId, *state->session)) co_return;
  if (_home->isSessionDismissed(patientId, state->session->sessionInstanceId,
                                state->session->startedAt.value_or(QString()))) {
    co_return;
  }
  _home->addActivePatient(std::move(*card));
  _fileEarlyErrors(patientId);
  if (const PatientLiveState* now = _store.find(patientId)) _readHeadbandErrors(patientId, *now);
}

bool LegacyPatientDataAdapter::_isNewSessionMessage(const QString& patientId, const PatientLiveState& state) {
  const auto seen = _sessionMessagesSeen.constFind(patientId);
  if (seen != _sessionMessagesSeen.cend() && *seen == state.sessionMessages) return false;
  _sessionMessagesSeen.insert(patientId, state.sessionMessages);
  return true;
}

void LegacyPatientDataAdapter::_keepEarlyError(const QString& patientId, const PatientLiveState& state,
                                               const ErrorPayload& payload) {
  // It came with a session that is over (completed, or ended here): it is
  // that session's, or a replay of it, and never the next one's.
  if (state.session && (_isSessionAlreadyCompleted(patientId, *state.session) ||
                        (_home && _home->isSessionDismissed(patientId, state.session->sessionInstanceId,
                                                            state.session->startedAt.value_or(QString()))))) {
    return;
  }
  // It names no run, and the last one heard of has ended: it is that run's
  // (a late word of it), never the patient's next session's.
  if (!state.session && _runEnded.contains(patientId)) return;
  const QString run = state.session ? state.session->sessionInstanceId : QString();
  const SessionErrorModel error(-1, stringToEnumErrorProtocol(payload.error), payload.title, payload.message);
  const QDateTime now = _clock();
  _expireEarlyErrors(now);
  QList<EarlyError>& kept = _pendingErrors[patientId];
  // One per run and kind, the newest, as the card itself would hold it.
  for (EarlyError& held : kept) {
    if (held.sessionInstanceId == run && held.error.protocol == error.protocol) {
      held.error = error;
      held.heardAt = now;
      return;
    }
  }
  kept.append({run, error, now});
}

void LegacyPatientDataAdapter::_expireEarlyErrors(const QDateTime& now) {
  const qint64 limit = std::chrono::duration_cast<std::chrono::milliseconds>(kEarlyErrorKeptFor).count();
  for (auto kept = _pendingErrors.begin(); kept != _pendingErrors.end();) {
    // An error of a named run waits for that run; one of no known run may be a replay of any old one.
    kept->removeIf([&](const EarlyError& early) {
      return early.sessionInstanceId.isEmpty() && early.heardAt.msecsTo(now) > limit;
    });
    kept = kept->isEmpty() ? _pendingErrors.erase(kept) : std::next(kept);
  }
}

void LegacyPatientDataAdapter::_fileEarlyErrors(const QString& patientId) {
  _expireEarlyErrors(_clock());
  const QList<EarlyError> kept = _pendingErrors.take(patientId);
  if (kept.isEmpty() || !_home) return;
  const PatientInformationData* card = _findInfo(patientId);
  if (card == nullptr) return;
  const int key = card->patientKey;
  const PatientLiveState* state = _store.find(patientId);
  const QString run = state != nullptr && state->session ? state->session->sessionInstanceId : QString();
  for (const EarlyError& early : kept) {
    // Errors of another run belong to a session that is over.
    if (!early.sessionInstanceId.isEmpty() && early.sessionInstanceId != run) continue;
    SessionErrorModel error = early.error;
    error.patientKey = key;
    _home->upsertSessionError(error);
  }
  emit _home->updated();
}

void LegacyPatientDataAdapter::_noteRunEnded(const QString& patientId) {
  _runEnded.insert(patientId);
  _pendingErrors.remove(patientId);
  // The next run's card reads the headband afresh, whatever key it is given.
  _headbandErrorsReadFor.remove(patientId);
}

void LegacyPatientDataAdapter::_noteHeadband(const QString& patientId, const PatientLiveState& state) {
  if (!state.headband) return;
  const auto seen = _headbandMessagesSeen.constFind(patientId);
  if (seen != _headbandMessagesSeen.cend() && *seen == state.headbandMessages) return;
  _headbandMessagesSeen.insert(patientId, state.headbandMessages);
  _clearedSinceHeadband.remove(patientId);
}

void LegacyPatientDataAdapter::_readHeadbandErrors(const QString& patientId, const PatientLiveState& state) {
  if (!_home || !state.headband) return;
  PatientInformationData* card = _findInfo(patientId);
  if (card == nullptr) return;
  const int key = card->patientKey;
  const auto read = _headbandErrorsReadFor.constFind(patientId);
  if (read != _headbandErrorsReadFor.cend() && *read == key) return;
  _headbandErrorsReadFor.insert(patientId, key);
  // Once per card: later changes arrive as events, as they always have.
  const QList<EnumErrorProtocol> cleared = _clearedSinceHeadband.value(patientId);
  bool added = false;
  for (const QString& name : state.headband->deviceErrors) {
    const EnumErrorProtocol kind = stringToEnumErrorProtocol(name);
    const std::optional<QString> title = headbandErrorTitle(kind);
    if (!title || cleared.contains(kind) || _home->hasSessionError(key, kind)) continue;
    _home->upsertSessionError(SessionErrorModel(key, kind, *title, kHeadbandErrorMessage));
    added = true;
  }
  if (added) emit _home->updated();
}

PatientInformationData* LegacyPatientDataAdapter::_findInfo(const QString& patientId) {
  return _home ? _home->findActivePatient(patientId) : nullptr;
}

void LegacyPatientDataAdapter::_indexRows(const PatientController& patients) const {
  if (_indexedRowsOf != &patients) {
    QObject::disconnect(_listWatch);
    QObject::disconnect(_allWatch);
    _indexedRowsOf = &patients;
    const auto stale = [this] {
      _rowsStale = true;
      _sortDue = true;
    };
    _listWatch = connect(&patients, &PatientController::listPatientDataChanged, this, stale);
    _allWatch = connect(&patients, &PatientController::allPatientDataChanged, this, stale);
    _rowsStale = true;
  }
  if (!_rowsStale) return;
  _rowsById.clear();
  // The shown list is empty while it reloads and holds only the hits of a
  // search; the complete list still names every patient of the doctor. A row
  // of both lists (one shared status) counts once, the shown list's first.
  for (const auto* list : {&patients.listPatientData(), &patients.allPatientData()}) {
    for (const ShortPatientData& row : *list) {
      QList<ShortPatientData>& rows = _rowsById[row.patientId];
      if (std::none_of(rows.cbegin(), rows.cend(),
                       [&](const ShortPatientData& r) { return r.patientStatus.sharesWith(row.patientStatus); })) {
        rows << row;
      }
    }
  }
  _rowsStale = false;
}

QList<ShortPatientData> LegacyPatientDataAdapter::_rowsOf(const QString& patientId) const {
  try {
    const auto* patients = Registry::instance().find<PatientController>();
    if (patients == nullptr) return {};
    _indexRows(*patients);
    return _rowsById.value(patientId);
  } catch (...) {
  }
  return {};
}

std::optional<ShortPatientData> LegacyPatientDataAdapter::_findShort(const QString& patientId) const {
  const QList<ShortPatientData> rows = _rowsOf(patientId);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

EnumPatientStatus LegacyPatientDataAdapter::_onlineStatusOf(const QString& patientId) {
  return _findInfo(patientId) != nullptr ? EnumPatientStatus::inSession : EnumPatientStatus::online;
}

void LegacyPatientDataAdapter::_restoreRowStatuses() {
  try {
    auto* patients = Registry::instance().find<PatientController>();
    if (patients == nullptr || !_home) return;
    // Rows of a freshly loaded list or search carry the backend's status; what
    // this console has heard since wins. Each patient is weighed once, for all
    // its rows of both lists. A copy is walked: a listener of a status may
    // have the rows gathered again.
    _indexRows(*patients);
    const QHash<QString, QList<ShortPatientData>> rowsById = _rowsById;
    bool changed = false;
    for (auto entry = rowsById.cbegin(); entry != rowsById.cend(); ++entry) {
      if (!_tracker.lastSeen(entry.key())) continue;
      const EnumPatientStatus status = _onlineStatusOf(entry.key());
      for (const ShortPatientData& row : *entry) {
        if (row.patientStatus.value() == status) continue;
        Rx<EnumPatientStatus> shared = row.patientStatus;
        shared.set(status);
        changed = true;
      }
    }
    if (changed) _sortPatientList();
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

void LegacyPatientDataAdapter::_sortPatientList() {
  // Putting the rows in order changes no row (a status is shared by every copy of its row):
  // the rows found by id stay as they are, and are not gathered again after each status change.
  const bool rowsStale = _rowsStale;
  try {
    if (auto* patients = Registry::instance().find<PatientController>()) patients->sortPatientListActiveOnTop();
  } catch (...) {
  }
  _rowsStale = rowsStale;
  _sortDue = false;
}

bool LegacyPatientDataAdapter::_setRowStatus(const QString& patientId, EnumPatientStatus status) {
  bool changed = false;
  // Read only: every copy of a row shares its status, and writing through the
  // list would copy each row first, for every presence message.
  const QList<ShortPatientData> rows = _rowsOf(patientId);
  for (const ShortPatientData& row : rows) {
    Rx<EnumPatientStatus> shared = row.patientStatus;
    changed = changed || shared.value() != status;
    shared.set(status);
  }
  return changed;
}

// ---- presence, staleness and events ----

void LegacyPatientDataAdapter::_checkStaleness() {
  try {
    const QDateTime now = _clock();
    const auto limit = kStaleAfter.count();
    _expireEarlyErrors(now);
    // A console that cannot hear has learnt nothing about its patients.
    if (_home && _noteLink(now)) {
      QList<QPair<QString, QDateTime>> stale;
      for (const QString& id : _tracker.staleAsOf(now)) {
        const std::optional<HearingSpan> hearing = hearingOf(id, now);
        if (hearing && std::max(*_tracker.lastSeen(id), *hearing->from).msecsTo(hearing->until) > limit) {
          stale.append({id, *hearing->from});
        }
      }
      if (!stale.isEmpty()) {
        for (const auto& [id, from] : std::as_const(stale)) {
          PatientInformationData* card = _findInfo(id);
          if (card != nullptr && !card->sessionData.value().sessionInstanceId.isEmpty()) {
            if (!card->sessionData.value().backgroundedAt) {
              card->sessionData.edit().backgroundedAt = std::max(lastSessionTelemetryAt(id).value_or(now), from);
              card->sessionData.refresh();
            }
            _tracker.forget(id);
          } else {
            _goOffline(id);
          }
        }
        if (_home) emit _home->updated();
      }

      QStringList cardIds;
      QSet<QString> listed;
      for (const PatientInformationData& card : _home->activePatients()) {
        if (!listed.contains(card.patientId())) {
          listed.insert(card.patientId());
          cardIds << card.patientId();
        }
      }
      for (const QString& id : std::as_const(cardIds)) {
        const std::optional<HearingSpan> hearing = hearingOf(id, now);
        if (!hearing) continue;
        const QDateTime from = *hearing->from;
        const std::optional<QDateTime> last = lastSessionTelemetryAt(id);
        const bool raised = _offlineRaised.value(id, false);
        const bool isStale = last && std::max(*last, from).msecsTo(hearing->until) > limit;
        PatientInformationData* card = _findInfo(id);
        if (isStale && !raised) {
          const bool away = card != nullptr && card->sessionData.value().backgroundedAt.has_value();
          const bool sessionKnown = card != nullptr && !card->sessionData.value().sessionInstanceId.isEmpty();
          if (!away && !sessionKnown) {
            _raiseOfflineError(id);
            continue;
          }
          if (!away) {
            card->sessionData.edit().backgroundedAt = std::max(*last, from);
            card->sessionData.refresh();
          }
          _offlineRaised.insert(id, true);
        } else if (!isStale && raised) {
          if (card != nullptr) _home->removeSessionErrors(card->patientKey, EnumErrorProtocol::patientAppOffline);
          _offlineRaised.insert(id, false);
        }
      }
    }

    if (_home) {
      QSet<QString> onCards;
      for (const PatientInformationData& card : _home->activePatients()) onCards.insert(card.patientId());
      _offlineRaised.removeIf([&](QHash<QString, bool>::iterator entry) { return !onCards.contains(entry.key()); });
      _lastSessionTelemetryAt.removeIf(
          [&](QHash<QString, QDateTime>::iterator entry) { return !onCards.contains(entry.key()); });
    }
  } catch (...) {
    errorHandling(std::current_exception());
  }
  emit stalenessChecked();
}

void LegacyPatientDataAdapter::_raiseOfflineError(const QString& patientId) {
  PatientInformationData* card = _findInfo(patientId);
  if (card == nullptr) return;
  _home->addSessionErrorOnce(
      SessionErrorModel(card->patientKey, EnumErrorProtocol::patientAppOffline, kOfflineTitle, kOfflineMessage));
  _offlineRaised.insert(patientId, true);
  // Only new session telemetry may bring the patient back.
  _store.clearTelemetry(patientId);
  _setRowStatus(patientId, EnumPatientStatus::offline);
}

void LegacyPatientDataAdapter::_clearOfflineError(const QString& patientId) {
  if (PatientInformationData* card = _findInfo(patientId)) {
    _home->removeSessionErrors(card->patientKey, EnumErrorProtocol::patientAppOffline);
  }
  _offlineRaised.insert(patientId, false);
}

void LegacyPatientDataAdapter::_goOffline(const QString& patientId) {
  if (!_home) return;
  const std::optional<int> key = _home->removeActivePatientsOf(patientId);
  _home->removeDismissedPatientId(patientId);
  // A patient seen offline starts afresh: the same session instance run
  // again is monitored again. Completions already acted on stay known in
  // _announcedRuns, so a replayed completion still opens nothing.
  _completedRuns.remove(patientId);
  _pendingErrors.remove(patientId);
  _runEnded.remove(patientId);
  _headbandErrorsReadFor.remove(patientId);
  _offlineRaised.remove(patientId);
  _lastSessionTelemetryAt.remove(patientId);
  _tracker.forget(patientId);
  _store.clearTelemetry(patientId);
  if (key) {
    _home->removeSessionErrors(*key);
    _home->soundService().clearPatientErrors(*key);
  }
  _setRowStatus(patientId, EnumPatientStatus::offline);
  _sortPatientList();
}

void LegacyPatientDataAdapter::_maybeFireEvent(const QString& patientId, const PatientLiveState& state) {
  const std::shared_ptr<const SessionEvent> event = state.lastEvent;
  if (!event) return;
  // The state carries its last event along with every later change; each
  // received event is one object and is handled once.
  if (_lastEventSeen.value(patientId) == event) return;
  _lastEventSeen.insert(patientId, event);

  std::visit(
      [&](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, ErrorPayload>) {
          if (PatientInformationData* card = _findInfo(patientId)) {
            _home->upsertSessionError(SessionErrorModel(card->patientKey, stringToEnumErrorProtocol(payload.error),
                                                        payload.title, payload.message));
          } else {
            // The card may be on its way (the record is loading): the error waits for it.
            _keepEarlyError(patientId, state, payload);
          }
        } else if constexpr (std::is_same_v<Payload, ErrorClearedPayload>) {
          // The headband heard before this may still list it.
          QList<EnumErrorProtocol>& cleared = _clearedSinceHeadband[patientId];
          if (!cleared.contains(stringToEnumErrorProtocol(payload.error))) {
            cleared.append(stringToEnumErrorProtocol(payload.error));
          }
          if (PatientInformationData* card = _findInfo(patientId)) {
            _home->removeSessionErrors(card->patientKey, stringToEnumErrorProtocol(payload.error));
          } else if (auto kept = _pendingErrors.find(patientId); kept != _pendingErrors.end()) {
            const EnumErrorProtocol kind = stringToEnumErrorProtocol(payload.error);
            kept->removeIf([&](const EarlyError& early) { return early.error.protocol == kind; });
          }
        } else {
          _onSessionCompleted(patientId, payload, state.session ? state.session->startedAt : std::nullopt);
        }
      },
      *event);
}

void LegacyPatientDataAdapter::_onSessionCompleted(const QString& patientId, const SessionCompletedPayload& event,
                                                   const std::optional<QString>& startedAt) {
  const PatientLiveState* state = _store.find(patientId);
  const SessionTelemetryPayload* session = state != nullptr && state->session ? &*state->session : nullptr;
  if (_isRepeatedCompletion(patientId, event.sessionInstanceId, session)) return;

  QString publicId;
  QString recordId = patientId;
  QString firstName;
  QString lastName;
  std::optional<SessionData> sessionData;
  std::optional<int> key;
  if (const PatientInformationData* card = _findInfo(patientId)) {
    publicId = card->patientId();
    recordId = card->data.id;
    firstName = card->data.firstName;
    lastName = card->data.lastName;
    sessionData = card->sessionData.value();
    key = card->patientKey;
  } else if (const std::optional<ShortPatientData> row = _findShort(patientId)) {
    publicId = row->patientId;
    recordId = row->id;
    firstName = row->firstName;
    lastName = row->lastName;
  }

  if (const std::optional<QString> run = _runKey(event.sessionInstanceId, startedAt)) {
    const QString owner = publicId.isEmpty() ? patientId : publicId;
    _completedRuns[owner].insert(*run);
    _announcedRuns[owner].insert(*run);
  }
  _noteRunEnded(patientId);
  if (!event.incomplete) {
    // What the burst changed so far is on screen before the dialogue opens.
    _flushUpdate();
    SessionCompletionService::to().showSessionCompletionDialogue(firstName, recordId, publicId, lastName, sessionData,
                                                                 event.sessionInstanceId);
  }
  if (!_home) return;
  // The day's schedule and the counts follow the run's end.
  _home->followLiveSessionChange();
  _home->removeActivePatientsOf(publicId);
  if (key) {
    _home->removeSessionErrors(*key);
    _home->soundService().clearPatientErrors(*key);
  }
}

std::optional<QString> LegacyPatientDataAdapter::_runKey(const QString& sessionInstanceId,
                                                         const std::optional<QString>& startedAt) {
  if (sessionInstanceId.isEmpty()) return std::nullopt;
  return sessionInstanceId + QLatin1Char('|') + startedAt.value_or(QString());
}

bool LegacyPatientDataAdapter::_isSessionAlreadyCompleted(const QString& patientId,
                                                          const SessionTelemetryPayload& payload) const {
  const auto runs = _completedRuns.constFind(patientId);
  if (runs == _completedRuns.cend() || runs->isEmpty()) return false;
  const std::optional<QString> run = _runKey(payload.sessionInstanceId, payload.startedAt);
  return run && runs->contains(*run);
}

bool LegacyPatientDataAdapter::_isRepeatedCompletion(const QString& patientId, const QString& sessionInstanceId,
                                                     const SessionTelemetryPayload* session) const {
  if (sessionInstanceId.isEmpty()) return false;
  const auto runs = _announcedRuns.constFind(patientId);
  if (runs == _announcedRuns.cend()) return false;
  // Telemetry of this very instance tells which run is meant: a new start
  // time is a run started again, which may complete again.
  if (session != nullptr && session->sessionInstanceId == sessionInstanceId) {
    return runs->contains(*_runKey(sessionInstanceId, session->startedAt));
  }
  // Otherwise (telemetry dropped, or already of the next session) any
  // completed run of the instance makes this one a replay.
  const QString prefix = sessionInstanceId + QLatin1Char('|');
  return std::any_of(runs->cbegin(), runs->cend(), [&](const QString& run) { return run.startsWith(prefix); });
}
