#pragma once

#include <QString>

// "v" + version + " ready — relaunch to install", with "Relaunch Now", which
// runs the downloaded installer through the registered update controller.
void showInstallerReadySnackbar(const QString& version);

// The text of that message.
QString installerReadyText(const QString& version);
