/*
 * Words the installer-ready message and hands it, with the caller's relaunch as its action, to the
 * shared snack presenter.
 */
#include "kit/widgets/installer_ready_snackbar.h"

#include "core/utils/snackbar.h"

QString installerReadyText(const QString& version) {
  return QStringLiteral("v") + version + QStringLiteral(" ready — relaunch to install");
}

void showInstallerReadySnackbar(const QString& version, std::function<void()> relaunch) {
  SnackPresenter* presenter = snackPresenter();
  // With no presenter the message is dropped, not queued, and relaunch is not run.
  if (presenter == nullptr) return;
  ActionSnackRequest request;
  request.durationMs = SnackDurations::kInstallerReady;
  request.text = installerReadyText(version);
  request.actionLabel = QStringLiteral("Relaunch Now");
  request.action = std::move(relaunch);
  presenter->showActionSnack(request);
}
