/*
 * Runs one report job at a time, from the request through polling to opening the finished document
 * in the browser. Each run takes a number from _job and checks it after its waits, so a close, a
 * sign-out or a newer run ends it without a message. _generatingSessionId tells callers which
 * session is busy; a failing job clears it through _fail. openReportByReportId is a shorter path
 * for a report that already exists and leaves the job state alone.
 */
#include "state/session_report_controller.h"

#include <QPointer>
#include <QUrl>

#include "core/utils/link_opener.h"
#include "core/utils/owned_delay.h"
#include "core/utils/snackbar.h"
#include "data/repositories/session_report_repository.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/patients/patient_controller.h"

namespace {
QString _reportToken() { return doctorController().token(); }

// " Completed" becomes "completed", so the comparisons below need only the lower-case words.
QString _normalStatus(const QString& status) { return status.trimmed().toLower(); }

// The review learns the new report id; a review of another session keeps its own.
QCoro::Task<> _refreshSessionInstance(QString sessionInstanceId) {
  if (auto* patients = Registry::instance().find<PatientController>()) {
    co_await patients->refreshSessionInstanceIfLoaded(sessionInstanceId);
  }
}
}  // namespace

SessionReportController::SessionReportController(QObject* parent)
    : QObject(parent), _refresher(&_refreshSessionInstance) {}

SessionReportController& SessionReportController::to() { return Registry::instance().get<SessionReportController>(); }

SessionReportController& sessionReportController() { return SessionReportController::to(); }

void SessionReportController::onInit() {
  _isDisposed = false;
  _isCancelled = false;
}

void SessionReportController::onClose() {
  // Both flags are set before the id is cleared, because clearing it emits a signal and listeners
  // should already find the job stopped.
  _isCancelled = true;
  _isDisposed = true;
  _setGeneratingSessionId(std::nullopt);
}

// Unlike onClose, this leaves the controller usable: the next run resets _isCancelled. The count
// is not reset, so work begun before the sign-out can still be told apart later.
void SessionReportController::cancelForSignOut() {
  _isCancelled = true;
  ++_signOutCount;
  _setGeneratingSessionId(std::nullopt);
}

bool SessionReportController::isGenerating() const {
  return _generatingSessionId && !_generatingSessionId->trimmed().isEmpty();
}

bool SessionReportController::isGeneratingFor(const QString& sessionInstanceId) const {
  const QString id = sessionInstanceId.trimmed();
  if (id.isEmpty() || !_generatingSessionId) return false;
  return _generatingSessionId->trimmed() == id;
}

SessionReportRepository SessionReportController::_repository(Loading loading) {
  return SessionReportRepository(apiClientController().clientFor(this), &_reportToken, loading);
}

void SessionReportController::_setGeneratingSessionId(std::optional<QString> id) {
  if (_generatingSessionId == id) return;
  // Stored before the signal, so that listeners read the new value.
  _generatingSessionId = std::move(id);
  emit generatingSessionIdChanged();
}

// The number covers what the flags cannot. If job 1 is cancelled and job 2 then resets
// _isCancelled, job 1 wakes to find _job at 2 and stops.
bool SessionReportController::_stopped(quint64 job) const { return _isDisposed || _isCancelled || _job != job; }

void SessionReportController::_fail(quint64 job, const QString& message) {
  // A stopped job must not clear the id that a newer job has set, nor show its error to the next
  // user.
  if (_stopped(job)) return;
  _setGeneratingSessionId(std::nullopt);
  showError(message);
}

QCoro::Task<> SessionReportController::generateAndOpenReport(QString sessionInstanceId, QString patientHashId) {
  const QString sessionId = sessionInstanceId.trimmed();
  const QString patientId = patientHashId.trimmed();
  if (sessionId.isEmpty()) {
    showError(QStringLiteral("Session ID is missing. Cannot generate report."));
    co_return;
  }
  if (patientId.isEmpty()) {
    showError(QStringLiteral("Patient hash ID is missing. Cannot generate report."));
    co_return;
  }
  // Asked before isGenerating, which is true for the same session too and would give the less
  // exact message.
  if (isGeneratingFor(sessionId)) {
    showInfo(QStringLiteral("Report is already being generated for this session."));
    co_return;
  }
  if (isGenerating()) {
    showInfo(QStringLiteral("Another report is being generated. Please wait for it to finish."));
    co_return;
  }
  if (_isDisposed) co_return;

  // Set before the first wait, so that a second request in this same turn already sees it.
  const quint64 job = ++_job;
  _setGeneratingSessionId(sessionId);
  _isCancelled = false;
  showProgressSnack(QStringLiteral("Creating report…"));

  QPointer<SessionReportController> self(this);
  // Tests self first, as the controller may be destroyed during a wait and its members may be read
  // only after that test.
  const auto stopped = [self, job] { return !self || self->_stopped(job); };
  try {
    // The job runs behind its progress snacks, often while sessions are live.
    SessionReportRepository reports = _repository(Loading::background);
    const auto started = co_await reports.generateReport(patientId, sessionId);
    if (stopped()) co_return;
    // No answer, an error flag and an answer without data are treated alike. The server's own
    // message is shown unless it is blank.
    if (!started || started->error || !started->data) {
      const QString message = started ? started->message : QString();
      _fail(job, message.trimmed().isEmpty() ? QStringLiteral("Failed to start report generation.") : message);
      co_return;
    }
    const QString jobId = started->data->jobId.trimmed();
    if (jobId.isEmpty()) {
      _fail(job, QStringLiteral("Server did not return a job ID."));
      co_return;
    }
    QString status = _normalStatus(started->data->status);
    if (status == QLatin1String("failed")) {
      _fail(job, QStringLiteral("Report generation failed."));
      co_return;
    }
    if (status != QLatin1String("completed")) {
      showProgressSnack(status == QLatin1String("queued") ? QStringLiteral("Report queued. Waiting to start…")
                                                          : QStringLiteral("Report generation in progress…"));
    }

    for (int attempt = 0; !stopped() && attempt < kMaxPolls; ++attempt) {
      // Waits before asking, so the first poll comes one interval after the start.
      OwnedDelay wait(this, _pollInterval);
      if (!co_await wait || stopped()) break;
      const auto state = co_await reports.getJobStatus(jobId);
      if (stopped()) break;
      // A poll that fails is not a failed job: the last known status stays, and the round still
      // counts towards kMaxPolls.
      if (state && !state->error && state->data) {
        status = _normalStatus(state->data->status);
        if (status == QLatin1String("completed")) break;
        if (status == QLatin1String("failed")) {
          _fail(job, QStringLiteral("Report generation failed."));
          co_return;
        }
        // Attempt 0 is left out because 0 divides evenly by any interval and would bring the
        // message on the first poll.
        if (attempt > 0 && attempt % kStillGeneratingEvery == 0) {
          showProgressSnack(QStringLiteral("Still generating report. Please wait…"));
        }
      }
    }
    // A stop and a completed report both break out of the loop, so they are told apart here before
    // a timeout is reported.
    if (stopped()) co_return;
    if (status != QLatin1String("completed")) {
      _fail(job, QStringLiteral("Report generation timed out. Please try again later."));
      co_return;
    }

    showSuccess(QStringLiteral("Report ready. Opening in browser…"));
    const auto document = co_await reports.getReportBySessionInstance(sessionId);
    if (stopped()) co_return;
    if (!document || document->error || !document->data) {
      const QString message = document ? document->message : QString();
      _fail(job, message.trimmed().isEmpty() ? QStringLiteral("Report was generated but could not be retrieved.")
                                             : message);
      co_return;
    }
    if (!document->data->hasValidPdfUrl()) {
      _fail(job, QStringLiteral("Report URL is not available."));
      co_return;
    }
    // Strict mode makes a malformed address invalid, where the tolerant default would try to
    // repair it.
    const QUrl address(document->data->pdfUrl, QUrl::StrictMode);
    // Only a web address with a host is ever handed to the browser.
    if (!isWebAddress(address)) {
      _fail(job, QStringLiteral("Invalid report URL."));
      co_return;
    }

    // The job is over for callers once the address is known, so another report can be started
    // while the browser opens.
    _setGeneratingSessionId(std::nullopt);
    const bool opened = co_await openWebAddress(address);
    if (stopped()) co_return;
    // Only a warning, since the report exists; the session is refreshed all the same to pick it
    // up.
    if (!opened) showWarning(QStringLiteral("Could not open report in browser."), QStringLiteral("Oops!"));
    co_await _refresher(sessionId);
  } catch (const std::exception& e) {
    // An exception can arrive after a wait that outlived the controller, so self is tested before
    // _fail is called.
    if (!self) co_return;
    const QString text = QString::fromUtf8(e.what()).trimmed();
    self->_fail(job, text.isEmpty() ? QStringLiteral("Report generation failed.")
                                    : QStringLiteral("Report generation failed: ") + text);
  } catch (...) {
    if (self) self->_fail(job, QStringLiteral("Report generation failed."));
  }
}

QCoro::Task<> SessionReportController::openReportByReportId(QString reportId) {
  QPointer<SessionReportController> self(this);
  // The count is used rather than _isCancelled, which a new generateAndOpenReport after the next
  // sign-in would reset.
  const quint64 signOuts = _signOutCount;
  SessionReportRepository reports = _repository(Loading::blocking);
  const std::optional<QString> address = co_await reports.getUrlOfReport(reportId);
  // A report asked for before a sign-out is not opened after it.
  if (!self || self->_isDisposed || self->_signOutCount != signOuts) co_return;
  if (!address || address->isEmpty()) {
    showError(QStringLiteral("Could not fetch report. Please try again."));
    co_return;
  }
  const QUrl url(*address, QUrl::StrictMode);
  if (!isWebAddress(url)) {
    showError(QStringLiteral("Invalid report URL."));
    co_return;
  }
  // No member is touched after this wait, so no further check of self is needed.
  if (!co_await openWebAddress(url)) showWarning(QStringLiteral("Could not open report in browser."), QStringLiteral("Oops!"));
}
