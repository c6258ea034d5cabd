#pragma once

#include <QString>

#include "core/utils/json_reader.h"

// Body of the device registration: facts about the doctor's computer and the
// installed build. Only ever sent, so it has no reader.
struct DeviceRegistrationData {
  qint64 windowsSystemMemory = 0;
  QString windowsComputerName;
  qint64 windowsCoreCount = 0;
  QString windowsUserName;
  qint64 packageBuildNumber = 0;
  QString packageVersionName;

  ordered_json toJson() const;
};
