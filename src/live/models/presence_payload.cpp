#include "live/models/presence_payload.h"

#include "live/models/telemetry_wire.h"

using namespace JsonRead;

PresencePayload PresencePayload::fromJson(const json& data) {
  PresencePayload p;
  p.userOnline = requiredBool(data, "userOnline");
  p.reason = optionalString(data, "reason");
  return p;
}

ordered_json PresencePayload::toJson() const {
  ordered_json out;
  out["userOnline"] = userOnline;
  out["reason"] = JsonWrite::text(reason);
  return out;
}

QString PresencePayload::toString() const {
  return TelemetryWire::TextForm("PresencePayload").field("userOnline", userOnline).field("reason", reason).done();
}

size_t qHash(const PresencePayload& payload, size_t seed) {
  return qHashMulti(seed, payload.userOnline, TelemetryWire::hashOf(payload.reason));
}
