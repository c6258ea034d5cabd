/*
 * Checks a telemetry message's three keys, then builds the envelope from them. Both fromJson forms
 * validate first, which lets the later lookups dereference what they find without testing again.
 * They differ only in whether the data is copied or moved out of the message.
 */
#include "live/models/mqtt_envelope.h"

#include <QHash>

#include "live/models/telemetry_wire.h"

namespace {
// Leaves object["data"] valid for the caller to take.
void _validate(const json& object) {
  const auto text = [&](const char* key) {
    // On a value that is not an object, find returns end(), so an array or a number is reported as
    // a missing protocol.
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
  };
  if (!text("protocol")) throw JsonReadError("MqttEnvelope: missing or non-string `protocol`");
  if (!text("commandID")) throw JsonReadError("MqttEnvelope: missing or non-string `commandID`");
  const auto data = object.find("data");
  if (data == object.end() || !data->is_object()) throw JsonReadError("MqttEnvelope: missing or non-object `data`");
}

QString _text(const json& object, const char* key) {
  // Needs _validate to have passed: the key must exist and hold a string.
  return QString::fromStdString(object.find(key)->get_ref<const std::string&>());
}
}  // namespace

// Checks nothing itself, so a direct caller must pass an object as data.
MqttEnvelope::MqttEnvelope(QString protocol, QString commandID, json data)
    : _protocol(std::move(protocol)), _commandID(std::move(commandID)), _data(std::move(data)) {}

MqttEnvelope MqttEnvelope::fromJson(const json& object) {
  _validate(object);
  return MqttEnvelope(_text(object, "protocol"), _text(object, "commandID"), *object.find("data"));
}

MqttEnvelope MqttEnvelope::fromJson(json&& object) {
  _validate(object);
  // Argument order does not matter here: the move empties only the data member, and both texts
  // live under other keys.
  return MqttEnvelope(_text(object, "protocol"), _text(object, "commandID"), std::move(*object.find("data")));
}

ordered_json MqttEnvelope::toJson() const {
  ordered_json out;
  out["protocol"] = _protocol.toStdString();
  out["commandID"] = _commandID.toStdString();
  out["data"] = ordered_json(_data);
  return out;
}

QString MqttEnvelope::toString() const {
  return TelemetryWire::TextForm("MqttEnvelope")
      .field("protocol", _protocol)
      .field("commandID", _commandID)
      .raw("data", QString::fromStdString(_data.dump()))
      .done();
}

size_t qHash(const MqttEnvelope& envelope, size_t seed) {
  return qHashMulti(seed, envelope.protocol(), envelope.commandID(), std::hash<json>{}(envelope.data()));
}
