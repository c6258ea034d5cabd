#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "core/utils/registry.h"
#include "data/models/session_data_model.h"
#include "state/session_completion_presenter.h"

class TextController;

// One request to show the session-completed dialog, as it was made.
struct SessionCompletionRequest {
  QString firstName;
  QString id;
  QString patientId;
  QString lastName;
  std::optional<SessionData> sessionData;
  QString sessionInstanceId;
  // The current the session was set to run at (mA); none until known. The live
  // intensity is no substitute: it reads 0 once stimulation has stopped.
  std::optional<double> setCurrent;
};

// The session-completed dialog: a summary of the finished session, the
// doctor's observation and the session's report. One dialog at a time;
// completions of other patients wait their turn in arrival order, so that
// nothing typed for one patient is thrown away by another's completion.
class SessionCompletionService : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(bool isDialogueOpen READ isDialogueOpen NOTIFY isDialogueOpenChanged)
  Q_PROPERTY(QString dialogPatientId READ dialogPatientId NOTIFY dialogPatientIdChanged)

 public:
  explicit SessionCompletionService(QObject* parent = nullptr);
  ~SessionCompletionService() override;
  // The registered instance, made and registered on first use.
  static SessionCompletionService& to();

  // What draws the dialogs. Without one a completion is announced by a
  // message and logged, and nothing stays open that nobody could close.
  static void setPresenter(SessionCompletionPresenter* presenter);
  static SessionCompletionPresenter* presenter();

  bool isDialogueOpen() const { return _isDialogueOpen; }
  // The displayed patient id of the open dialog; "" when closed.
  QString dialogPatientId() const { return _dialogPatientId; }
  QString sessionInstanceId() const { return _sessionInstanceId; }
  QString patientHashId() const { return _patientHashId; }
  // The open dialog's observation; nullptr while closed.
  TextController* observationController() const { return _observationController; }
  // The presenter's dialog on screen, when a window was there to show it over.
  QObject* dialog() const { return _dialog; }
  // Completions waiting for the open dialog to close.
  const QList<SessionCompletionRequest>& queued() const { return _queue; }
  // Every completion handed over since sign-in, in arrival order, whether shown, queued or turned away.
  const QList<SessionCompletionRequest>& requests() const { return _requests; }

  // id: the patient's record id; patientId: the displayed one. False when
  // that patient's completion is already open or waiting; true when it was
  // shown or queued.
  bool showSessionCompletionDialogue(const QString& firstName, const QString& id, const QString& patientId,
                                     const QString& lastName, const std::optional<SessionData>& sessionData,
                                     const QString& sessionInstanceId);
  // Closes the open dialog, if any, and shows the next waiting one.
  void _closeDialogue();
  // The same, only when the open dialog is of that patient (record id): a
  // patient's page that goes takes its own dialog along, never another's.
  void closeDialogueOf(const QString& patientHashId);
  // The close icon: closes without saving and reloads the patient data.
  void closeFromIcon();
  // "Generate Report" with the open dialog's ids and text.
  QCoro::Task<> generateReportFromDialog();
  QCoro::Task<> _onGenerateReportTapped(QString sessionInstanceId, QString patientHashId, QString observation);
  // Reloads the home page's schedule of its selected day.
  void refreshAppointmentsList();

  // Sign-out: the dialog, every waiting completion and the log of requests go without a word.
  void cancelForSignOut();

  // The day whose schedule the home page shows; today unless the home page says otherwise.
  void setScheduleDay(std::function<QDateTime()> day) { _scheduleDay = std::move(day); }

  static SessionCompletionSummary summaryFor(const SessionCompletionRequest& request);
  static QString _capitalizeFirstLetter(const QString& text);
  static QString _valueOrPlaceholder(const std::optional<QString>& text);
  static QString _formatIntensityMa(const std::optional<SessionData>& data);
  // The set current as "2.00 mA"; "-" while unknown.
  static QString _formatSetCurrentMa(const std::optional<double>& milliamperes);
  static QString _formatDurationMin(const std::optional<SessionData>& data);

 signals:
  void isDialogueOpenChanged();
  void dialogPatientIdChanged();

 private:
  static bool _isSamePatient(const SessionCompletionRequest& a, const SessionCompletionRequest& b);
  void _open(const SessionCompletionRequest& request);
  void _setDialogState(QObject* dialog, SessionCompletionDialogState state);
  void _refreshPatientData();
  // The set current from the session's record, into the dialog opened as openCount, if it still shows.
  QCoro::Task<> _loadSetCurrent(QString sessionInstanceId, int openCount);

  bool _isDialogueOpen = false;
  QString _dialogPatientId;
  QString _sessionInstanceId;
  QString _patientHashId;
  SessionCompletionRequest _current;
  // Raised by each opening: what was asked for one dialog never lands in the next.
  int _openCount = 0;
  TextController* _observationController = nullptr;
  QPointer<QObject> _dialog;
  QList<SessionCompletionRequest> _queue;
  QList<SessionCompletionRequest> _requests;
  std::function<QDateTime()> _scheduleDay;
  static inline SessionCompletionPresenter* _presenter = nullptr;
};

// The registered SessionCompletionService.
SessionCompletionService& sessionCompletionService();

// What sign-out calls: the report job, a pending report fetch, the dialog
// and its queue end without a word, the patient's report list is cleared, and
// a followed treatment report job ends with its form emptied.
void cancelSessionReportsForSignOut();
