#include "state/home/home_controller.h"
#include "state/home/patient_schedule_controller.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <exception>

#include "core/utils/snackbar.h"
#include "data/models/error_calculator.h"
#include "data/repositories/patient_repository.h"
#include "live/mqtt_client_service.h"
#include "live/session_command_service.h"
#include "state/alarm/error_sound_service.h"
#include "state/doctor_controller.h"
#include "state/home/legacy_patient_data_adapter.h"
#include "state/patients/patient_controller.h"

namespace {

// Release builds stay quiet, and do not even build the lines.
#ifndef QT_NO_DEBUG
constexpr bool kTraces = true;
Q_LOGGING_CATEGORY(lcHome, "home")
void trace(const QString& line) { qCDebug(lcHome).noquote() << line; }
#else
constexpr bool kTraces = false;
void trace(const QString&) {}
#endif

const QString kNotDeliveredTitle = QStringLiteral("Not delivered");
const QString kNotDeliveredMessage = QStringLiteral("Could not reach the broker. Please retry.");

// Keeps a failure of a task nobody waits for from escaping.
QCoro::Task<> runQuietly(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    if constexpr (kTraces) trace(QStringLiteral("background task failed"));
  }
}

QCoro::Task<> fetchStatsQuietly() {
  try {
    co_await DoctorController::to().fetchDoctorStats();
  } catch (...) {
  }
}

QCoro::Task<> fetchScheduleQuietly(QDateTime day) {
  try {
    co_await DoctorController::to().fetchDoctorSchedule(day, true);
  } catch (...) {
  }
}

qint64 msecsBetween(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to); }

constexpr qint64 kAutoTerminateMsecs =
    std::chrono::duration_cast<std::chrono::milliseconds>(HomeController::kAutoTerminateAfter).count();

constexpr qint64 kTerminateRetryMsecs =
    std::chrono::duration_cast<std::chrono::milliseconds>(HomeController::kTerminateRetryInterval).count();

HomeController::LinkProbe brokerProbe() {
  return {[] {
            auto* mqtt = Registry::instance().find<MqttClientService>();
            if (mqtt == nullptr || mqtt->status() == MqttBrokerStatus::disconnected) {
              return HomeController::LiveLinkState::idle;
            }
            // Failed is left only by a refusal: nothing retries until the doctor signs in again.
            if (mqtt->status() == MqttBrokerStatus::failed) return HomeController::LiveLinkState::stopped;
            return mqtt->isLinkHealthy() ? HomeController::LiveLinkState::healthy
                                         : HomeController::LiveLinkState::unhealthy;
          },
          []() -> std::optional<QDateTime> {
            auto* mqtt = Registry::instance().find<MqttClientService>();
            return mqtt != nullptr ? mqtt->lastHeardAt() : std::nullopt;
          },
          []() -> quint64 {
            auto* mqtt = Registry::instance().find<MqttClientService>();
            return mqtt != nullptr ? mqtt->heardCount() : 0;
          }};
}

}  // namespace

HomeController::HomeController(QObject* parent) : HomeController(nullptr, parent) {}

HomeController::HomeController(ErrorSoundService* sound, QObject* parent)
    : QObject(parent),
      _soundService(sound != nullptr ? sound : &ErrorSoundService::instance()),
      _clock([] { return QDateTime::currentDateTime(); }),
      _linkProbe(brokerProbe()) {
  connect(this, &HomeController::sessionErrorsChanged, this, [this] { ++_sessionErrorsVersion; });
}

HomeController::~HomeController() = default;

HomeController& HomeController::to() { return Registry::instance().ensure<HomeController>(); }

HomeController& homeController() { return HomeController::to(); }

void HomeController::onReady() {
  startErrorCalculation();
  auto* doctor = Registry::instance().find<DoctorController>();
  if (doctor == nullptr || doctor->token().isEmpty()) return;
  runQuietly(getPatients());
  fetchStatsQuietly();
}

void HomeController::onClose() {
  if (_errorTimer != nullptr) _errorTimer->stop();
  _soundService->clearAllErrors();
}

void HomeController::setClock(Clock clock) { _clock = std::move(clock); }

QDateTime HomeController::now() const { return _clock(); }

void HomeController::setLinkProbe(LinkProbe probe) {
  _linkProbe = std::move(probe);
  refreshLiveLink();
}

// ---- live link ----

bool HomeController::_sessionsExpected() const {
  try {
    auto* patients = Registry::instance().find<PatientController>();
    if (patients == nullptr) return false;
    for (const auto* list : {&patients->listPatientData(), &patients->allPatientData()}) {
      for (const ShortPatientData& row : *list) {
        if (row.patientStatus.value() == EnumPatientStatus::inSession) return true;
      }
    }
  } catch (...) {
  }
  return false;
}

void HomeController::refreshLiveLink() {
  const LiveLinkState state = _linkProbe.state ? _linkProbe.state() : LiveLinkState::idle;
  const bool deaf = state == LiveLinkState::unhealthy || state == LiveLinkState::stopped;
  const bool interrupted = deaf && (!_activePatients.isEmpty() || _sessionsExpected());
  const bool stopped = state == LiveLinkState::stopped;
  const std::optional<QDateTime> heard = _linkProbe.lastHeardAt ? _linkProbe.lastHeardAt() : std::nullopt;
  if (interrupted && !_liveInterrupted) {
    _interruptedSince = now();
    if constexpr (kTraces) trace(QStringLiteral("live monitoring interrupted"));
  }
  const bool changed = interrupted != _liveInterrupted || heard != _lastDataHeardAt || stopped != _liveStopped;
  _liveInterrupted = interrupted;
  _liveStopped = stopped;
  _lastDataHeardAt = heard;

  // Handles, not card references: each set() may redraw observers that change the list.
  QList<Rx<std::optional<QDateTime>>> marks;
  marks.reserve(_activePatients.size());
  for (const PatientInformationData& card : std::as_const(_activePatients)) marks.append(card.liveDataStaleSince);
  const std::optional<QDateTime> staleSince =
      interrupted ? std::optional<QDateTime>(heard.value_or(_interruptedSince)) : std::nullopt;
  for (Rx<std::optional<QDateTime>>& mark : marks) mark.set(staleSince);

  // Raised once per spell; the doctor's mute holds until the next one.
  _soundService->setLinkAlarm(interrupted);
  if (changed) emit liveLinkChanged();
}

void HomeController::clearForSignOut() {
  _setErrorCounts({});
  _cardsNeedingTheDoctor.clear();
  _setPatientNeedsAttention(false);
  _setLiveListAnswered(false);
  if (_followUpTimer != nullptr) _followUpTimer->stop();
  _dismissedSessions.clear();
  emit dismissedPatientIdsChanged();
  _undelivered.clear();
  _terminateFailedPatientIds.clear();
  emit terminateFailedPatientIdsChanged();
  _terminatePending.clear();
  setCurrentErrorIndex(0);
  setGoToSessionIndex(-1);
  setHomeSubPage(0);
  _soundService->clearAllErrors();
  refreshLiveLink();
  emit updated();
}

// ---- reactive fields ----

void HomeController::setHomeSubPage(int page) {
  if (_homeSubPage == page) return;
  _homeSubPage = page;
  emit homeSubPageChanged();
}

void HomeController::setCurrentErrorIndex(int index) {
  if (_currentErrorIndex == index) return;
  _currentErrorIndex = index;
  emit currentErrorIndexChanged();
}

void HomeController::setGoToSessionIndex(int index) {
  if (_goToSessionIndex == index) return;
  _goToSessionIndex = index;
  emit goToSessionIndexChanged();
}

void HomeController::_setLoading(bool loading) {
  if (_isLoading == loading) return;
  _isLoading = loading;
  emit isLoadingChanged();
}

void HomeController::_setErrorCounts(QMap<int, int> counts) {
  if (_errorCounts == counts) return;
  _errorCounts = std::move(counts);
  emit errorCountsChanged();
}

void HomeController::_setPatientNeedsAttention(bool needed) {
  if (_patientNeedsAttention == needed) return;
  _patientNeedsAttention = needed;
  emit patientNeedsAttentionChanged();
}

void HomeController::_setLiveListAnswered(bool answered) {
  if (_liveListAnswered == answered) return;
  _liveListAnswered = answered;
  emit liveListAnsweredChanged();
}

// ---- the cards ----

void HomeController::setActivePatients(QList<PatientInformationData> cards) {
  _activePatients = std::move(cards);
  _positionsStale = true;
  emit activePatientsChanged();
}

int HomeController::addActivePatient(PatientInformationData card) {
  card.patientKey = newPatientKey();
  const int key = card.patientKey;
  const QString patientId = card.patientId();
  _activePatients.append(std::move(card));
  // The indexes grow with the list rather than being built again: a card costs the same at any count.
  const int position = static_cast<int>(_activePatients.size() - 1);
  if (!_positionById.contains(patientId)) _positionById.insert(patientId, position);
  if (!_positionByKey.contains(key)) _positionByKey.insert(key, position);
  emit activePatientsChanged();
  return key;
}

void HomeController::_indexCards() const {
  _positionById.clear();
  _positionByKey.clear();
  _positionById.reserve(_activePatients.size());
  _positionByKey.reserve(_activePatients.size());
  // The first card of an id or key wins, as a scan from the front would find it.
  for (qsizetype i = _activePatients.size() - 1; i >= 0; --i) {
    _positionById.insert(_activePatients[i].patientId(), static_cast<int>(i));
    _positionByKey.insert(_activePatients[i].patientKey, static_cast<int>(i));
  }
  _positionsStale = false;
  _lastFound = -1;
}

int HomeController::indexOfPatient(const QString& patientId) const {
  if (_positionsStale) _indexCards();
  if (_lastFound >= 0 && _lastFound < _activePatients.size() && _lastFoundId == patientId &&
      _activePatients[_lastFound].data.patientId == patientId) {
    return static_cast<int>(_lastFound);
  }
  auto found = _positionById.constFind(patientId);
  if (found == _positionById.cend()) return -1;
  if (*found >= _activePatients.size() || _activePatients[*found].data.patientId != patientId) {
    // A card changed its id in place since the index was built.
    _indexCards();
    found = _positionById.constFind(patientId);
    if (found == _positionById.cend()) return -1;
  }
  _lastFound = *found;
  _lastFoundId = patientId;
  return *found;
}

PatientInformationData* HomeController::findActivePatient(const QString& patientId) {
  const int index = indexOfPatient(patientId);
  return index < 0 ? nullptr : &_activePatients[index];
}

std::optional<int> HomeController::removeActivePatientsOf(const QString& patientId) {
  const int index = indexOfPatient(patientId);
  if (index < 0) return std::nullopt;
  const int key = _activePatients[index].patientKey;
  _activePatients.removeIf([&](const PatientInformationData& card) { return card.patientId() == patientId; });
  _positionsStale = true;
  emit activePatientsChanged();
  return key;
}

int HomeController::newPatientKey(const QSet<int>& held, qsizetype length) {
  int key = static_cast<int>(length) + 1;
  while (held.contains(key)) ++key;
  return key;
}

int HomeController::newPatientKey(const QSet<int>& alsoHeld) const {
  // The cards' keys are those of the index, which is kept: no set of them is gathered per new card.
  if (_positionsStale) _indexCards();
  int key = static_cast<int>(_activePatients.size()) + 1;
  while (_positionByKey.contains(key) || alsoHeld.contains(key)) ++key;
  return key;
}

QCoro::Task<std::optional<PatientInformationData>> HomeController::fetchCardRecord(QString recordId) {
  // Straight to the repository: loading it through the patients page would
  // replace the doctor's open patient, and drop unsaved edits with it.
  PatientRepository patients = PatientController::to().patientRepository(Loading::background);
  const auto model = co_await patients.patientDetailsRepo(recordId);
  if (!model) co_return std::nullopt;
  co_return PatientInformationData::fromData(model->data);
}

QSet<QString> HomeController::dismissedPatientIds() const {
  QSet<QString> ids;
  for (auto entry = _dismissedSessions.cbegin(); entry != _dismissedSessions.cend(); ++entry) ids.insert(entry.key());
  return ids;
}

void HomeController::addDismissedPatientId(const QString& patientId) { addDismissedSession(patientId, QString()); }

void HomeController::addDismissedSession(const QString& patientId, const QString& sessionInstanceId,
                                         std::optional<QString> startedAt) {
  if (sessionInstanceId.isEmpty()) startedAt.reset();
  QList<DismissedRun>& ended = _dismissedSessions[patientId];
  for (const DismissedRun& run : std::as_const(ended)) {
    if (run.sessionInstanceId == sessionInstanceId && run.startedAt == startedAt) return;
  }
  ended.append({sessionInstanceId, std::move(startedAt)});
  emit dismissedPatientIdsChanged();
}

bool HomeController::isSessionDismissed(const QString& patientId, const QString& sessionInstanceId,
                                        const std::optional<QString>& startedAt) const {
  const auto ended = _dismissedSessions.constFind(patientId);
  if (ended == _dismissedSessions.cend()) return false;
  // A session instance started again is a new run: only the run that was ended stays off.
  return std::any_of(ended->cbegin(), ended->cend(), [&](const DismissedRun& run) {
    if (run.sessionInstanceId.isEmpty()) return true;
    if (run.sessionInstanceId != sessionInstanceId) return false;
    return !run.startedAt || !startedAt || *run.startedAt == *startedAt;
  });
}

void HomeController::removeDismissedPatientId(const QString& patientId) {
  if (_dismissedSessions.remove(patientId)) emit dismissedPatientIdsChanged();
}

// ---- device errors ----

void HomeController::setSessionErrors(QList<SessionErrorModel> errors) {
  _sessionErrors = std::move(errors);
  emit sessionErrorsChanged();
}

void HomeController::upsertSessionError(const SessionErrorModel& error) {
  for (SessionErrorModel& held : _sessionErrors) {
    if (held.patientKey == error.patientKey && held.protocol == error.protocol) {
      held = error;
      emit sessionErrorsChanged();
      return;
    }
  }
  _sessionErrors.append(error);
  emit sessionErrorsChanged();
}

bool HomeController::addSessionErrorOnce(const SessionErrorModel& error) {
  if (hasSessionError(error.patientKey, error.protocol)) return false;
  _sessionErrors.append(error);
  emit sessionErrorsChanged();
  return true;
}

int HomeController::removeSessionErrors(int patientKey, std::optional<EnumErrorProtocol> kind) {
  const auto removed = _sessionErrors.removeIf([&](const SessionErrorModel& error) {
    return error.patientKey == patientKey && (!kind || error.protocol == *kind);
  });
  if (removed > 0) emit sessionErrorsChanged();
  return static_cast<int>(removed);
}

bool HomeController::hasSessionError(int patientKey, EnumErrorProtocol kind) const {
  return std::any_of(_sessionErrors.cbegin(), _sessionErrors.cend(), [&](const SessionErrorModel& error) {
    return error.patientKey == patientKey && error.protocol == kind;
  });
}

std::optional<HearingSpan> HomeController::_hearingOf(const QString& patientId, const QDateTime& now) {
  auto* adapter = Registry::instance().find<LegacyPatientDataAdapter>();
  if (adapter == nullptr) return HearingSpan{std::nullopt, now};
  return adapter->hearingOf(patientId, now);
}

quint64 HomeController::_heardCount() const { return _linkProbe.heardCount ? _linkProbe.heardCount() : 0; }

QList<SessionErrorModel> HomeController::cardErrors(qsizetype position, const QDateTime& now) {
  if (position < 0 || position >= _activePatients.size()) return {};
  const QDateTime utcNow = now.toUTC();
  const std::optional<HearingSpan> hearing = _hearingOf(_activePatients[position].patientId(), utcNow);
  if (position >= _activePatients.size()) return {};
  return calculatePatientErrors(_activePatients[position], _sessionErrors, utcNow, hearing);
}

bool HomeController::hasErrorsAtIndex(int position) const {
  if (position < 0 || position >= _activePatients.size()) return false;
  return _errorCounts.value(_activePatients[position].patientKey, 0) > 0;
}

bool HomeController::needsTheDoctorAt(int position) const {
  if (position < 0 || position >= _activePatients.size()) return false;
  return _cardsNeedingTheDoctor.contains(_activePatients[position].patientKey);
}

void HomeController::cleanupInvalidErrors() {
  try {
    QSet<int> keys;
    for (const PatientInformationData& card : _activePatients) keys.insert(card.patientKey);
    const auto removed = _sessionErrors.removeIf(
        [&](const SessionErrorModel& error) { return !keys.contains(error.patientKey); });
    if (removed > 0) {
      emit sessionErrorsChanged();
      if constexpr (kTraces) trace(QStringLiteral("Removed %1 invalid error objects").arg(removed));
    }
  } catch (...) {
  }
}

// ---- the tick ----

void HomeController::startErrorCalculation() {
  if (_errorTimer == nullptr) {
    _errorTimer = new QTimer(this);
    // Qt wakes one-second timers together on the whole second, and the clock's
    // tick redraws cards: queued, the pass runs in a loop turn of its own, so
    // input is read between them (at a thousand cards the two held the loop
    // for over a frame). A tick stopped meanwhile (the controller closing) has no pass.
    connect(_errorTimer, &QTimer::timeout, this, [this] {
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (_errorTimer->isActive()) calculateAllPatientErrors();
          },
          Qt::QueuedConnection);
    });
  }
  _errorTimer->stop();
  _errorTimer->start(kErrorTickInterval);
}

QCoro::Task<> HomeController::calculateAllPatientErrors() {
  try {
    refreshLiveLink();
    QMap<int, int> newCounts;
    QHash<int, QList<EnumErrorProtocol>> newKinds;
    auto* adapter = Registry::instance().find<LegacyPatientDataAdapter>();
    // Every card compares times with it several times: in local time each comparison would
    // look the time zone up again, which at a thousand cards stalls the loop.
    const QDateTime now = this->now().toUTC();
    QStringList abandoned;
    // Each card's device errors, gathered once: a scan of every card's errors per card grows
    // with the square of the cards.
    QHash<int, QList<SessionErrorModel>> errorsByKey;
    quint64 groupedAt = _sessionErrorsVersion - 1;

    QList<int> keys;
    for (const PatientInformationData& card : std::as_const(_activePatients)) keys.append(card.patientKey);
    for (const int key : std::as_const(keys)) {
      // Found afresh by key each time: a refresh may have redrawn observers that changed the list.
      int i = _indexOfKey(key);
      if (i < 0) continue;
      const QString patientId = _activePatients[i].patientId();
      Rx<SessionData> session = _activePatients[i].sessionData;
      const QString sessionInstanceId = session.value().sessionInstanceId;
      const std::optional<QDateTime> lastTelemetry =
          adapter != nullptr ? adapter->lastSessionTelemetryAt(patientId) : std::nullopt;
      // Unheard is not silent: nothing is judged while the console itself
      // cannot hear the patient, the count restarts when it can again, and
      // it runs only as far as the broker has been heard.
      const std::optional<HearingSpan> hearing = _hearingOf(patientId, now);

      if (!session.value().backgroundedAt && !sessionInstanceId.isEmpty() && lastTelemetry && hearing) {
        const QDateTime silentSince = hearing->from ? std::max(*lastTelemetry, *hearing->from) : *lastTelemetry;
        if (msecsBetween(silentSince, hearing->until) > kTelemetrySilenceBeforeAway.count()) {
          session.edit().backgroundedAt = silentSince;
          session.refresh();
          i = _indexOfKey(key);
          if (i < 0) continue;
        }
      }

      // Started after the pass: a command that fails at once reports, which may redraw.
      if (_isAbandoned(patientId, now)) abandoned.append(patientId);

      // Grouped again when a redraw during the pass changed the errors.
      if (groupedAt != _sessionErrorsVersion) {
        errorsByKey.clear();
        for (const SessionErrorModel& error : std::as_const(_sessionErrors)) errorsByKey[error.patientKey].append(error);
        groupedAt = _sessionErrorsVersion;
      }
      const QList<SessionErrorModel> errors =
          calculatePatientErrors(_activePatients[i], errorsByKey.value(key), now, hearing);
      if (errors.isEmpty()) continue;
      newCounts.insert(key, static_cast<int>(errors.size()));
      QList<EnumErrorProtocol> kinds;
      kinds.reserve(errors.size());
      for (const SessionErrorModel& error : errors) kinds.append(error.protocol);
      newKinds.insert(key, std::move(kinds));
    }

    _setErrorCounts(newCounts);

    QSet<int> liveKeys;
    QSet<int> needing;
    for (const PatientInformationData& card : std::as_const(_activePatients)) {
      liveKeys.insert(card.patientKey);
      const QList<EnumErrorProtocol> kinds = newKinds.value(card.patientKey);
      if (std::any_of(kinds.cbegin(), kinds.cend(), needsTheDoctor)) needing.insert(card.patientKey);
      _soundService->updatePatientErrors(kinds, card.patientKey);
    }
    _setPatientNeedsAttention(!needing.isEmpty());
    // Sets of cards that left by any road (offline, completion, rebuild) must not keep the alarm going.
    _soundService->clearStalePatientErrors(liveKeys);

    const QSet<int> neededBefore = std::exchange(_cardsNeedingTheDoctor, needing);
    for (qsizetype i = 0; i < _activePatients.size(); ++i) {
      const int key = _activePatients[i].patientKey;
      if (needing.contains(key) && !neededBefore.contains(key)) {
        // An earlier request for the same position that nobody carried out must
        // not swallow this one.
        if (_goToSessionIndex == i) setGoToSessionIndex(-1);
        setGoToSessionIndex(static_cast<int>(i));
        if constexpr (kTraces) {
          trace(QStringLiteral("Navigating to session index %1 (patient index %2) with %3 errors")
                    .arg(i)
                    .arg(key)
                    .arg(newCounts.value(key)));
        }
        break;
      }
    }

    QMap<int, int> kept;
    for (auto entry = _errorCounts.cbegin(); entry != _errorCounts.cend(); ++entry) {
      if (liveKeys.contains(entry.key())) kept.insert(entry.key(), entry.value());
    }
    _setErrorCounts(std::move(kept));

    _retryUndeliveredTerminates(now);

    for (const QString& patientId : std::as_const(abandoned)) _terminateIfAbandoned(patientId, now);
  } catch (...) {
    if constexpr (kTraces) trace(QStringLiteral("error tick failed"));
  }
  co_return;
}

bool HomeController::_hasCompletedLastRun(const QString& patientId) const {
  const auto* adapter = Registry::instance().find<LegacyPatientDataAdapter>();
  return adapter != nullptr && adapter->hasCompletedLastRun(patientId);
}

int HomeController::_indexOfKey(int patientKey) const {
  if (_positionsStale) _indexCards();
  const auto found = _positionByKey.constFind(patientKey);
  if (found == _positionByKey.cend()) return -1;
  if (*found < _activePatients.size() && _activePatients[*found].patientKey == patientKey) return *found;
  _indexCards();
  return _positionByKey.value(patientKey, -1);
}

bool HomeController::_isAbandoned(const QString& patientId, const QDateTime& now) {
  // One in flight or one being retried at its own pace: no second series.
  if (_terminatePending.contains(patientId) || _undelivered.contains(patientId)) return false;
  return _awayLongEnough(patientId, now);
}

bool HomeController::_awayLongEnough(const QString& patientId, const QDateTime& now) {
  const int index = indexOfPatient(patientId);
  if (index < 0) return false;
  const SessionData& session = _activePatients[index].sessionData.value();
  const std::optional<QDateTime> away = session.backgroundedAt;
  if (!away || session.sessionInstanceId.isEmpty()) return false;
  auto* adapter = Registry::instance().find<LegacyPatientDataAdapter>();
  // Only time the console could hear counts: not while the link is down or
  // suspect, and afresh from when it recovered.
  const std::optional<QDateTime> heardSince =
      adapter != nullptr ? adapter->silenceCountsFrom(patientId, now) : std::nullopt;
  return heardSince && msecsBetween(std::max(*away, *heardSince), now) >= kAutoTerminateMsecs;
}

void HomeController::_terminateIfAbandoned(const QString& patientId, const QDateTime& now) {
  if (!_isAbandoned(patientId, now)) return;
  const int index = indexOfPatient(patientId);
  const QString sessionInstanceId = _activePatients[index].sessionData.value().sessionInstanceId;
  // A card that stays (the command was not acknowledged) is evaluated like any other.
  _terminate(patientId, sessionInstanceId, false, false);
}

void HomeController::_retryUndeliveredTerminates(const QDateTime& now) {
  const bool healthy = _linkProbe.state && _linkProbe.state() == LiveLinkState::healthy;
  const quint64 heard = _heardCount();
  const QStringList ids = _undelivered.keys();
  for (const QString& patientId : ids) {
    const auto found = _undelivered.constFind(patientId);
    if (found == _undelivered.cend()) continue;
    const UndeliveredTerminate series = *found;
    const int index = indexOfPatient(patientId);
    const bool sameSession =
        index >= 0 && _activePatients[index].sessionData.value().sessionInstanceId == series.sessionInstanceId;
    // The session it was meant for is over, or an automatic one's patient came back: nothing to end.
    if (!sameSession || (!series.byDoctor && !_awayLongEnough(patientId, now))) {
      _undelivered.remove(patientId);
      _noteTerminateFailure(patientId, false);
      continue;
    }
    if (_terminatePending.contains(patientId) || !healthy) continue;
    // Not into a link that has said nothing since the last attempt failed (a frozen broker keeps it).
    if (_linkProbe.heardCount && heard == series.heardAtFailure) continue;
    if (msecsBetween(series.lastAttemptAt, now) < kTerminateRetryMsecs) continue;
    _terminate(patientId, series.sessionInstanceId, series.byDoctor, false);
  }
}

QStringList HomeController::unacknowledgedTerminateNames() const {
  QSet<QString> ids = _terminatePending;
  for (auto held = _undelivered.cbegin(); held != _undelivered.cend(); ++held) ids.insert(held.key());
  QStringList names;
  for (const QString& id : std::as_const(ids)) {
    const int position = indexOfPatient(id);
    const QString name = position >= 0 ? _activePatients[position].name().trimmed() : QString();
    names << (name.isEmpty() ? id : name);
  }
  names.sort(Qt::CaseInsensitive);
  return names;
}

std::optional<HomeController::UndeliveredTerminate> HomeController::undeliveredTerminate(
    const QString& patientId) const {
  const auto found = _undelivered.constFind(patientId);
  if (found == _undelivered.cend()) return std::nullopt;
  return *found;
}

void HomeController::cancelPendingTerminate(const QString& patientId) {
  const auto found = _undelivered.constFind(patientId);
  if (found == _undelivered.cend() || !found->byDoctor) return;
  _undelivered.remove(patientId);
  _noteTerminateFailure(patientId, false);
}

// ---- loading ----

QCoro::Task<> HomeController::getPatients() {
  QPointer<HomeController> self(this);
  _setLoading(true);
  try {
    co_await PatientController::to().fetchPatient();
    if (!self) co_return;
    co_await _rebuildActivePatientList();
    if (!self) co_return;
    co_await DoctorController::to().fetchDoctorStats();
  } catch (...) {
    if (self) {
      _setLiveListAnswered(true);
      _setLoading(false);
    }
    throw;
  }
  if (self) _setLoading(false);
}

QCoro::Task<> HomeController::refreshAllComponents() {
  QPointer<HomeController> self(this);
  _setLoading(true);
  try {
    co_await PatientController::to().fetchPatient();
    if (!self) co_return;
    co_await _rebuildActivePatientList();
    if (!self) co_return;
    cleanupInvalidErrors();
    co_await DoctorController::to().fetchDoctorStats();
    if (!self) co_return;
    // The day the schedule shows, not today: a refresh must not relabel another day's rows.
    QDateTime day = now();
    if (const auto* schedule = Registry::instance().find<PatientScheduleController>()) day = schedule->selectedDate();
    co_await DoctorController::to().fetchDoctorSchedule(day);
    if (!self) co_return;
    emit activePatientsChanged();
    emit updated();
    if (_rightSectionRefresh) _rightSectionRefresh();
  } catch (...) {
    if constexpr (kTraces) trace(QStringLiteral("refresh failed"));
  }
  if (!self) co_return;
  _setLiveListAnswered(true);
  _setLoading(false);
}

QCoro::Task<> HomeController::_rebuildActivePatientList() {
  QPointer<HomeController> self(this);
  try {
    // The new list is built aside and swapped in at the end, so the cards and
    // whatever the telemetry link does to them meanwhile stay in place.
    const QList<PatientInformationData> earlier = _activePatients;
    QSet<QString> earlierIds;
    for (const PatientInformationData& card : earlier) earlierIds.insert(card.patientId());

    QList<PatientInformationData> fetched;
    QSet<QString> fetchedIds;
    const QList<ShortPatientData> rows = PatientController::to().listPatientData();
    for (const ShortPatientData& row : rows) {
      const EnumPatientStatus status = row.patientStatus.value();
      if (status == EnumPatientStatus::offline) removeDismissedPatientId(row.patientId);
      // The server cannot say which session it means: a patient with an ended
      // one comes back through the link, by a session of its own.
      const bool liveCard = indexOfPatient(row.patientId) >= 0;
      if ((_dismissedSessions.contains(row.patientId) && !liveCard) || status == EnumPatientStatus::offline) continue;
      // An app that is only online runs no session (its last one completed or
      // was ended): a card would say "not started" and ask for another one.
      // The link brings the card when a session runs.
      const bool sessionHeard =
          liveCard && !_activePatients[indexOfPatient(row.patientId)].sessionData.value().sessionInstanceId.isEmpty();
      if (status != EnumPatientStatus::inSession && !sessionHeard) continue;
      // A list that still says "in session" after the run completed would bring
      // back a card with no session behind it.
      if (_hasCompletedLastRun(row.patientId)) continue;
      std::optional<PatientInformationData> card = co_await fetchCardRecord(row.id);
      if (!self) co_return;
      if (!card || card->patientId() != row.patientId || fetchedIds.contains(row.patientId)) continue;
      fetchedIds.insert(row.patientId);
      fetched.append(std::move(*card));
    }

    // From here on nothing waits: the list changes in one step.
    const QDateTime now = this->now().toUTC();
    const QList<PatientInformationData> current = _activePatients;
    QHash<QString, qsizetype> currentAt;
    QSet<int> held;
    for (const PatientInformationData& card : earlier) held.insert(card.patientKey);
    for (qsizetype i = 0; i < current.size(); ++i) {
      if (!currentAt.contains(current[i].patientId())) currentAt.insert(current[i].patientId(), i);
      held.insert(current[i].patientKey);
    }

    QList<PatientInformationData> rebuilt;
    QSet<QString> rebuiltIds;
    for (PatientInformationData& card : fetched) {
      const QString patientId = card.patientId();
      // Taken off while the records loaded (offline, completed, terminated):
      // that is newer than the list the rebuild started from.
      if (earlierIds.contains(patientId) && !currentAt.contains(patientId)) continue;
      if (_dismissedSessions.contains(patientId) && !currentAt.contains(patientId)) continue;
      if (_hasCompletedLastRun(patientId)) continue;
      if (const auto live = currentAt.constFind(patientId); live != currentAt.cend()) {
        // Same card, same key, same live state; only the record is new.
        PatientInformationData kept = current[*live];
        kept.data = card.data;
        rebuilt.append(std::move(kept));
      } else {
        card.patientKey = newPatientKey(held, rebuilt.size());
        held.insert(card.patientKey);
        rebuilt.append(std::move(card));
      }
      rebuiltIds.insert(patientId);
    }

    // Cards the server no longer lists stay: a card leaves by a completion,
    // going offline or an acknowledged terminate, never silently here. Only a
    // card that the list alone made, which never heard a session, goes once
    // the list says that no session runs.
    QSet<QString> listedIdle;
    for (const ShortPatientData& row : rows) {
      if (row.patientStatus.value() == EnumPatientStatus::online) listedIdle.insert(row.patientId);
    }
    for (const PatientInformationData& card : current) {
      const QString patientId = card.patientId();
      if (card.sessionData.value().sessionInstanceId.isEmpty() && listedIdle.contains(patientId)) continue;
      const QString instance = card.sessionData.value().sessionInstanceId;
      const auto* adapter = Registry::instance().find<LegacyPatientDataAdapter>();
      if (rebuiltIds.contains(patientId) ||
          isSessionDismissed(patientId, instance,
                             adapter != nullptr ? adapter->runStartOf(patientId, instance) : std::nullopt)) {
        continue;
      }
      rebuilt.append(card);
      rebuiltIds.insert(patientId);
    }

    setActivePatients(std::move(rebuilt));
    // An abandoned session goes the way the tick sends it: a terminate the broker must acknowledge.
    const QStringList onCards = QStringList(rebuiltIds.cbegin(), rebuiltIds.cend());
    for (const QString& patientId : onCards) _terminateIfAbandoned(patientId, now);
    if constexpr (kTraces) {
      trace(QStringLiteral("Rebuilt active patient list with %1 patients").arg(_activePatients.size()));
    }
    cleanupInvalidErrors();
  } catch (...) {
    if constexpr (kTraces) trace(QStringLiteral("rebuild failed"));
  }
  if (self) _setLiveListAnswered(true);
}

// ---- commands ----

QString HomeController::undeliveredTerminateText(const UndeliveredTerminate& undelivered) {
  return undelivered.byDoctor ? QStringLiteral("Terminate pending \u2014 will be sent when the link returns")
                              : QStringLiteral("Terminate not delivered \u2014 last attempt %1")
                                    .arg(undelivered.lastAttemptAt.toString(QStringLiteral("HH:mm:ss")));
}

QCoro::Task<bool> HomeController::terminateAndDismiss(QString patientId, QString sessionInstanceId) {
  return _terminate(std::move(patientId), std::move(sessionInstanceId), true, true);
}

QCoro::Task<bool> HomeController::_terminate(QString patientId, QString sessionInstanceId, bool byDoctor,
                                             bool announceRepeat) {
  QPointer<HomeController> self(this);
  // One command id per attempt series, so the patient side can tell a repeat from a new order.
  QString commandId;
  bool doctorsSeries = byDoctor;
  bool waitedForLink = false;
  if (const auto held = _undelivered.constFind(patientId);
      held != _undelivered.cend() && held->sessionInstanceId == sessionInstanceId) {
    commandId = held->commandId;
    doctorsSeries = doctorsSeries || held->byDoctor;
    waitedForLink = held->byDoctor;
  }
  if (commandId.isEmpty()) commandId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QDateTime attemptAt = now();
  // The run being ended, read before the link's answer (and whatever it brings) can drop it.
  auto* adapter = Registry::instance().find<LegacyPatientDataAdapter>();
  const std::optional<QString> runStart =
      adapter != nullptr ? adapter->runStartOf(patientId, sessionInstanceId) : std::nullopt;
  const bool wasPending = _terminatePending.contains(patientId);
  _terminatePending.insert(patientId);
  bool delivered = false;
  try {
    if (auto* commands = Registry::instance().find<SessionCommandService>()) {
      delivered = co_await commands->sendTerminate(patientId, sessionInstanceId, commandId);
    }
  } catch (...) {
    delivered = false;
  }
  if (!self) co_return delivered;
  if (!wasPending) _terminatePending.remove(patientId);

  if (!delivered) {
    // The session may still be running: the card stays so that the doctor
    // sees it, and the same command goes again once the broker can take it.
    const bool repeat = _undelivered.contains(patientId);
    if (indexOfPatient(patientId) >= 0) {
      _undelivered.insert(patientId, {sessionInstanceId, commandId, attemptAt, doctorsSeries, _heardCount()});
      _noteTerminateFailure(patientId, true);
      emit terminateFailedPatientIdsChanged();
    }
    if (!repeat || announceRepeat) {
      // The card says what becomes of it; the message says the same, not a retry the console makes itself.
      const auto held = _undelivered.constFind(patientId);
      showError(held != _undelivered.cend() ? undeliveredTerminateText(*held) : kNotDeliveredMessage,
                kNotDeliveredTitle);
    }
    co_return false;
  }

  _undelivered.remove(patientId);
  _noteTerminateFailure(patientId, false);
  if (waitedForLink && !announceRepeat) {
    // The card that said it was pending goes now: say when it went through.
    showTitledSnack({.title = QStringLiteral("Command sent"),
                     .message = QStringLiteral("Terminate command delivered at %1.")
                                    .arg(now().toString(QStringLiteral("HH:mm:ss")))});
  }
  const int position = indexOfPatient(patientId);
  if (position >= 0) dismissActivePatient(position);
  try {
    if (auto* live = Registry::instance().find<LegacyPatientDataAdapter>()) {
      live->_goOffline(patientId);
      live->_noteRunEnded(patientId);
    }
  } catch (...) {
  }
  addDismissedSession(patientId, sessionInstanceId, runStart);
  co_return true;
}

void HomeController::_noteTerminateFailure(const QString& patientId, bool failed) {
  if (failed == _terminateFailedPatientIds.contains(patientId)) return;
  if (failed) {
    _terminateFailedPatientIds.insert(patientId);
  } else {
    _terminateFailedPatientIds.remove(patientId);
  }
  emit terminateFailedPatientIdsChanged();
}

void HomeController::dismissActivePatient(int position) {
  if (position < 0 || position >= _activePatients.size()) return;
  const int key = _activePatients[position].patientKey;
  removeSessionErrors(key);
  _soundService->clearPatientErrors(key);
  _activePatients.removeAt(position);
  _positionsStale = true;
  emit activePatientsChanged();
  emit updated();
}

void HomeController::followLiveSessionChange() {
  if (_followUpTimer == nullptr) {
    _followUpTimer = new QTimer(this);
    _followUpTimer->setSingleShot(true);
    connect(_followUpTimer, &QTimer::timeout, this, &HomeController::_reloadAfterLiveChange);
  }
  // Not restarted: a burst of changes waits no longer than the first of them.
  if (!_followUpTimer->isActive()) _followUpTimer->start(kLiveChangeSettle);
}

void HomeController::_reloadAfterLiveChange() {
  auto* doctor = Registry::instance().find<DoctorController>();
  if (doctor == nullptr || doctor->token().isEmpty()) return;
  fetchStatsQuietly();
  // Only a schedule on screen: its own request counter keeps the newest day's answer.
  if (const auto* schedule = Registry::instance().find<PatientScheduleController>()) {
    fetchScheduleQuietly(schedule->selectedDate());
  }
}

void HomeController::toggleErrorSoundMute() {
  _soundService->toggleMute();
  emit updated();
}
