/*
 * Makes the starting live state of a session and lists a state as ordered key and value pairs.
 */
#include "data/models/session_data_model.h"

// The member initialisers run on each call, so startedAt is the moment of the call and not a time
// shared between states.
SessionData initSessionDataModel() { return SessionData{}; }

SessionData::Fields SessionData::toJson() const {
  // The keys mix underscores, hyphens and camel case, and readers have to match them exactly. An
  // unknown battery becomes an invalid QVariant, so it stays distinct from 0, while a level of 80
  // is passed as 80. The mode is wrapped with fromValue to keep its enum type. lastOnline,
  // backgroundedAt and tdcsDuration are not in the list, so code that needs them must read the
  // struct.
  return {
      {QStringLiteral("connection_status"), connectionStatus},
      {QStringLiteral("patient_id"), patientId},
      {QStringLiteral("patient_name"), patientName},
      {QStringLiteral("mode"), QVariant::fromValue(mode)},
      {QStringLiteral("started_at"), startedAt},
      {QStringLiteral("time_elapsed"), timeElapsed},
      {QStringLiteral("interrupted_seconds"), interruptedSeconds},
      {QStringLiteral("session_duration"), sessionDuration},
      {QStringLiteral("battery"), battery ? QVariant(*battery) : QVariant()},
      {QStringLiteral("progress"), progress},
      {QStringLiteral("isCharging"), isCharging},
      {QStringLiteral("patientStartedSession"), patientStartedSession},
      {QStringLiteral("sessionPausedAt"), sessionPausedAt},
      {QStringLiteral("session_number"), sessionNumber},
      {QStringLiteral("session_instanceId"), sessionInstanceId},
      {QStringLiteral("total_sessions"), totalSessions},
      {QStringLiteral("current_task"), currentTask},
      {QStringLiteral("current_intensity"), currentIntensity},
      {QStringLiteral("current_device_mode"), currentDeviceMode},
      {QStringLiteral("device_serial_number"), deviceSerialNumber},
      {QStringLiteral("eeg_required"), eegRequired},
      {QStringLiteral("pre_eeg_uploaded"), preEegUploaded},
      {QStringLiteral("post_eeg_uploaded"), postEegUploaded},
      {QStringLiteral("tdcs_uploaded"), tdcsUploaded},
      // Always 0 in this form, whatever progress is held.
      {QStringLiteral("pre-eeg_progress"), 0},
      {QStringLiteral("post-eeg_progress"), 0},
      {QStringLiteral("tdcs_progress"), 0},
      {QStringLiteral("pre-eeg_status"), preEegStatus},
      {QStringLiteral("post-eeg_status"), postEegStatus},
      {QStringLiteral("tdcs_status"), tdcsStatus},
  };
}
