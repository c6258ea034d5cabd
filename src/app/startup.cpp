#include "app/startup.h"

#include "app/ovra_app.h"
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
  // Filled in as the singletons come into being, in this order:
  // PatientTelemetryStore, MqttClientService, MqttMessageRouter,
  // PatientTelemetrySubscriber, the broker message stream to the router,
  // HomeController with LegacyPatientDataAdapter, SessionCommandService,
  // GlobalController, DashboardController, SettingController,
  // PatientController (ApiClientController, DoctorController),
  // SessionInstanceRepository, NotificationController,
  // SessionReportController, ProfileController (lazy), InstallerUpdateController.
}

void styleLoadingOverlay(OvraApp& window) { window.loadingOverlay()->applyStyle(); }

void runUserInterface(OvraApp& window) { window.run(new SplashScreen()); }

}  // namespace Startup
