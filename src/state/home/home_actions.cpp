/*
 * Switches to the patients page for both shortcuts and reaches the add-patient dialog through one
 * stored callback.
 */
#include "state/home/home_actions.h"

#include <QTimer>

#include "state/home/dashboard_controller.h"
#include "state/patients/patient_controller.h"

namespace {
std::function<void()>& opener() {
  static std::function<void()> open;
  return open;
}
}  // namespace

namespace HomeActions {

void setAddPatientDialogOpener(std::function<void()> open) { opener() = std::move(open); }

void onAddPatient() {
  DashboardController::to().changePage(DashboardController::patients);
  // The opener is read when the timer fires; destroying the dashboard controller first cancels the
  // call.
  QTimer::singleShot(kAddPatientDialogDelayMs, &DashboardController::to(), [] {
    if (const auto& open = opener()) open();
  });
}

void onScheduleSession() {
  auto& patients = PatientController::to();
  patients.changePatientScreenPage(0, true);
  // Not awaited, so the page can show before the fetch has finished.
  runDetached(patients.fetchPatient());
  DashboardController::to().changePage(DashboardController::patients);
}

}  // namespace HomeActions
