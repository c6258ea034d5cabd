#include "live/models/session_telemetry_payload.h"

#include "live/models/telemetry_wire.h"

using namespace JsonRead;
using TelemetryWire::optionalWhole;
using TelemetryWire::requiredWhole;
using TelemetryWire::wholeOr;

SessionTelemetryPayload SessionTelemetryPayload::fromJson(const json& data) {
  requireObject(data, "session data");
  static const QString kPending = QStringLiteral("pending");
  SessionTelemetryPayload p;
  p.connectionStatus = requiredString(data, "connection_status");
  p.mode = requiredString(data, "mode");
  p.startedAt = optionalString(data, "started_at");
  p.timeElapsed = requiredWhole(data, "time_elapsed");
  p.interruptedSeconds = wholeOr(data, "interrupted_seconds", 0);
  p.battery = optionalWhole(data, "battery");
  p.progress = requiredDouble(data, "progress");
  p.lastOnline = optionalString(data, "lastOnline");
  p.patientStartedSession = requiredBool(data, "patientStartedSession");
  p.sessionPausedAt = requiredString(data, "session_paused_at");
  p.sessionNumber = optionalWhole(data, "session_number");
  p.sessionInstanceId = requiredString(data, "session_instanceId");
  p.totalSessions = optionalWhole(data, "total_sessions");
  p.currentTask = optionalString(data, "current_task");
  p.currentIntensity = optionalString(data, "current_intensity");
  p.currentDeviceMode = requiredString(data, "current_device_mode");
  p.deviceSerialNumber = optionalString(data, "device_serial_number");
  p.eegRequired = requiredBool(data, "eeg_required");
  p.preEegProgress = requiredDouble(data, "pre-eeg_progress");
  p.postEegProgress = requiredDouble(data, "post-eeg_progress");
  p.tdcsProgress = requiredDouble(data, "tdcs_progress");
  p.preEegUploaded = requiredBool(data, "pre-eeg_uploaded");
  p.postEegUploaded = requiredBool(data, "post-eeg_uploaded");
  p.tdcsUploaded = requiredBool(data, "tdcs_uploaded");
  p.preEegStatus = stringOr(data, "pre-eeg_status", kPending);
  p.postEegStatus = stringOr(data, "post-eeg_status", kPending);
  p.tdcsStatus = stringOr(data, "tdcs_status", kPending);
  p.sessionDuration = requiredWhole(data, "session_duration");
  p.tdcsDuration = optionalWhole(data, "tdcs_duration");
  return p;
}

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
