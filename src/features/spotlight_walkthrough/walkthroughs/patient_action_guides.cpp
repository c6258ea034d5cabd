/*
 * Shows one-step guides to controls on a patient's panel. Each public method describes its guide
 * as a record, and runGuide turns that record into a spotlight step and hands it to
 * PatientScopedGuide, which has the doctor pick a patient and tests the choice before the step
 * appears. The finish callback then takes the doctor back to the patient list.
 */
#include "features/spotlight_walkthrough/walkthroughs/patient_action_guides.h"

#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "state/patients/patient_panel_values.h"
#include "state/spotlight_controller.h"

namespace {
const QString kNoProtocol =
    QStringLiteral("This patient has no current protocol yet. Pick a patient with one to see this guide.");
const QString kWithProtocolPrompt =
    QStringLiteral("Pick a patient with a current protocol from this list to continue the guide.");

// Filled by position, so the order of the fields matters: two swapped strings would still compile.
// The message is shown when the predicate rejects a patient, and the prompt is the text of the
// selection step. The preparation may be left empty.
struct Guide {
  QString target;
  QString title;
  QString body;
  std::function<bool()> predicate;
  QString message;
  QString prompt;
  std::function<void()> preparation;
};

// Takes the record by value because the callers pass a temporary and return the task at once; the
// coroutine needs its own copy after its first suspension.
QCoro::Task<> runGuide(Guide guide) {
  // Comes before the patient check, so a guide already running is ended even when there is no
  // patient to go on with.
  co_await SpotlightController::to().cancel();
  if (!PatientScopedGuide::requirePatients()) co_return;
  SpotlightStep step;
  step.targetId = guide.target;
  step.title = guide.title;
  step.body = guide.body;
  step.showSkip = false;
  step.nextLabel = QStringLiteral("Got it");
  step.waitForTarget = true;
  co_await PatientScopedGuide::run(
      [step, preparation = guide.preparation](const QString&) -> QCoro::Task<QList<SpotlightStep>> {
        // Runs once the chosen patient has passed the predicate and before the step starts. The
        // test is needed because calling an empty std::function throws.
        if (preparation) preparation();
        co_return QList<SpotlightStep>{step};
      },
      QStringLiteral("spotlightWalkthroughManual:patient_action"), guide.message, guide.predicate, guide.prompt,
      []() -> QCoro::Task<> {
        PatientScopedGuide::resetSelection();
        co_return;
      });
}
}  // namespace

QCoro::Task<> PatientActionGuides::startScheduleSessionGuide() {
  return runGuide({QStringLiteral("spotlight_add_session_cta"), QStringLiteral("Schedule a Session"),
                   QStringLiteral("Tap here, then choose 'Add Single Session' to schedule one session for this patient."),
                   &PatientScopedGuide::currentPatientHasProtocol, kNoProtocol, kWithProtocolPrompt, {}});
}

QCoro::Task<> PatientActionGuides::startRescheduleSessionGuide() {
  // Asks for more than the other two guides: the patient needs a current protocol and at least one
  // session still scheduled.
  return runGuide(
      {QStringLiteral("spotlight_reschedule_session_cta"), QStringLiteral("Reschedule a Session"),
       QStringLiteral("Tap 'Reschedule Sessions' to move one or more of this patient's sessions to a new date."),
       &PatientScopedGuide::currentPatientHasReschedulableSession,
       QStringLiteral("This patient has no scheduled session to reschedule. Pick a patient with one to see this guide."),
       QStringLiteral("Pick a patient with a scheduled session from this list to continue the guide."), {}});
}

QCoro::Task<> PatientActionGuides::startEditPatientDetailsGuide() {
  // The preparation selects the details tab, so the panel is already switched when the step begins
  // to wait for the edit button.
  return runGuide({QStringLiteral("spotlight_patient_edit_button"), QStringLiteral("Edit Patient Details"),
                   QStringLiteral("Tap this pencil icon to edit this patient's details — name, contact info, "
                                  "diagnosis, and more."),
                   &PatientScopedGuide::currentPatientHasProtocol, kNoProtocol, kWithProtocolPrompt,
                   [] { patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab); }});
}
