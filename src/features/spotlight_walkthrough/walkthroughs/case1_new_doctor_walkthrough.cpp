/*
 * Leads the doctor through adding a patient in three spotlight runs, because the screen has to
 * change between them: the dialog opens after the first and moves to its diagnosis step after the
 * second. The hooks on the first two runs end the current spotlight, change the screen and launch
 * the next run detached. The runs share one stamped key, extended with a suffix for the later two,
 * and a guarded pointer to the dialog, which the last hook closes.
 */
#include "features/spotlight_walkthrough/walkthroughs/case1_new_doctor_walkthrough.h"

#include <QDialog>

#include "core/utils/owned_delay.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "state/home/home_actions.h"
#include "state/spotlight_controller.h"

namespace {
// A QPointer becomes null when its dialog is destroyed, so a dialog deleted during the guide reads
// as no dialog instead of a stale address.
QPointer<QDialog>& guideDialog() {
  static QPointer<QDialog> dialog;
  return dialog;
}
}  // namespace

QDialog* Case1NewDoctorWalkthrough::openedDialog() { return guideDialog().data(); }

SpotlightStep Case1NewDoctorWalkthrough::introStep() {
  SpotlightStep s;
  s.targetId = QStringLiteral("spotlight_patients_section_add_patient_button");
  s.title = QStringLiteral("Add Your First Patient");
  s.body = QStringLiteral(
      "Create a patient profile to begin assigning treatment protocols, scheduling sessions, and tracking progress.");
  s.waitForTarget = true;
  return s;
}

SpotlightStep Case1NewDoctorWalkthrough::patientDetailsStep() {
  SpotlightStep s;
  s.targetId = QStringLiteral("spotlight_patient_details_page");
  s.title = QStringLiteral("Basic Details");
  s.body = QStringLiteral(
      "Fill in the patient's basic details here — name, contact number, age, sex, and handedness. For this guide, "
      "tap Next to continue on to Diagnosis, regardless of what's filled in.");
  s.waitForTarget = true;
  s.placement = SpotlightPlacement::right;
  return s;
}

QList<SpotlightStep> Case1NewDoctorWalkthrough::diagnosisSteps() {
  SpotlightStep classification;
  classification.targetId = QStringLiteral("spotlight_diagnosis_classification");
  classification.title = QStringLiteral("Diagnostic Classification");
  classification.body =
      QStringLiteral("Choose ICD 10 or ICD 11 — the coding standard used to search for and record the diagnosis.");
  // Of the three steps this one alone waits for its target, being the first shown after the dialog
  // changes step.
  classification.waitForTarget = true;
  SpotlightStep search;
  search.targetId = QStringLiteral("spotlight_diagnosis_search");
  search.title = QStringLiteral("Diagnosis");
  search.body = QStringLiteral("Search by name or code to find and select the patient's primary diagnosis.");
  SpotlightStep remarks;
  remarks.targetId = QStringLiteral("spotlight_diagnosis_remarks");
  remarks.title = QStringLiteral("Remarks");
  remarks.body = QStringLiteral("Optional — note severity, presentation, or sub-type details.");
  // Hooked to the last step, so the dialog stays up while the two steps before it are shown.
  remarks.onNext = []() -> QCoro::Task<> {
    _closeAddPatientDialog();
    co_return;
  };
  return {classification, search, remarks};
}

void Case1NewDoctorWalkthrough::_openAddPatientDialog() {
  // The dialog is made before the call returns; its handle is what the guide closes later.
  HomeActions::runDetached(NewAddPatientDialog::show(SpotlightController::mainWindow()));
  guideDialog() = NewAddPatientDialogBridge::_stepSetterOwner.data();
}

void Case1NewDoctorWalkthrough::_closeAddPatientDialog() {
  // Only the guide's own dialog: whatever opened above it stays as it is.
  if (auto* adding = qobject_cast<NewAddPatientDialog*>(guideDialog().data())) {
    adding->closeWithoutAsking();
  } else if (QDialog* dialog = guideDialog().data()) {
    dialog->reject();
  }
  // Cleared at once, so openedDialog() stops reporting the dialog even if the object itself is
  // destroyed later.
  guideDialog() = nullptr;
}

QCoro::Task<> Case1NewDoctorWalkthrough::startAddPatientGuide() {
  auto& spotlight = SpotlightController::to();
  co_await spotlight.finish();
  // The stamp gives each run a fresh key; a run stamped 1700000000000000 goes on to use that key
  // with ":details" and then ":diagnosis" added.
  const QString key = QStringLiteral("spotlightWalkthroughManual:add_patient:") + PatientScopedGuide::stamp();
  SpotlightStep intro = introStep();
  intro.onNext = [key]() -> QCoro::Task<> {
    // The intro ends before the dialog opens, and the dialog opens before the details run looks
    // for its target inside it.
    co_await SpotlightController::to().finish();
    _openAddPatientDialog();
    HomeActions::runDetached(_startPatientDetailsStep(key));
  };
  QList<SpotlightStep> steps{intro};
  co_await spotlight.start(std::move(steps), key);
}

QCoro::Task<> Case1NewDoctorWalkthrough::_startPatientDetailsStep(QString key) {
  SpotlightStep details = patientDetailsStep();
  details.onNext = [key]() -> QCoro::Task<> {
    co_await SpotlightController::to().finish();
    NewAddPatientDialogBridge::goToStep();
    OwnedDelay settle(&SpotlightController::to(), diagnosisDelay);
    // A false result from the delay ends the guide here, and the diagnosis run is not started.
    if (!co_await settle) co_return;
    HomeActions::runDetached(_startDiagnosisTour(key));
  };
  QList<SpotlightStep> steps{details};
  co_await SpotlightController::to().start(std::move(steps), key + QStringLiteral(":details"));
}

QCoro::Task<> Case1NewDoctorWalkthrough::_startDiagnosisTour(QString key) {
  co_await SpotlightController::to().start(diagnosisSteps(), key + QStringLiteral(":diagnosis"));
}
