#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/utils/enums.h"
#include "data/models/error_calculator.h"
#include "state/home/presence_staleness_tracker.h"
#include "data/models/error_model.h"
#include "live/patient_telemetry_store.h"

class HomeController;
class PatientLiveStream;
struct PatientInformationData;
struct ShortPatientData;

// True while the patient is using the patient app's session screens.
bool isPatientActivelyInApp(const std::optional<QString>& activeSurface, const std::optional<QString>& currentTask,
                            bool isForegrounded);

// The one writer of live telemetry into the home page: it follows every
// patient's live state in the store and folds it into the session cards, the
// device errors and the live status of the patient list; it decides when a
// patient counts as away, stale or gone, and what the session events do.
class PatientController;

class LegacyPatientDataAdapter final : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;

  // Whether the console can hear its patients at all. Silence is judged only
  // while its own broker link is up, and only for patients it is subscribed to.
  // isLinkUp means healthy: connected and heard from lately. healthyEpoch
  // goes up whenever the link becomes healthy again, so a blind spell
  // between two looks still restarts the count.
  struct LinkWatch {
    std::function<bool()> isLinkUp;
    std::function<bool(const QString& patientId)> isSubscribed;
    std::function<int()> healthyEpoch;
    // Packets heard from the broker so far; none: every look counts as heard.
    std::function<quint64()> heardCount;
  };

  static constexpr std::chrono::milliseconds kResyncInterval{1000};
  static constexpr std::chrono::milliseconds kStalenessInterval{2000};
  static constexpr std::chrono::milliseconds kStaleAfter{10000};
  // How long an error heard before any session was known waits for its card.
  static constexpr std::chrono::seconds kEarlyErrorKeptFor{60};

  LegacyPatientDataAdapter(HomeController& home, PatientTelemetryStore& store, QObject* parent = nullptr);
  ~LegacyPatientDataAdapter() override;

  // Only the first call has an effect.
  void start();
  bool isStarted() const { return _started; }

  // Tests put in their own clock, link and shorter intervals (before start).
  void setClock(Clock clock);
  void setLinkWatch(LinkWatch watch);
  void setIntervals(std::chrono::milliseconds resync, std::chrono::milliseconds staleness);

  // The patient's last run heard of has completed, and no other run has been
  // heard since: whatever the patient list says, there is no session to watch.
  bool hasCompletedLastRun(const QString& patientId) const;
  // The start, as the wire gave it, of the patient's run of this session
  // instance (empty text when the run gave none); none when the patient's
  // telemetry names no run of it.
  std::optional<QString> runStartOf(const QString& patientId, const QString& sessionInstanceId) const;
  // When a state holding session telemetry was last applied for the patient.
  std::optional<QDateTime> lastSessionTelemetryAt(const QString& patientId) const;
  // The moment from which silence of this patient counts, or none while it
  // may not be judged at all (link down, patient not subscribed). It is when
  // the console could last start hearing the patient (link up, subscribed):
  // what went unheard before then is no silence.
  std::optional<QDateTime> silenceCountsFrom(const QString& patientId, const QDateTime& now);
  // The span in which silence of this patient is its own: from
  // silenceCountsFrom to when the broker was last heard (a frozen broker
  // says nothing, so its patients' silence stops counting). None while
  // silence may not be judged at all.
  std::optional<HearingSpan> hearingOf(const QString& patientId, const QDateTime& now);
  bool isOfflineRaised(const QString& patientId) const { return _offlineRaised.value(patientId, false); }
  // Device errors heard before the patient's card existed, waiting for it.
  int pendingErrorCount(const QString& patientId) const { return int(_pendingErrors.value(patientId).size()); }
  const PresenceStalenessTracker& tracker() const { return _tracker; }

  // Sign-out: forgets every patient of the doctor who left, so the next one
  // starts with fresh streams and no runs, errors or offline marks carried over.
  void clearForSignOut();

 signals:
  // A staleness pass has run, whatever it found.
  void stalenessChecked();

 private:
  friend class HomeController;

  void _resync();
  // Listens to the patient's deliveries from now on.
  void _follow(const QString& patientId);
  void _apply(const QString& patientId, const PatientLiveState& state);
  // The home page hears of the cards' changes once per burst of deliveries, not once per message.
  void _flushUpdate();
  void _applyPresence(const QString& patientId, const PatientLiveState& state);
  void _applyHeadband(PatientInformationData& card, const HeadbandPayload& payload);
  void _applySession(PatientInformationData& card, const SessionTelemetryPayload& payload);
  static QString _safeIntensity(const std::optional<QString>& incoming, const QString& current);
  void _applyActivity(const QString& patientId, const PatientLiveState& state);
  void _applyEeg(PatientInformationData& card, const EegImpedancePayload& payload);
  void _ensureInActiveList(const QString& patientId);
  QCoro::Task<> _admit(QString patientId, QString recordId);
  PatientInformationData* _findInfo(const QString& patientId);
  // Every row of the patient in the shown and the complete list (handles of one status counted once).
  QList<ShortPatientData> _rowsOf(const QString& patientId) const;
  // Rows of both patient lists by patient id, built again on first use after either list changed.
  void _indexRows(const PatientController& patients) const;
  std::optional<ShortPatientData> _findShort(const QString& patientId) const;
  EnumPatientStatus _onlineStatusOf(const QString& patientId);
  void _restoreRowStatuses();

  void _checkStaleness();
  void _goOffline(const QString& patientId);
  void _raiseOfflineError(const QString& patientId);
  void _clearOfflineError(const QString& patientId);
  void _maybeFireEvent(const QString& patientId, const PatientLiveState& state);
  void _onSessionCompleted(const QString& patientId, const SessionCompletedPayload& event,
                           const std::optional<QString>& startedAt);
  static std::optional<QString> _runKey(const QString& sessionInstanceId, const std::optional<QString>& startedAt);
  bool _isSessionAlreadyCompleted(const QString& patientId, const SessionTelemetryPayload& payload) const;
  // A session message not applied before (not the same one carried along by presence or another kind).
  bool _isNewSessionMessage(const QString& patientId, const PatientLiveState& state);
  // Files the errors kept for the patient's run on its card, now that it exists.
  void _fileEarlyErrors(const QString& patientId);
  // The patient's run has ended (completed, or terminated here): until another
  // run is heard, an error that names no run is that one's.
  void _noteRunEnded(const QString& patientId);
  // Errors the headband lists as active, put on the card once, when it first
  // hears the headband: they may have been raised before the console listened.
  void _readHeadbandErrors(const QString& patientId, const PatientLiveState& state);
  // Notes a headband message not seen before; kinds cleared since the last one are forgotten.
  void _noteHeadband(const QString& patientId, const PatientLiveState& state);
  void _keepEarlyError(const QString& patientId, const PatientLiveState& state, const ErrorPayload& payload);
  // A completion of a run this console has already seen completed.
  // session: the state's session telemetry, if any.
  bool _isRepeatedCompletion(const QString& patientId, const QString& sessionInstanceId,
                             const SessionTelemetryPayload* session) const;

  // Notes whether the broker link is up now; true when it is.
  bool _noteLink(const QDateTime& now);
  void _sortPatientList();
  // Whether any row's status changed.
  bool _setRowStatus(const QString& patientId, EnumPatientStatus status);

  QPointer<HomeController> _home;
  PatientTelemetryStore& _store;
  Clock _clock;
  LinkWatch _link;
  std::chrono::milliseconds _resyncInterval = kResyncInterval;
  std::chrono::milliseconds _stalenessInterval = kStalenessInterval;
  QTimer _resyncTimer;
  QTimer _stalenessTimer;

  QHash<QString, QPointer<PatientLiveStream>> _subscriptions;
  mutable QHash<QString, QList<ShortPatientData>> _rowsById;
  mutable QPointer<const PatientController> _indexedRowsOf;
  mutable QMetaObject::Connection _listWatch;
  mutable QMetaObject::Connection _allWatch;
  mutable bool _rowsStale = true;
  // A list loaded since the last presence message may not be in order yet.
  mutable bool _sortDue = true;
  bool _started = false;
  bool _updateDue = false;
  QHash<QString, bool> _offlineRaised;
  QHash<QString, QDateTime> _lastSessionTelemetryAt;
  PresenceStalenessTracker _tracker{kStaleAfter};
  QHash<QString, std::shared_ptr<const SessionEvent>> _lastEventSeen;
  QSet<QString> _inFlight;
  QHash<QString, QSet<QString>> _completedRuns;
  // Runs whose completion was already acted on; unlike _completedRuns this
  // survives going offline, so a retained completion replayed later opens
  // nothing, and a run leaves it only when it is seen live again.
  QHash<QString, QSet<QString>> _announcedRuns;
  QHash<QString, quint64> _sessionMessagesSeen;
  struct EarlyError {
    QString sessionInstanceId;  // the run it came with; empty when no session was known yet
    SessionErrorModel error;
    QDateTime heardAt;
  };
  // Drops what waited too long for a card: an error of no known session lives kEarlyErrorKeptFor.
  void _expireEarlyErrors(const QDateTime& now);
  QHash<QString, QList<EarlyError>> _pendingErrors;
  QSet<QString> _runEnded;
  // Per patient: the headband messages seen, the kinds heard cleared since the
  // newest of them, and the card whose headband error list has been read.
  QHash<QString, quint64> _headbandMessagesSeen;
  QHash<QString, QList<EnumErrorProtocol>> _clearedSinceHeadband;
  QHash<QString, int> _headbandErrorsReadFor;
  bool _linkUp = false;
  int _linkEpoch = -1;
  std::optional<QDateTime> _linkUpSince;
  quint64 _heardSeen = 0;
  std::optional<QDateTime> _heardUntil;
  // Patients seen unsubscribed, and since when those seen so and then
  // subscribed again have been; the others count as heard since the link came up.
  QSet<QString> _seenUnsubscribed;
  QHash<QString, QDateTime> _subscribedSince;
};
