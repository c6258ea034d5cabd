/*
 * Turns the live session state from its wire form into a typed payload and back, and gives it a
 * text form and a hash. One template holds the key list for both readers, the parsed JSON and the
 * flat form. The same fields are listed again by hand in toJson, toString and qHash, so a new
 * field has to be added in each of them, while the defaulted comparison picks it up by itself.
 */
#include "live/models/session_telemetry_payload.h"

#include "live/models/flat_json.h"
#include "live/models/telemetry_wire.h"

using namespace JsonRead;

namespace {
// Reads the keys in the order written, so with several bad keys the first one decides the error.
// `was` is only a source of texts to share: a key missing now is not filled from it. JsonFields
// ignores those arguments, and they exist so that this body compiles for both readers.
template <class Fields>
SessionTelemetryPayload _decodeSession(const Fields& data, const SessionTelemetryPayload& was) {
  // Made once per reader type and then shared, so a status that falls back to it needs no new
  // text.
  static const QString kPending = QStringLiteral("pending");
  SessionTelemetryPayload p;
  p.connectionStatus = data.requiredString("connection_status", was.connectionStatus);
  p.mode = data.requiredString("mode", was.mode);
  p.startedAt = data.optionalString("started_at", was.startedAt);
  // Whole numbers may arrive as reals: over parsed JSON, 12.9 is read as 12.
  p.timeElapsed = data.requiredWhole("time_elapsed");
  // The fallback stands in for an absent value only; over parsed JSON a value of the wrong kind
  // still throws.
  p.interruptedSeconds = data.wholeOr("interrupted_seconds", 0);
  p.battery = data.optionalWhole("battery");
  p.progress = data.requiredDouble("progress");
  // Unlike the other texts here, this one is read without offering the earlier payload's text.
  p.lastOnline = data.optionalString("lastOnline");
  p.patientStartedSession = data.requiredBool("patientStartedSession");
  // Required although it is empty while the session is not paused: the sender has to include the
  // key in both cases.
  p.sessionPausedAt = data.requiredString("session_paused_at", was.sessionPausedAt);
  p.sessionNumber = data.optionalWhole("session_number");
  p.sessionInstanceId = data.requiredString("session_instanceId", was.sessionInstanceId);
  p.totalSessions = data.optionalWhole("total_sessions");
  p.currentTask = data.optionalString("current_task", was.currentTask);
  p.currentIntensity = data.optionalString("current_intensity", was.currentIntensity);
  p.currentDeviceMode = data.requiredString("current_device_mode", was.currentDeviceMode);
  p.deviceSerialNumber = data.optionalString("device_serial_number", was.deviceSerialNumber);
  p.eegRequired = data.requiredBool("eeg_required");
  // These keys mix a hyphen and an underscore, unlike the member names, and must stay the same
  // here and in toJson.
  p.preEegProgress = data.requiredDouble("pre-eeg_progress");
  p.postEegProgress = data.requiredDouble("post-eeg_progress");
  p.tdcsProgress = data.requiredDouble("tdcs_progress");
  p.preEegUploaded = data.requiredBool("pre-eeg_uploaded");
  p.postEegUploaded = data.requiredBool("post-eeg_uploaded");
  p.tdcsUploaded = data.requiredBool("tdcs_uploaded");
  // A status left out counts as pending, the same value the members start with.
  p.preEegStatus = data.stringOr("pre-eeg_status", kPending, was.preEegStatus);
  p.postEegStatus = data.stringOr("post-eeg_status", kPending, was.postEegStatus);
  p.tdcsStatus = data.stringOr("tdcs_status", kPending, was.tdcsStatus);
  p.sessionDuration = data.requiredWhole("session_duration");
  p.tdcsDuration = data.optionalWhole("tdcs_duration");
  return p;
}
}  // namespace

SessionTelemetryPayload SessionTelemetryPayload::fromJson(const json& data) {
  // Checked before any key is read, so a payload that is not an object is reported as such and not
  // as a missing key.
  requireObject(data, "session data");
  return _decodeSession(TelemetryWire::JsonFields(data), {});
}

SessionTelemetryPayload SessionTelemetryPayload::fromFlat(const FlatFields& data) { return _decodeSession(data, {}); }

// Meant for a run of payloads from one patient, where most texts repeat from one to the next.
SessionTelemetryPayload SessionTelemetryPayload::fromFlat(const FlatFields& data, const SessionTelemetryPayload& was) {
  return _decodeSession(data, was);
}

// Writes all keys in the order they are decoded, whether or not the payload had them: an absent
// "interrupted_seconds" comes back as 0 and an absent status as "pending". The output can
// therefore hold more than was received.
ordered_json SessionTelemetryPayload::toJson() const {
  using JsonWrite::optional;
  using JsonWrite::text;
  ordered_json out;
  out["connection_status"] = text(connectionStatus);
  out["mode"] = text(mode);
  out["started_at"] = text(startedAt);
  out["time_elapsed"] = timeElapsed;
  out["interrupted_seconds"] = interruptedSeconds;
  out["battery"] = optional(battery);
  out["progress"] = progress;
  out["lastOnline"] = text(lastOnline);
  out["patientStartedSession"] = patientStartedSession;
  out["session_paused_at"] = text(sessionPausedAt);
  out["session_number"] = optional(sessionNumber);
  out["session_instanceId"] = text(sessionInstanceId);
  out["total_sessions"] = optional(totalSessions);
  out["current_task"] = text(currentTask);
  out["current_intensity"] = text(currentIntensity);
  out["current_device_mode"] = text(currentDeviceMode);
  out["device_serial_number"] = text(deviceSerialNumber);
  out["eeg_required"] = eegRequired;
  out["pre-eeg_progress"] = preEegProgress;
  out["post-eeg_progress"] = postEegProgress;
  out["tdcs_progress"] = tdcsProgress;
  out["pre-eeg_uploaded"] = preEegUploaded;
  out["post-eeg_uploaded"] = postEegUploaded;
  out["tdcs_uploaded"] = tdcsUploaded;
  out["pre-eeg_status"] = text(preEegStatus);
  out["post-eeg_status"] = text(postEegStatus);
  out["tdcs_status"] = text(tdcsStatus);
  out["session_duration"] = sessionDuration;
  out["tdcs_duration"] = optional(tdcsDuration);
  return out;
}

// Labels the values with the member names, not the wire keys, so this text cannot be read back by
// the decoders.
QString SessionTelemetryPayload::toString() const {
  return TelemetryWire::TextForm("SessionTelemetryPayload")
      .field("connectionStatus", connectionStatus)
      .field("mode", mode)
      .field("startedAt", startedAt)
      .field("timeElapsed", timeElapsed)
      .field("interruptedSeconds", interruptedSeconds)
      .field("battery", battery)
      .field("progress", progress)
      .field("lastOnline", lastOnline)
      .field("patientStartedSession", patientStartedSession)
      .field("sessionPausedAt", sessionPausedAt)
      .field("sessionNumber", sessionNumber)
      .field("sessionInstanceId", sessionInstanceId)
      .field("totalSessions", totalSessions)
      .field("currentTask", currentTask)
      .field("currentIntensity", currentIntensity)
      .field("currentDeviceMode", currentDeviceMode)
      .field("deviceSerialNumber", deviceSerialNumber)
      .field("eegRequired", eegRequired)
      .field("preEegProgress", preEegProgress)
      .field("postEegProgress", postEegProgress)
      .field("tdcsProgress", tdcsProgress)
      .field("preEegUploaded", preEegUploaded)
      .field("postEegUploaded", postEegUploaded)
      .field("tdcsUploaded", tdcsUploaded)
      .field("preEegStatus", preEegStatus)
      .field("postEegStatus", postEegStatus)
      .field("tdcsStatus", tdcsStatus)
      .field("sessionDuration", sessionDuration)
      .field("tdcsDuration", tdcsDuration)
      .done();
}

// Hashes the fields in four groups, each result seeding the next, so all of them and the caller's
// seed reach the final value. Optionals pass through hashOf. A field left out here would still
// leave equal payloads with equal hashes, but would cause more collisions.
size_t qHash(const SessionTelemetryPayload& p, size_t seed) {
  using TelemetryWire::hashOf;
  size_t h = qHashMulti(seed, p.connectionStatus, p.mode, hashOf(p.startedAt), p.timeElapsed, p.interruptedSeconds,
                        hashOf(p.battery), p.progress, hashOf(p.lastOnline), p.patientStartedSession);
  h = qHashMulti(h, p.sessionPausedAt, hashOf(p.sessionNumber), p.sessionInstanceId, hashOf(p.totalSessions),
                 hashOf(p.currentTask), hashOf(p.currentIntensity), p.currentDeviceMode, hashOf(p.deviceSerialNumber));
  h = qHashMulti(h, p.eegRequired, p.preEegProgress, p.postEegProgress, p.tdcsProgress, p.preEegUploaded,
                 p.postEegUploaded, p.tdcsUploaded);
  return qHashMulti(h, p.preEegStatus, p.postEegStatus, p.tdcsStatus, p.sessionDuration, hashOf(p.tdcsDuration));
}
