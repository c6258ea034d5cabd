#include "app/startup.h"

#include "app/ovra_app.h"
#include "core/utils/registry.h"
#include "features/home/controllers/dashboard_controller.h"
#include "infrastructure/controllers/api_client_controller.h"
#include "infrastructure/controllers/doctor_controller.h"
#include "infrastructure/controllers/global_controller.h"
#include "infrastructure/controllers/setting_controller.h"
#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "features/auth/screens/splash_screen.h"
#include "shared/widgets/loading_overlay_widget.h"

namespace Startup {

bool openStore() {
  auto& store = KeyValueStore::instance();
  if (!store.open(KeyValueStore::defaultFilePath())) {
    AppLogger::error(QStringLiteral("STARTUP"), QStringLiteral("the local store could not be opened"));
    return false;
  }
  return store.openBox(QStringLiteral("recent_diagnosis")) != nullptr;
}

OvraApp* prepareWindow() { return new OvraApp(); }

void registerSingletons() {
  auto& registry = Registry::instance();
  // Telemetry (store, broker client, router, subscriber, message stream),
  // HomeController with LegacyPatientDataAdapter and SessionCommandService
  // come first once they exist.
  registry.put(std::make_unique<GlobalController>());
  // Its initialisation names the screen, which makes the one ClarityController.
  registry.put(std::make_unique<DashboardController>());
  registry.put(std::make_unique<SettingController>());
  // PatientController goes here; its construction makes these two.
  ApiClientController::to();
  DoctorController::to();
  // Then SessionInstanceRepository (permanent), NotificationController,
  // SessionReportController, ProfileController (lazy), InstallerUpdateController.
}

void styleLoadingOverlay(OvraApp& window) { window.loadingOverlay()->applyStyle(); }

void runUserInterface(OvraApp& window) { window.run(new SplashScreen()); }

}  // namespace Startup
