#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// The app configuration. Only the broker fields and studyMode are acted on;
// latestAppVersion, forceUpdate and appUrl are carried through untouched.
struct AppConfigData {
  std::optional<QString> mqttHost;
  std::optional<qint64> mqttPort;
  QString mqttUsername;
  QString mqttPassword;
  qint64 latestAppVersion = 1;
  bool forceUpdate = false;
  QString appUrl;
  bool studyMode = false;

  // The configuration in force until the backend's first answer; host,
  // credentials and installer address are settings of the build.
  static AppConfigData fallback();

  static AppConfigData fromJson(const json& object);
  ordered_json toJson() const;
};

// The configuration endpoint's answer; every envelope key is required.
struct AppConfigModel {
  AppConfigData data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static AppConfigModel fromJson(const json& object);
  ordered_json toJson() const;
};
