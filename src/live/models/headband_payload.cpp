/*
 * Turns headband status data into a payload and back into JSON, text and a hash. Both fromJson and
 * fromFlat run the same template, which differs only in the reader passed in, so a field added
 * there reaches both paths. The previous payload only lends its strings for sharing and never
 * fills in a missing value.
 */
#include "live/models/headband_payload.h"

#include "live/models/flat_json.h"
#include "live/models/telemetry_wire.h"

namespace {
template <class Fields>
HeadbandPayload _decodeHeadband(const Fields& data, const HeadbandPayload& was) {
  HeadbandPayload p;
  // The one field that must be present: without it decoding throws, even if the previous payload
  // had a status.
  p.status = data.requiredString("status", was.status);
  // Through FlatFields a real number is cut toward zero, so 87.9 becomes 87; absent or null gives
  // no value.
  p.battery = data.optionalWhole("battery");
  p.isCharging = data.optionalBool("isCharging");
  p.deviceErrors = data.textListOr("deviceErrors");
  p.deviceSerialNumber = data.optionalString("device_serial_number", was.deviceSerialNumber);
  return p;
}
}  // namespace

HeadbandPayload HeadbandPayload::fromJson(const json& data) {
  return _decodeHeadband(TelemetryWire::JsonFields(data), {});
}

HeadbandPayload HeadbandPayload::fromFlat(const FlatFields& data) { return _decodeHeadband(data, {}); }

HeadbandPayload HeadbandPayload::fromFlat(const FlatFields& data, const HeadbandPayload& was) {
  return _decodeHeadband(data, was);
}

ordered_json HeadbandPayload::toJson() const {
  ordered_json out;
  out["status"] = status.toStdString();
  out["battery"] = JsonWrite::optional(battery);
  out["isCharging"] = JsonWrite::optional(isCharging);
  ordered_json errors = ordered_json::array();
  for (const QString& e : deviceErrors) errors.push_back(e.toStdString());
  // An empty list is still written as an array, because errors starts as one rather than as null.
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
