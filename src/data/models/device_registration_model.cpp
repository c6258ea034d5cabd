/*
 * Writes the registration body with every key present, so a fact that was not collected goes out
 * as 0 or an empty text.
 */
#include "data/models/device_registration_model.h"

ordered_json DeviceRegistrationData::toJson() const {
  ordered_json out;
  out["windowsSystemMemory"] = windowsSystemMemory;
  out["windowsComputerName"] = windowsComputerName.toStdString();
  out["windowsCoreCount"] = windowsCoreCount;
  out["windowsUserName"] = windowsUserName.toStdString();
  out["packageBuildNumber"] = packageBuildNumber;
  out["packageVersionName"] = packageVersionName.toStdString();
  return out;
}
