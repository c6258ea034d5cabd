#include "live/models/headband_payload.h"

#include "live/models/telemetry_wire.h"

using namespace JsonRead;

HeadbandPayload HeadbandPayload::fromJson(const json& data) {
  HeadbandPayload p;
  p.status = requiredString(data, "status");
  p.battery = TelemetryWire::optionalWhole(data, "battery");
  p.isCharging = optionalBool(data, "isCharging");
  p.deviceErrors = TelemetryWire::textListOr(data, "deviceErrors");
  p.deviceSerialNumber = optionalString(data, "device_serial_number");
  return p;
}

ordered_json HeadbandPayload::toJson() const {
  ordered_json out;
  out["status"] = status.toStdString();
  out["battery"] = JsonWrite::optional(battery);
  out["isCharging"] = JsonWrite::optional(isCharging);
  ordered_json errors = ordered_json::array();
  for (const QString& e : deviceErrors) errors.push_back(e.toStdString());
  out["deviceErrors"] = std::move(errors);
  out["device_serial_number"] = JsonWrite::text(deviceSerialNumber);
  return out;
}

QString HeadbandPayload::toString() const {
  return TelemetryWire::TextForm("HeadbandPayload")
      .field("status", status)
      .field("battery", battery)
      .field("isCharging", isCharging)
      .field("deviceErrors", deviceErrors)
      .field("deviceSerialNumber", deviceSerialNumber)
      .done();
}

size_t qHash(const HeadbandPayload& payload, size_t seed) {
  using TelemetryWire::hashOf;
  return qHashMulti(seed, payload.status, hashOf(payload.battery), hashOf(payload.isCharging), payload.deviceErrors,
                    hashOf(payload.deviceSerialNumber));
}
