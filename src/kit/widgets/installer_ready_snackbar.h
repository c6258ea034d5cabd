#pragma once

#include <QString>
#include <functional>

// "v" + version + " ready — relaunch to install", with "Relaunch Now", which
// runs relaunch.
void showInstallerReadySnackbar(const QString& version, std::function<void()> relaunch);

// The text of that message.
QString installerReadyText(const QString& version);
