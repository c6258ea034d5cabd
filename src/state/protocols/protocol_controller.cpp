/*
 * Holds the wizard's state and turns it into requests. createUpdateProtocol copies the reactive
 * values into a ProtocolWizardBody, sends it and reloads the patient. Both deletions call the
 * repository, then _resetWorkingProtocol, then _reloadAfterDelete; the reset comes first because
 * it empties the hub's sessions and would wipe what a reload had stored there. Each request keeps
 * a QPointer to this controller, since it may be destroyed while a reply is awaited.
 */
#include "state/protocols/protocol_controller.h"

#include <QPointer>
#include <stdexcept>

#include "core/utils/app_logger.h"
#include "core/utils/error_handling.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/snackbar.h"
#include "data/dto/protocol_wizard_body.h"
#include "data/repositories/protocol_repository.h"
#include "external/expandable_page_view/page_controller.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/patients/patient_controller.h"

namespace {
const QString kTag = QStringLiteral("PROTOCOL");
const QString kSaveFailed = QStringLiteral("Create / Update Protocol Failed");
const QString kDeleteProtocolFailed = QStringLiteral("Failed to delete Protocol");

QString _token() { return doctorController().token(); }
// Saves and deletions the doctor waits on.
ProtocolRepository _repository(QObject* owner) {
  return ProtocolRepository(apiClientController().clientFor(owner), &_token, Loading::blocking);
}

// Must be given a live exception: std::rethrow_exception on a null pointer is undefined. Anything
// not derived from std::exception has no text to read.
QString _describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
}  // namespace

ProtocolController::ProtocolController(QObject* parent)
    : QObject(parent), _pageController(new PageController(0, this)) {}

ProtocolController::~ProtocolController() = default;

ProtocolController& ProtocolController::to() { return Registry::instance().ensure<ProtocolController>(); }

ProtocolController& protocolController() { return ProtocolController::to(); }

void ProtocolController::changeProtocolStepPatientDetails(int step, int subStep) {
  protocolStep.set(step);
  protocolSubStep.set(subStep);
  // Steps 0 to 4 have a page. Others are still recorded above, but no page is turned for them.
  if (!_pageController->hasClients() || step < 0 || step >= kPageCount) return;
  // The same test that decides whether the panel shows the wizard: an empty
  // "protocol_id" shows it, so it must not freeze it.
  if (const auto* hub = Registry::instance().find<PatientController>(); hub && hub->selectedPatient()) {
    if (hub->patientHasProtocol(*hub->selectedPatient())) return;
  }
  _pageController->jumpToPage(step);
}

void ProtocolController::resetCreateProtocolPatientDetails() {
  protocolStep.set(0);
  // The page view outlives each panel: without this the next patient opens where the last one was left.
  _pageController->jumpToPage(0);
}

int ProtocolController::totalSessionDuration() const {
  const Plan& plan = sessionPlan.value();
  if (plan.isEmpty()) throw std::out_of_range("the plan has no first entry");
  return static_cast<int>(ProtocolWizardBody::treatmentDuration(plan));
}

QCoro::Task<bool> ProtocolController::createUpdateProtocol() {
  QPointer<ProtocolController> self(this);
  LoadingOverlay::show();
  ordered_json body;
  bool replace = false;
  try {
    PatientController& hub = patientController();
    if (!hub.selectedPatient()) throw std::runtime_error("no patient selected");
    ProtocolWizardBody wizard;
    wizard.userId = hub.selectedPatient()->data.id;
    // The wizard's switches say which assessments to hold, the body which to skip, so each is
    // negated: a baseline switch that is on gives skipAssessmentDay0 false.
    wizard.skipAssessmentDay0 = !baselineAssessment.value();
    wizard.skipAssessmentDay5 = !midlineAssessment.value();
    wizard.skipAssessmentDay10 = !endlineAssessment.value();
    wizard.totalDays = totalDays.value();
    wizard.totalSession = totalSessions.value();
    wizard.current = current.value();
    wizard.sessionType = sessionType.value();
    wizard.sessionPlan = sessionPlan.value();
    // The body is complete before the first suspension, so later edits in the wizard do not reach
    // a request under way.
    body = wizard.toJson();
    replace = !hub.patientSessionsV3().isEmpty();
  } catch (...) {
    errorHandling(std::current_exception());
    // This path returns before the dismissal at the end, so the overlay has to be taken down here.
    LoadingOverlay::dismiss();
    showError(kSaveFailed);
    co_return false;
  }
  const bool saved = co_await _repository(this).createUpdateProtocolRepo(std::move(body), replace);
  if (saved && self) {
    // The reload suspends, and the hub may be gone afterwards, so it is held by a QPointer and
    // tested again before its page changes.
    QPointer<PatientController> hub(&patientController());
    const QString id = hub->selectedPatient() ? hub->selectedPatient()->data.id : QString();
    co_await hub->reloadPatientRecord(id);
    if (hub) {
      hub->changePatientScreenPage(0, false);
      emit hub->updated();
    }
  }
  LoadingOverlay::dismiss();
  co_return saved;
}

QCoro::Task<bool> ProtocolController::deleteProtocol() {
  QPointer<ProtocolController> self(this);
  bool deleted = false;
  try {
    PatientController& hub = patientController();
    if (!hub.selectedPatient()) throw std::runtime_error("no patient selected");
    deleted = co_await _repository(this).deleteProtocolRepo(hub.selectedPatient()->data.id);
    if (!deleted) {
      showError(kDeleteProtocolFailed);
    } else if (self) {
      // Skipped when this controller went away during the request; the result is still returned.
      _resetWorkingProtocol();
      co_await _reloadAfterDelete();
    }
  } catch (...) {
    AppLogger::error(kTag, QStringLiteral("Delete protocol error: ") + _describe(std::current_exception()));
    errorHandling(std::current_exception());
    showError(kDeleteProtocolFailed);
    deleted = false;
  }
  co_return deleted;
}

// The ids are taken by value, so the coroutine keeps its own copies across the suspensions. An
// exception's own text is shown to the user, where deleteProtocol shows a fixed message.
QCoro::Task<bool> ProtocolController::deleteSession(QString sessionId, QString protocolId) {
  QPointer<ProtocolController> self(this);
  bool deleted = false;
  try {
    deleted = co_await _repository(this).deleteSession(sessionId, protocolId);
    if (deleted && self) {
      _resetWorkingProtocol();
      co_await _reloadAfterDelete();
      showSuccess(QStringLiteral("Session deleted successfully"));
    }
  } catch (...) {
    const QString what = _describe(std::current_exception());
    AppLogger::error(kTag, QStringLiteral("Delete session error: ") + what);
    errorHandling(std::current_exception());
    showError(what);
    deleted = false;
  }
  co_return deleted;
}

QCoro::Task<> ProtocolController::_reloadAfterDelete() {
  const QPointer<PatientController> hub(&patientController());
  const QString asked = hub->selectedPatient() ? hub->selectedPatient()->data.id : QString();
  co_await hub->patientDetailsController(asked);
  // Gone with the console while the record came: there is nothing left to follow.
  if (!hub) co_return;
  // The selection is read again because it may have changed during the wait: if A was asked for
  // and B is now open, the list follows B. With none selected it stays with A.
  const QString id = hub->selectedPatient() ? hub->selectedPatient()->data.id : asked;
  // The list follows in the background; the delete does not wait for it.
  [](QString recordId) -> QCoro::Task<> {
    // The lambda object dies once the call that starts it returns, so the id comes in as a
    // parameter, which the coroutine frame keeps; a capture would dangle.
    auto* patients = Registry::instance().find<PatientController>();
    if (patients == nullptr) co_return;
    QPointer<PatientController> alive(patients);
    co_await patients->fetchPatient();
    if (alive) alive->followPatientStatusFilter(recordId);
  }(id);
}

void ProtocolController::_resetWorkingProtocol() {
  sessionPlan.set({});
  totalDays.set(0);
  totalSessions.set(0);
  current.set(2.0);
  defaultPlanDuration.set(20);
  sessionDuration.set(20);
  prePostEeg.set(false);
  applyToAllSessions.set(true);
  sessionType.set(EnumSessionType::OVRA);
  sessionsPerDay.set(0);
  baselineAssessment.set(true);
  midlineAssessment.set(true);
  endlineAssessment.set(true);
  // Left filled, this list would make the next save a replacement, as createUpdateProtocol decides
  // by whether it is empty. Without a registered hub there is no list to clear.
  if (auto* hub = Registry::instance().find<PatientController>()) hub->setPatientSessionsV3({});
  protocolStep.set(0);
  protocolSubStep.set(0);
}
