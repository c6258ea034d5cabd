#pragma once

#include <QString>

#include "data/models/installer_version_data.h"

class InstallerUpdateController;

// Shows what the self-update has to tell the doctor; the console installs one
// at start-up.
class InstallerUpdatePresenter {
 public:
  virtual ~InstallerUpdatePresenter() = default;
  // The forced update's dialog over the window, following the controller's
  // state and progress, whose "Install Now" starts its download. An open one is replaced.
  virtual void showForcedUpdate(InstallerUpdateController& controller, const InstallerVersionData& data) = 0;
  // The message that a downloaded version is ready, with "Relaunch Now".
  virtual void showInstallerReady(const QString& version) = 0;
};
