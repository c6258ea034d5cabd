/*
 * Supplies the app configuration either from the build's settings or from the backend's answer,
 * and writes it back as JSON. AppConfigModel::fromJson reads the envelope and leaves its "data" to
 * AppConfigData::fromJson. That reader does not start from fallback(), so a partial answer is not
 * filled up with the build's broker settings.
 */
#include "data/models/app_config_model.h"

#include "core/constants/build_settings.h"

using namespace JsonRead;

namespace {
// The standard MQTT port for connections without TLS.
constexpr qint64 kFallbackMqttPort = 1883;
}

AppConfigData AppConfigData::fallback() {
  AppConfigData d;
  // Fields not set here keep the struct's defaults: version 1, no forced update, study mode off.
  d.mqttHost = BuildSettings::fallbackMqttHost();
  d.mqttPort = kFallbackMqttPort;
  d.mqttUsername = BuildSettings::fallbackMqttUsername();
  d.mqttPassword = BuildSettings::fallbackMqttPassword();
  d.appUrl = BuildSettings::fallbackAppUrl();
  return d;
}

AppConfigData AppConfigData::fromJson(const json& object) {
  requireObject(object, "app config");
  AppConfigData d;
  // Host and port stay unset when the answer lacks them, so a caller must check both before
  // connecting. Of the build's settings only appUrl, below, steps in for a missing key.
  d.mqttHost = optionalString(object, "mqttHost");
  d.mqttPort = optionalInt(object, "mqttPort");
  d.mqttUsername = stringOr(object, "mqttUsername");
  d.mqttPassword = stringOr(object, "mqttPassword");
  d.latestAppVersion = intOr(object, "latestAppVersion", 1);
  d.forceUpdate = boolOr(object, "forceUpdate", false);
  d.appUrl = stringOr(object, "appUrl", BuildSettings::fallbackAppUrl());
  d.studyMode = boolOr(object, "studyMode", false);
  return d;
}

ordered_json AppConfigData::toJson() const {
  ordered_json out;
  out["mqttHost"] = JsonWrite::text(mqttHost);
  out["mqttPort"] = JsonWrite::optional(mqttPort);
  out["mqttUsername"] = mqttUsername.toStdString();
  out["mqttPassword"] = mqttPassword.toStdString();
  out["latestAppVersion"] = latestAppVersion;
  out["forceUpdate"] = forceUpdate;
  out["appUrl"] = appUrl.toStdString();
  out["studyMode"] = studyMode;
  return out;
}

AppConfigModel AppConfigModel::fromJson(const json& object) {
  requireObject(object, "app config envelope");
  AppConfigModel m;
  m.data = requiredModel<AppConfigData>(object, "data");
  // The helper receives the whole model and fills statusCode, error and message, which is why they
  // are not read here.
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json AppConfigModel::toJson() const {
  ordered_json out;
  out["data"] = data.toJson();
  JsonWrite::envelope(out, *this);
  return out;
}
