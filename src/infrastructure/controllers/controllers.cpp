/*
 * Reaches the one shared DoctorController through the registry.
 */
#include "infrastructure/controllers/controllers.h"

#include "core/utils/registry.h"
#include "infrastructure/controllers/doctor_controller.h"

DoctorController& doctorController() { return DoctorController::to(); }

QString ownDoctorId() {
  // Null until a controller is registered; that reads as no id.
  const auto* doctor = Registry::instance().find<DoctorController>();
  return doctor != nullptr ? doctor->doctorId() : QString();
}

QString perDoctorStorageKey(const QString& key) {
  // May create the controller. Key "notes" with id "7" gives "notes:7".
  const QString id = doctorController().doctorId();
  return id.isEmpty() ? key : key + QLatin1Char(':') + id;
}
