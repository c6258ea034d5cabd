#include "features/profile/sign_out.h"

#include "core/utils/error_handling.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_store.h"
#include "state/api_client_controller.h"
#include "state/clarity_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/legacy_patient_data_adapter.h"
#include "state/patients/patient_controller.h"
#include "state/session_completion_service.h"
#include "state/spotlight_controller.h"

namespace SignOut {

QCoro::Task<void> perform() {
  auto& registry = Registry::instance();
  // A tour hidden behind a live error would come back over the sign-in screen once the errors go.
  if (auto* spotlight = registry.find<SpotlightController>()) spotlight->endForSignOut();
  // A report the leaving doctor asked for must not open over the next one's screens.
  cancelSessionReportsForSignOut();
  // A refusal or a stale list answering after the token went would land on the next doctor's screens.
  apiClientController().client().endRequestsInFlight();
  if (auto* mqtt = registry.find<MqttClientService>()) HomeActions::runDetached(mqtt->tearDownForLogout());
  auto& home = HomeController::to();
  home.setActivePatients({});
  auto& patients = patientController();
  patients.setListPatientData({});
  home.setSessionErrors({});
  if (auto* store = registry.find<PatientTelemetryStore>()) store->clearAll();
  if (auto* adapter = registry.find<LegacyPatientDataAdapter>()) adapter->clearForSignOut();
  home.clearForSignOut();
  patients.clearForSignOut();
  // The patients' recordings stay on this machine for the next doctor otherwise.
  HomeActions::runDetached(patients.clearAllCsvCache());

  auto& doctor = doctorController();
  doctor.clearSignedInDoctor();
  // The next doctor's failed sign-in or the window's closing would otherwise be counted under this one.
  if (auto* clarity = registry.find<ClarityController>()) clarity->forgetDoctor();
  QCoro::Task<void> removal = doctor.removeStoredToken();
  DashboardController::to().changePage(DashboardController::home);
  // The start screen reads the vault: it must find the token already gone,
  // or it would sign the leaving doctor straight back in.
  try {
    co_await std::move(removal);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  AuthNavigation::openStart();
}

}  // namespace SignOut
