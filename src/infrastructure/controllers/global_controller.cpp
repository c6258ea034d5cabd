/*
 * Takes the app version from the build settings in onReady and signals only when it differs from
 * the value held, at first "1.0.0".
 */
#include "infrastructure/controllers/global_controller.h"

#include "core/constants/build_settings.h"

GlobalController::GlobalController(QObject* parent) : QObject(parent) {}

GlobalController& GlobalController::to() { return Registry::instance().ensure<GlobalController>(); }

void GlobalController::onReady() {
  const QString version = BuildSettings::appVersion();
  if (version == _appVersion) return;
  _appVersion = version;
  emit appVersionChanged();
}
