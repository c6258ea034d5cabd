#pragma once

#include <QString>

#include "core/utils/json_reader.h"

// The three keys every telemetry message carries, both directions.
class MqttEnvelope final {
 public:
  MqttEnvelope(QString protocol, QString commandID, json data);

  // Checks "protocol", "commandID" and "data" in that order and throws
  // JsonReadError with the first failure's fixed text; other keys are ignored.
  static MqttEnvelope fromJson(const json& object);
  // Same, taking the payload over instead of copying it.
  static MqttEnvelope fromJson(json&& object);

  const QString& protocol() const { return _protocol; }
  const QString& commandID() const { return _commandID; }
  // Always a JSON object.
  const json& data() const { return _data; }

  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const MqttEnvelope& a, const MqttEnvelope& b) = default;

 private:
  QString _protocol;
  QString _commandID;
  json _data;
};

size_t qHash(const MqttEnvelope& envelope, size_t seed = 0);
