/*
 * Builds the message for a downloaded installer and hands it, with a relaunch action, to the
 * current snack presenter; without a presenter nothing is shown.
 */
#include "shared/widgets/installer_ready_snackbar.h"

#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "infrastructure/controllers/installer_update_controller.h"

QString installerReadyText(const QString& version) {
  return QStringLiteral("v") + version + QStringLiteral(" ready — relaunch to install");
}

void showInstallerReadySnackbar(const QString& version) {
  SnackPresenter* presenter = snackPresenter();
  if (presenter == nullptr) return;
  ActionSnackRequest request;
  request.durationMs = SnackDurations::kInstallerReady;
  request.text = installerReadyText(version);
  request.actionLabel = QStringLiteral("Relaunch Now");
  // The controller is looked up when the action runs, not when the message is shown, so the lambda
  // holds no pointer that could go stale.
  request.action = [] {
    if (auto* controller = Registry::instance().find<InstallerUpdateController>()) {
      // Ends the process once the installer has run; nobody waits here.
      [[maybe_unused]] auto install = controller->launchSilentInstall();
    }
  };
  presenter->showActionSnack(request);
}
