/*
 * Gives short free-function access to the controllers held in the registry, and derives two values
 * from the doctor controller: the bare id and a per-doctor storage key.
 */
#include "state/controllers.h"

#include "core/utils/registry.h"
#include "state/api_client_controller.h"
#include "state/clarity_controller.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "state/setting_controller.h"
#include "state/network_controller.h"

ApiClientController& apiClientController() { return ApiClientController::to(); }

ClarityController& clarityController() { return ClarityController::to(); }

GlobalController& globalController() { return GlobalController::to(); }

SettingController& settingController() { return SettingController::to(); }

DoctorController& doctorController() { return DoctorController::to(); }

NetworkController& networkController() { return NetworkController::to(); }

QCoro::Task<bool> showNoInternetDialog() { return networkController().showNoInternetDialog(); }

QString ownDoctorId() {
  const auto* doctor = Registry::instance().find<DoctorController>();
  return doctor != nullptr ? doctor->doctorId() : QString();
}

// Goes through the accessor, so unlike ownDoctorId() it registers a DoctorController when there is
// none. With id "42" the key "tour" becomes "tour:42"; while no id is known it stays "tour".
QString perDoctorStorageKey(const QString& key) {
  const QString id = doctorController().doctorId();
  return id.isEmpty() ? key : key + QLatin1Char(':') + id;
}
