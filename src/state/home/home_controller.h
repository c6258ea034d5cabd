#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "core/utils/enums.h"
#include "core/utils/registry.h"
#include "data/models/error_calculator.h"
#include "data/models/error_model.h"
#include "data/models/patient_detail_model.h"

class ErrorSoundService;

// Live session monitoring on the home page: the cards of the patients whose
// session runs now, the device errors filed under their keys, and the
// one-second tick that turns both into error counts, the alarm, the pager
// jump and the automatic termination of an abandoned session.
class HomeController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(int homeSubPage READ homeSubPage WRITE setHomeSubPage NOTIFY homeSubPageChanged)
  Q_PROPERTY(int currentErrorIndex READ currentErrorIndex WRITE setCurrentErrorIndex NOTIFY currentErrorIndexChanged)
  Q_PROPERTY(int goToSessionIndex READ goToSessionIndex WRITE setGoToSessionIndex NOTIFY goToSessionIndexChanged)
  Q_PROPERTY(bool liveMonitoringInterrupted READ liveMonitoringInterrupted NOTIFY liveLinkChanged)
  Q_PROPERTY(bool liveMonitoringStopped READ liveMonitoringStopped NOTIFY liveLinkChanged)

 public:
  using Clock = std::function<QDateTime()>;

  // How the console hears the broker: idle while it is not meant to (signed
  // out), unhealthy while connecting, reconnecting or suspect, stopped once
  // the broker refused the console and nothing will try again before sign-in.
  enum class LiveLinkState { idle, healthy, unhealthy, stopped };
  struct LinkProbe {
    std::function<LiveLinkState()> state;
    // Local time of the last packet heard from the broker.
    std::function<std::optional<QDateTime>()> lastHeardAt;
    // Packets heard so far; none: every look counts as having heard the broker.
    std::function<quint64()> heardCount;
  };

  static constexpr std::chrono::milliseconds kErrorTickInterval{1000};
  // Silence of session telemetry after which the tick counts the app as away.
  static constexpr std::chrono::milliseconds kTelemetrySilenceBeforeAway{5000};
  // Time away after which the session is ended for the patient.
  static constexpr std::chrono::seconds kAutoTerminateAfter{120};
  // Changes of live sessions within this time make one reload of the schedule and the statistics.
  static constexpr std::chrono::milliseconds kLiveChangeSettle{1000};
  // Least time between two attempts of an undelivered terminate.
  static constexpr std::chrono::seconds kTerminateRetryInterval{10};

  // sound: the alarm; the process-wide one when not given.
  explicit HomeController(QObject* parent = nullptr);
  explicit HomeController(ErrorSoundService* sound, QObject* parent = nullptr);
  ~HomeController() override;
  // The registered instance, made and registered on first use.
  static HomeController& to();

  void onReady() override;
  void onClose() override;

  // Local time as the tick and the rebuild read it; tests put in their own.
  void setClock(Clock clock);
  QDateTime now() const;
  // The broker link as the live decisions read it; the registered broker client when not set.
  void setLinkProbe(LinkProbe probe);
  ErrorSoundService& soundService() const { return *_soundService; }

  // ---- reactive fields ----
  bool isLoading() const { return _isLoading; }
  int homeSubPage() const { return _homeSubPage; }
  void setHomeSubPage(int page);
  int currentErrorIndex() const { return _currentErrorIndex; }
  void setCurrentErrorIndex(int index);
  int goToSessionIndex() const { return _goToSessionIndex; }
  void setGoToSessionIndex(int index);

  // ---- live link ----
  // The console cannot hear the broker while a session is live or expected:
  // the banner shows, every card is marked stale and the alarm sounds.
  bool liveMonitoringInterrupted() const { return _liveInterrupted; }
  // Interrupted, and no reconnection will be tried before the next sign-in.
  bool liveMonitoringStopped() const { return _liveInterrupted && _liveStopped; }
  // When data was last heard from the broker; none before the first.
  std::optional<QDateTime> lastDataHeardAt() const { return _lastDataHeardAt; }
  // Reads the link again now rather than at the next tick.
  void refreshLiveLink();

  // ---- the cards ----
  // The card list has been rebuilt from the patient list at least once since
  // sign-in (or that rebuild failed): until then no card does not yet mean no session.
  bool liveListAnswered() const { return _liveListAnswered; }
  // One entry per session card, in card order.
  const QList<PatientInformationData>& activePatients() const { return _activePatients; }
  // Replaces the whole list in one change.
  void setActivePatients(QList<PatientInformationData> cards);
  // Gives the card a new key by the card-key rule and appends it; returns the key.
  int addActivePatient(PatientInformationData card);
  // Position of the first card of this patient; -1 when there is none.
  int indexOfPatient(const QString& patientId) const;
  // The first card of this patient, or nullptr. Valid until the list changes.
  PatientInformationData* findActivePatient(const QString& patientId);
  // Removes every card of this patient; the key of the first one, none when there was none.
  std::optional<int> removeActivePatientsOf(const QString& patientId);
  // The card-key rule: length + 1 unless held, else the smallest larger
  // number nobody holds.
  static int newPatientKey(const QSet<int>& held, qsizetype length);
  // The rule applied to the current list, with extra keys counting as held.
  int newPatientKey(const QSet<int>& alsoHeld = {}) const;

  // The patient's record as a new card with fresh live state, or none when it
  // could not be had. Leaves the patients page's selected patient alone.
  QCoro::Task<std::optional<PatientInformationData>> fetchCardRecord(QString recordId);

  // Patients with a dismissal on record, kept so until seen offline.
  QSet<QString> dismissedPatientIds() const;
  // Keeps every session of the patient off the cards.
  void addDismissedPatientId(const QString& patientId);
  // Keeps only this ended run off the cards: the patient's next session, or
  // this one started again (a new start time), is watched. startedAt: the
  // run's start as the wire gave it; none when unknown, which ends every run
  // of the session instance.
  void addDismissedSession(const QString& patientId, const QString& sessionInstanceId,
                           std::optional<QString> startedAt = std::nullopt);
  // startedAt none: the run is not known, and counts as ended when any run of the instance is.
  bool isSessionDismissed(const QString& patientId, const QString& sessionInstanceId,
                          const std::optional<QString>& startedAt = std::nullopt) const;
  void removeDismissedPatientId(const QString& patientId);

  // ---- device errors ----
  const QList<SessionErrorModel>& sessionErrors() const { return _sessionErrors; }
  void setSessionErrors(QList<SessionErrorModel> errors);
  // Replaces, in place, the error of the same card and kind, else appends.
  void upsertSessionError(const SessionErrorModel& error);
  // Appends unless the card already has an error of this kind; true when appended.
  bool addSessionErrorOnce(const SessionErrorModel& error);
  // Every error of the card, or only those of one kind; returns how many went.
  int removeSessionErrors(int patientKey, std::optional<EnumErrorProtocol> kind = std::nullopt);
  bool hasSessionError(int patientKey, EnumErrorProtocol kind) const;

  // The card's errors as the tick and the error overlay judge them: silence
  // counts only where the console could hear the patient.
  QList<SessionErrorModel> cardErrors(qsizetype position, const QDateTime& now);

  // Errors of each card as of the last tick; a card without errors has no entry.
  const QMap<int, int>& errorCounts() const { return _errorCounts; }
  bool hasErrorsAtIndex(int position) const;
  // Some card, as of the last tick, shows a state that needs the doctor (a
  // device error, an app away or a session ending), not only information.
  bool patientNeedsAttention() const { return _patientNeedsAttention; }
  // The card at position is one of those, as of the last tick.
  bool needsTheDoctorAt(int position) const;

  // Patients whose terminate command could not be handed to the broker and
  // whose card therefore stays.
  const QSet<QString>& terminateFailedPatientIds() const { return _terminateFailedPatientIds; }
  // Patients whose terminate command waits for the broker's acknowledgement.
  const QSet<QString>& terminatePendingPatientIds() const { return _terminatePending; }
  // An undelivered terminate, tried again under the same command id.
  struct UndeliveredTerminate {
    QString sessionInstanceId;
    QString commandId;
    QDateTime lastAttemptAt;
    // The doctor asked for it: it waits for the link and may be cancelled.
    bool byDoctor = false;
    // Packets heard when it failed; it goes again only once the broker is heard after that.
    quint64 heardAtFailure = 0;
  };
  std::optional<UndeliveredTerminate> undeliveredTerminate(const QString& patientId) const;
  // What the card and the message both say of a terminate the broker has not taken.
  static QString undeliveredTerminateText(const UndeliveredTerminate& undelivered);
  // The doctor's undelivered terminate is not sent after all.
  void cancelPendingTerminate(const QString& patientId);
  // Names of the patients whose terminate the broker has not acknowledged yet
  // (on its way, or held for the link), sorted: signing out drops them.
  QStringList unacknowledgedTerminateNames() const;

  // ---- operations ----
  void startErrorCalculation();
  QCoro::Task<> calculateAllPatientErrors();
  // A failing step passes its failure on, after the loading flag is cleared.
  QCoro::Task<> getPatients();
  // Never fails.
  QCoro::Task<> refreshAllComponents();
  // What the home page's right-hand section does at the end of a refresh
  // (reload, back to its first pages); nothing until that section exists.
  void setRightSectionRefresh(std::function<void()> refresh) { _rightSectionRefresh = std::move(refresh); }
  void cleanupInvalidErrors();
  // Sends the terminate command; only when the broker has acknowledged it is
  // the card removed and the patient dismissed. True when it was.
  QCoro::Task<bool> terminateAndDismiss(QString patientId, QString sessionInstanceId);
  void dismissActivePatient(int position);
  void toggleErrorSoundMute();
  // A session was ended, resumed or completed: the day's schedule (the day it
  // shows) and the statistics are read again shortly, once for all such
  // changes within kLiveChangeSettle, without the loading placeholder.
  void followLiveSessionChange();
  // After the cards and errors are gone at sign-out: forgets the counts,
  // dismissals and pending terminations of the doctor who left, silences the
  // alarm and reads the (torn down) link again.
  void clearForSignOut();

 signals:
  // The whole controller changed; views built on it as a whole redraw.
  void updated();
  void isLoadingChanged();
  void homeSubPageChanged();
  void activePatientsChanged();
  void sessionErrorsChanged();
  void errorCountsChanged();
  void patientNeedsAttentionChanged();
  void liveListAnsweredChanged();
  void currentErrorIndexChanged();
  void goToSessionIndexChanged();
  void dismissedPatientIdsChanged();
  void terminateFailedPatientIdsChanged();
  void liveLinkChanged();

 private:
  QCoro::Task<> _rebuildActivePatientList();
  // byDoctor: the doctor asked for it; announceRepeat: show the failure again for a patient already failing.
  QCoro::Task<bool> _terminate(QString patientId, QString sessionInstanceId, bool byDoctor, bool announceRepeat);
  // The automatic termination of a session whose patient app stayed away too
  // long, judged only on what the console could hear; started, not awaited.
  void _terminateIfAbandoned(const QString& patientId, const QDateTime& now);
  bool _isAbandoned(const QString& patientId, const QDateTime& now);
  bool _awayLongEnough(const QString& patientId, const QDateTime& now);
  // Sends again, at a steady pace, the terminates that did not get through.
  void _retryUndeliveredTerminates(const QDateTime& now);
  std::optional<HearingSpan> _hearingOf(const QString& patientId, const QDateTime& now);
  quint64 _heardCount() const;
  bool _sessionsExpected() const;
  int _indexOfKey(int patientKey) const;
  bool _hasCompletedLastRun(const QString& patientId) const;
  void _setLoading(bool loading);
  void _setErrorCounts(QMap<int, int> counts);
  void _setPatientNeedsAttention(bool needed);
  void _setLiveListAnswered(bool answered);
  void _noteTerminateFailure(const QString& patientId, bool failed);

  ErrorSoundService* _soundService;
  Clock _clock;

  bool _isLoading = false;
  int _homeSubPage = 0;
  QList<PatientInformationData> _activePatients;
  // Positions of the cards by patient id and by key, built again on first use after the list
  // changed: every live message looks its card up, which must not cost a scan of the cards.
  mutable QHash<QString, int> _positionById;
  mutable QHash<int, int> _positionByKey;
  mutable bool _positionsStale = true;
  // The card found last: the messages of one burst ask for the same card several times running.
  mutable qsizetype _lastFound = -1;
  mutable QString _lastFoundId;
  void _indexCards() const;
  struct DismissedRun {
    QString sessionInstanceId;  // empty: every session of the patient
    std::optional<QString> startedAt;  // none: every run of the instance
  };
  // Per patient, its ended runs.
  QHash<QString, QList<DismissedRun>> _dismissedSessions;
  QList<SessionErrorModel> _sessionErrors;
  // Goes up at every change of the errors, so a pass can tell whether what it gathered still holds.
  quint64 _sessionErrorsVersion = 0;
  QTimer* _errorTimer = nullptr;
  QTimer* _followUpTimer = nullptr;
  void _reloadAfterLiveChange();
  int _currentErrorIndex = 0;
  QMap<int, int> _errorCounts;
  // Cards whose errors asked for the doctor at the last tick: the pager turns to a card only
  // when it newly does, never for a notice such as "not started" on another card.
  QSet<int> _cardsNeedingTheDoctor;
  bool _patientNeedsAttention = false;
  bool _liveListAnswered = false;
  int _goToSessionIndex = -1;
  QSet<QString> _terminateFailedPatientIds;
  QSet<QString> _terminatePending;
  QHash<QString, UndeliveredTerminate> _undelivered;
  LinkProbe _linkProbe;
  std::function<void()> _rightSectionRefresh;
  bool _liveInterrupted = false;
  bool _liveStopped = false;
  QDateTime _interruptedSince;
  std::optional<QDateTime> _lastDataHeardAt;
};

// The registered HomeController.
HomeController& homeController();
