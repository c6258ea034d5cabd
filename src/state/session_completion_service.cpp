/*
 * Takes finished sessions and shows them one at a time in a dialog drawn by the installed
 * presenter. A completion is announced, opened, queued or turned away by
 * showSessionCompletionDialogue, and closing the open dialog brings up the next in the queue. A
 * report request first saves the typed observation, if there is one, and then hands the ids to
 * SessionReportController. The ids, the text controller and the dialog handle belong to the open
 * dialog and are reset on close, so the coroutines carry copies across their waits and check
 * afterwards that the service and the dialog they started from are still there.
 */
#include "state/session_completion_service.h"

#include <QDebug>
#include <cmath>

#include "core/utils/app_logger.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "data/repositories/patient_repository.h"
#include "state/clinical_report_controller.h"
#include "state/doctor_controller.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
#include "state/session_report_controller.h"

SessionCompletionService::SessionCompletionService(QObject* parent) : QObject(parent) {}

SessionCompletionService::~SessionCompletionService() {
  if (_dialog && _presenter != nullptr) _presenter->dismissDialog(_dialog);
}

SessionCompletionService& SessionCompletionService::to() {
  return Registry::instance().ensure<SessionCompletionService>();
}

// Keeps the bare pointer and takes no ownership, so the installer must keep the presenter alive or
// set nullptr before it goes. The pointer is static and shared by the whole class.
void SessionCompletionService::setPresenter(SessionCompletionPresenter* presenter) { _presenter = presenter; }

SessionCompletionPresenter* SessionCompletionService::presenter() { return _presenter; }

SessionCompletionService& sessionCompletionService() { return SessionCompletionService::to(); }

namespace {
// The set current of the open patient's calendar session that this instance ran, when it is there.
std::optional<double> _setCurrentOnHand(const QString& recordId, const QString& sessionInstanceId) {
  const QString wanted = sessionInstanceId.trimmed();
  const auto* patients = Registry::instance().find<PatientController>();
  // The sessions listed belong to the patient on screen, so another patient's record id finds
  // nothing here. A blank instance id must stop as well: sessions without one read as "" below and
  // would match it.
  if (patients == nullptr || wanted.isEmpty() || !patients->isPatientOnScreen(recordId)) return std::nullopt;
  for (const PatientCalendarNewSession& session : patients->patientSessionsV3()) {
    // A match whose current is 0 is passed over like a miss. The empty result makes _open ask for
    // the session's record instead.
    if (session.sessionInstanceId.value_or(QString()).trimmed() == wanted && session.tdcsCurrent > 0) {
      return session.tdcsCurrent;
    }
  }
  return std::nullopt;
}
}  // namespace

bool SessionCompletionService::_isSamePatient(const SessionCompletionRequest& a, const SessionCompletionRequest& b) {
  // An unknown displayed id says nothing about who the patient is.
  const QString displayed = a.patientId.trimmed();
  // Two blank ids do not match, so two unidentified patients both get their dialog. " P7" and "P7"
  // do match, because both sides are trimmed.
  return !displayed.isEmpty() && displayed == b.patientId.trimmed();
}

bool SessionCompletionService::showSessionCompletionDialogue(const QString& firstName, const QString& id,
                                                             const QString& patientId, const QString& lastName,
                                                             const std::optional<SessionData>& sessionData,
                                                             const QString& sessionInstanceId) {
  // The set current is looked up on arrival, while the patient may still be on screen; a queued
  // request keeps that value until its turn.
  const SessionCompletionRequest request{firstName, id, patientId, lastName, sessionData, sessionInstanceId,
                                         _setCurrentOnHand(id, sessionInstanceId)};
  // Logged before the checks below, so that requests() also holds the completions they turn away.
  _requests.append(request);
  if (_presenter == nullptr) {
    // A dialog that cannot be drawn could never be closed either, and would
    // hold every later completion behind it.
    const QString title = summaryFor(request).title;
    AppLogger::warn(QStringLiteral("COMPLETION"), QStringLiteral("no presenter for the dialog: ") + title);
    showInfo(title);
    return true;
  }
  // _current describes a dialog only while one is open, hence the flag is tested with it.
  if (_isDialogueOpen && _isSamePatient(request, _current)) return false;
  for (const SessionCompletionRequest& waiting : _queue) {
    if (_isSamePatient(request, waiting)) return false;
  }
  // With A's dialog open, a completion of B is queued and returns true; a second one of B then
  // finds the first waiting and returns false. B opens when A closes.
  if (_isDialogueOpen) {
    _queue.append(request);
    return true;
  }
  _open(request);
  return true;
}

// Sets up the whole state of the dialog before the presenter draws it, because the callbacks
// handed over read the ids and the text from the members. The caller must have made sure that no
// dialog is open.
void SessionCompletionService::_open(const SessionCompletionRequest& request) {
  // Raised before the load below starts, so that the load carries this dialog's number and one
  // left over from an earlier dialog no longer matches.
  ++_openCount;
  _current = request;
  _sessionInstanceId = request.sessionInstanceId;
  _patientHashId = request.id;
  _observationController = new TextController(this);
  _isDialogueOpen = true;
  if (_dialogPatientId != request.patientId) {
    _dialogPatientId = request.patientId;
    emit dialogPatientIdChanged();
  }
  qDebug().noquote() << (request.sessionInstanceId.isEmpty()
                             ? QStringLiteral("sessionInstanceID: IS EMPTY")
                             : QStringLiteral("sessionInstanceID: ") + request.sessionInstanceId);

  if (_presenter != nullptr) {
    // The presenter may keep the callbacks longer than this service lives; the weak pointer turns
    // a late click into nothing.
    const QPointer<SessionCompletionService> self(this);
    _dialog = _presenter->showDialog(
        summaryFor(request), _observationController,
        [self] {
          if (self) self->closeFromIcon();
        },
        [self] {
          if (!self) return;
          // Started without waiting: a QCoro task runs at once and goes on after its handle is
          // dropped.
          [[maybe_unused]] auto running = self->generateReportFromDialog();
        });
    // Fetched only when the value was not on hand at arrival. The dialog shows "-" until the
    // answer comes.
    if (!request.setCurrent && !request.sessionInstanceId.trimmed().isEmpty()) {
      [[maybe_unused]] auto loading = _loadSetCurrent(request.sessionInstanceId.trimmed(), _openCount);
    }
  }
  // Sent last, so that listeners find dialog() and the text controller already in place.
  emit isDialogueOpenChanged();
}

void SessionCompletionService::_closeDialogue() {
  if (!_isDialogueOpen) return;
  // This dialog by its own handle: whatever else is on screen stays.
  if (_dialog && _presenter != nullptr) _presenter->dismissDialog(_dialog);
  // The dialog is dismissed before the text controller is deleted, since it edits that text.
  _dialog = nullptr;
  delete _observationController;
  _observationController = nullptr;
  _isDialogueOpen = false;
  _sessionInstanceId.clear();
  _patientHashId.clear();
  _current = {};
  if (!_dialogPatientId.isEmpty()) {
    _dialogPatientId.clear();
    emit dialogPatientIdChanged();
  }
  emit isDialogueOpenChanged();
  // Opens the next one only after the old state is cleared and both signals are out, so listeners
  // see a close and then an opening. takeFirst removes the request before it opens, so it does not
  // count as both waiting and open.
  if (!_queue.isEmpty()) _open(_queue.takeFirst());
}

void SessionCompletionService::closeDialogueOf(const QString& patientHashId) {
  if (!_isDialogueOpen || patientHashId.isEmpty() || _patientHashId != patientHashId) return;
  _closeDialogue();
}

// With another completion waiting, its dialog is already up when the reload starts.
void SessionCompletionService::closeFromIcon() {
  _closeDialogue();
  _refreshPatientData();
}

QCoro::Task<> SessionCompletionService::generateReportFromDialog() {
  if (!_isDialogueOpen) co_return;
  // Copied now, because closing the dialog deletes the controller that holds the text.
  const QString observation = _observationController ? _observationController->text() : QString();
  co_await _onGenerateReportTapped(_sessionInstanceId, _patientHashId, observation);
}

// Takes its arguments by value: _closeDialogue clears the members they come from while this
// coroutine still needs them.
QCoro::Task<> SessionCompletionService::_onGenerateReportTapped(QString sessionInstanceId, QString patientHashId,
                                                                QString observation) {
  const QString sessionId = sessionInstanceId.trimmed();
  const QString patientId = patientHashId.trimmed();
  if (sessionId.isEmpty()) {
    showError(QStringLiteral("Session not available. Cannot generate report."));
    co_return;
  }
  if (patientId.isEmpty()) {
    showError(QStringLiteral("Patient hash ID not available. Cannot generate report."));
    co_return;
  }
  auto* reports = Registry::instance().find<SessionReportController>();
  // Tested before anything is closed or saved, so a repeated click leaves the dialog and its text
  // as they are.
  if (reports != nullptr && reports->isGeneratingFor(sessionId)) {
    showInfo(QStringLiteral("Report is already being generated for this session."));
    co_return;
  }
  // Remembered to notice a sign-out during the waits below. The number is compared at the end, and
  // a difference drops the report.
  const quint64 signOuts = reports != nullptr ? reports->signOutCount() : 0;
  QPointer<SessionCompletionService> self(this);
  const QPointer<QObject> dialog = _dialog;
  const QString text = observation.trimmed();
  // Nothing to save, so the dialog closes at once and the next patient's may open while the report
  // is made.
  if (text.isEmpty()) {
    _closeDialogue();
  } else {
    // The dialog stays up while the text is saved, so a failed save can be
    // shown with the text still there to copy.
    if (dialog) _setDialogState(dialog, SessionCompletionDialogState::saving);
    bool saved = false;
    QPointer<PatientController> patients = Registry::instance().find<PatientController>();
    if (patients) saved = co_await patients->updatePatientSessionInstance(text, sessionId, false);
    if (!self) co_return;
    // The doctor may have closed the dialog during the save, and another patient's may now be
    // open. Comparing the handles keeps _closeDialogue from closing that one.
    const bool stillShown = dialog && dialog == _dialog;
    if (saved) {
      if (stillShown) _closeDialogue();
      // The review opens on the saved session only under its own patient.
      if (patients) co_await patients->showSavedSessionReview(patientId, sessionId);
      if (!self) co_return;
    } else {
      qDebug().noquote() << QStringLiteral("Failed to save observation: the session instance was not updated");
      if (stillShown) {
        _setDialogState(dialog, SessionCompletionDialogState::saveFailed);
      } else {
        // With its dialog gone, the failure has no other place to show than a message.
        showError(QStringLiteral("The observation could not be saved."));
      }
    }
  }
  // Reached after a failed save too: the report does not depend on the observation. The controller
  // is looked up again because the pointer from before the waits may no longer be valid.
  reports = Registry::instance().find<SessionReportController>();
  if (reports == nullptr || reports->signOutCount() != signOuts) co_return;
  co_await reports->generateAndOpenReport(sessionId, patientId);
}

void SessionCompletionService::_setDialogState(QObject* dialog, SessionCompletionDialogState state) {
  if (_presenter != nullptr) _presenter->setDialogState(dialog, state);
}

void SessionCompletionService::_refreshPatientData() {
  if (auto* home = Registry::instance().find<HomeController>()) {
    [[maybe_unused]] auto reload = home->getPatients();
  }
  if (auto* patients = Registry::instance().find<PatientController>()) {
    // Copied out, since the reloads started below may replace the selected patient.
    const QString id = patients->selectedPatient() ? patients->selectedPatient()->data.id : QString();
    if (!id.isEmpty()) {
      // The completion dialog and the live cards stay usable meanwhile.
      [[maybe_unused]] auto details = patients->patientDetailsController(id, Loading::background);
      [[maybe_unused]] auto sessions = patients->fetchPatientProtocolSessionsV3(id, Loading::background);
    }
  }
  refreshAppointmentsList();
}

void SessionCompletionService::refreshAppointmentsList() {
  auto* doctor = Registry::instance().find<DoctorController>();
  if (doctor == nullptr) return;
  // Without a day from the home page this is today at 00:00 local time.
  const QDateTime day = _scheduleDay ? _scheduleDay() : QDateTime(QDate::currentDate(), QTime(0, 0));
  [[maybe_unused]] auto schedule = doctor->fetchDoctorSchedule(day);
}

void SessionCompletionService::cancelForSignOut() {
  // Must come before _closeDialogue, which would otherwise open the next waiting patient's dialog
  // during the sign-out.
  _queue.clear();
  // Names and ids of the leaving doctor's patients; it would also only grow.
  _requests.clear();
  _closeDialogue();
}

QString SessionCompletionService::_capitalizeFirstLetter(const QString& text) {
  if (text.isEmpty()) return text;
  // The rest is lowered as well: "mARIA" gives "Maria", and "anna maria" gives "Anna maria".
  return text.left(1).toUpper() + text.mid(1).toLower();
}

QString SessionCompletionService::_valueOrPlaceholder(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return QStringLiteral("-");
  return text->trimmed();
}

QString SessionCompletionService::_formatIntensityMa(const std::optional<SessionData>& data) {
  if (!data) return QStringLiteral("-");
  bool ok = false;
  const double value = data->currentIntensity.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return QStringLiteral("-");
  return QString::number(value, 'f', 2) + QStringLiteral(" mA");
}

QString SessionCompletionService::_formatSetCurrentMa(const std::optional<double>& milliamperes) {
  if (!milliamperes || !std::isfinite(*milliamperes) || *milliamperes <= 0) return QStringLiteral("-");
  return QString::number(*milliamperes, 'f', 2) + QStringLiteral(" mA");
}

// Fills in the set current after the dialog is up. Each way out before the end leaves the "-"
// standing, because a missing value must not disturb the dialog.
QCoro::Task<> SessionCompletionService::_loadSetCurrent(QString sessionInstanceId, int openCount) {
  auto* patients = Registry::instance().find<PatientController>();
  if (patients == nullptr) co_return;
  QPointer<SessionCompletionService> self(this);
  std::optional<PatientInstanceModel> record;
  try {
    PatientRepository repository = patients->patientRepository(Loading::background);
    record = co_await repository.patientSessionInstance(sessionInstanceId);
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("COMPLETION"),
                     QStringLiteral("set current of ") + sessionInstanceId + QStringLiteral(": ") + e.what());
    co_return;
  }
  // self comes first, since the members may be read only while the service lives. If dialog 1
  // asked and dialog 2 is open when the answer comes, 1 is compared with 2 and the answer is
  // dropped.
  if (!self || !record || !_isDialogueOpen || _openCount != openCount) co_return;
  // Written as a negated comparison so that NaN is refused along with 0 and negative values. The
  // record must also carry the id that was asked for.
  if (record->data.id.trimmed() != sessionInstanceId || !(record->data.current > 0)) co_return;
  _current.setCurrent = record->data.current;
  if (_presenter != nullptr && _dialog) {
    _presenter->setCurrentIntensity(_dialog, _formatSetCurrentMa(_current.setCurrent));
  }
}

QString SessionCompletionService::_formatDurationMin(const std::optional<SessionData>& data) {
  if (!data || !std::isfinite(data->sessionDuration) || data->sessionDuration <= 0) return QStringLiteral("-");
  // Rounded to whole minutes with halves going up: 19.5 gives "20 min".
  return QString::number(static_cast<qint64>(std::round(data->sessionDuration))) + QStringLiteral(" min");
}

SessionCompletionSummary SessionCompletionService::summaryFor(const SessionCompletionRequest& request) {
  SessionCompletionSummary summary;
  // "anna" and "LEE" give "Anna Lee's Session Completed"; with no last name it is "Anna's Session
  // Completed".
  summary.title = _capitalizeFirstLetter(request.firstName);
  if (!request.lastName.isEmpty()) summary.title += QLatin1Char(' ') + _capitalizeFirstLetter(request.lastName);
  summary.title += QStringLiteral("'s") + QStringLiteral(" Session Completed");
  summary.patientId = _valueOrPlaceholder(request.patientId);
  summary.currentIntensity = _formatSetCurrentMa(request.setCurrent);
  summary.protocolDuration = _formatDurationMin(request.sessionData);
  summary.eeg = !request.sessionData ? QStringLiteral("-")
                : request.sessionData->eegRequired ? QStringLiteral("Yes")
                                                   : QStringLiteral("No");
  // The same two ids that _onGenerateReportTapped insists on, so the two conditions have to change
  // together.
  summary.canGenerate = !request.sessionInstanceId.trimmed().isEmpty() && !request.id.trimmed().isEmpty();
  return summary;
}

// Uses find throughout, so that signing out does not create a service just to cancel it.
// Cancelling the report controller raises its sign-out count, which also keeps an observation save
// still under way from starting a report afterwards.
void cancelSessionReportsForSignOut() {
  if (auto* reports = Registry::instance().find<SessionReportController>()) reports->cancelForSignOut();
  if (auto* completion = Registry::instance().find<SessionCompletionService>()) completion->cancelForSignOut();
  if (auto* patients = Registry::instance().find<PatientController>()) patients->clearPatientReports();
  if (auto* treatment = Registry::instance().find<ClinicalReportController>()) treatment->cancelForSignOut();
}
