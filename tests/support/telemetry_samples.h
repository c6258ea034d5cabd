#pragma once

// Payloads of the frequent telemetry messages as a headband sends them.
namespace TelemetrySamples {

// Every key of a session message, in table order, so that toJson gives it back verbatim.
inline constexpr const char* kSession =
    R"({"connection_status":"connected","mode":"tdcs","started_at":"2025-03-04T09:30:00.000Z","time_elapsed":125,)"
    R"("interrupted_seconds":4,"battery":81,"progress":42.5,"lastOnline":"2025-03-04T09:32:05.000Z",)"
    R"("patientStartedSession":true,"session_paused_at":"","session_number":5,"session_instanceId":"si-7",)"
    R"("total_sessions":20,"current_task":"tdcs","current_intensity":"1.5","current_device_mode":"stimulation",)"
    R"("device_serial_number":"HB-1","eeg_required":true,"pre-eeg_progress":100.0,"post-eeg_progress":0.0,)"
    R"("tdcs_progress":40.0,"pre-eeg_uploaded":true,"post-eeg_uploaded":false,"tdcs_uploaded":false,)"
    R"("pre-eeg_status":"completed","post-eeg_status":"pending","tdcs_status":"in_progress","session_duration":20,)"
    R"("tdcs_duration":12})";

inline constexpr const char* kHeadband =
    R"({"status":"connected","battery":77,"isCharging":false,"deviceErrors":["tdcsNotWorking"],)"
    R"("device_serial_number":"HB-1"})";

inline constexpr const char* kPresence = R"({"userOnline":true,"reason":"foreground"})";

}  // namespace TelemetrySamples
