/*
 * Decodes the presence payload and writes it back as JSON, as text and as a hash. The three static
 * readers end in one template, so the parsed JSON and the flat form follow the same key rules. An
 * earlier payload, where given, only offers its text for reuse.
 */
#include "live/models/presence_payload.h"

#include "live/models/flat_json.h"
#include "live/models/telemetry_wire.h"

namespace {
// `was` supplies no values: a missing "reason" is not filled in from it.
template <class Fields>
PresencePayload _decodePresence(const Fields& data, const PresencePayload& was) {
  PresencePayload p;
  p.userOnline = data.requiredBool("userOnline");
  p.reason = data.optionalString("reason", was.reason);
  return p;
}
}  // namespace

PresencePayload PresencePayload::fromJson(const json& data) {
  return _decodePresence(TelemetryWire::JsonFields(data), {});
}

PresencePayload PresencePayload::fromFlat(const FlatFields& data) { return _decodePresence(data, {}); }

PresencePayload PresencePayload::fromFlat(const FlatFields& data, const PresencePayload& was) {
  return _decodePresence(data, was);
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

// Absence of a reason goes into the hash through hashOf.
size_t qHash(const PresencePayload& payload, size_t seed) {
  return qHashMulti(seed, payload.userOnline, TelemetryWire::hashOf(payload.reason));
}
