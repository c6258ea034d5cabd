/*
 * Decodes the three payloads of the event stream and turns each into JSON, text and a hash. Each
 * reader fills a local value key by key and returns it only when all reads have succeeded, so a
 * throw leaves no half-filled payload behind. The type to read is the caller's choice; nothing
 * here looks at the protocol name.
 */
#include "live/models/session_event_payloads.h"

#include <QHash>

#include "live/models/telemetry_wire.h"

using namespace JsonRead;
using TelemetryWire::TextForm;

SessionCompletedPayload SessionCompletedPayload::fromJson(const json& data) {
  SessionCompletedPayload p;
  // The wire spells this key with both an underscore and a capital, and toJson has to match it
  // letter for letter.
  p.sessionInstanceId = requiredString(data, "session_instanceId");
  p.incomplete = requiredBool(data, "incomplete");
  p.reason = optionalString(data, "reason");
  return p;
}

ordered_json SessionCompletedPayload::toJson() const {
  ordered_json out;
  out["session_instanceId"] = sessionInstanceId.toStdString();
  out["incomplete"] = incomplete;
  // Assigned even when there is no reason, so the key is present in the output either way.
  out["reason"] = JsonWrite::text(reason);
  return out;
}

QString SessionCompletedPayload::toString() const {
  return TextForm("SessionCompletedPayload")
      .field("sessionInstanceId", sessionInstanceId)
      .field("incomplete", incomplete)
      .field("reason", reason)
      .done();
}

// The optional goes through hashOf, which gives a missing reason a fixed hash of its own.
size_t qHash(const SessionCompletedPayload& payload, size_t seed) {
  return qHashMulti(seed, payload.sessionInstanceId, payload.incomplete, TelemetryWire::hashOf(payload.reason));
}

ErrorPayload ErrorPayload::fromJson(const json& data) {
  ErrorPayload p;
  p.error = requiredString(data, "error");
  p.title = requiredString(data, "title");
  p.message = requiredString(data, "message");
  return p;
}

ordered_json ErrorPayload::toJson() const {
  ordered_json out;
  out["error"] = error.toStdString();
  out["title"] = title.toStdString();
  out["message"] = message.toStdString();
  return out;
}

QString ErrorPayload::toString() const {
  return TextForm("ErrorPayload").field("error", error).field("title", title).field("message", message).done();
}

size_t qHash(const ErrorPayload& payload, size_t seed) {
  return qHashMulti(seed, payload.error, payload.title, payload.message);
}

ErrorClearedPayload ErrorClearedPayload::fromJson(const json& data) {
  ErrorClearedPayload p;
  p.error = requiredString(data, "error");
  return p;
}

ordered_json ErrorClearedPayload::toJson() const {
  ordered_json out;
  out["error"] = error.toStdString();
  return out;
}

QString ErrorClearedPayload::toString() const { return TextForm("ErrorClearedPayload").field("error", error).done(); }

// With a single field, the text's own hash under the caller's seed is enough.
size_t qHash(const ErrorClearedPayload& payload, size_t seed) { return qHash(payload.error, seed); }
