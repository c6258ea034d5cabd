#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

class FlatFields;

// "session" stream, protocol "patientSession": the live state of a running
// session. Times stay the text they were sent as.
struct SessionTelemetryPayload {
  QString connectionStatus;
  QString mode;
  std::optional<QString> startedAt;
  qint64 timeElapsed = 0;
  qint64 interruptedSeconds = 0;
  std::optional<qint64> battery;
  double progress = 0;
  std::optional<QString> lastOnline;
  bool patientStartedSession = false;
  // Empty while the session is not paused.
  QString sessionPausedAt;
  std::optional<qint64> sessionNumber;
  QString sessionInstanceId;
  std::optional<qint64> totalSessions;
  std::optional<QString> currentTask;
  std::optional<QString> currentIntensity;
  QString currentDeviceMode;
  std::optional<QString> deviceSerialNumber;
  bool eegRequired = false;
  double preEegProgress = 0;
  double postEegProgress = 0;
  double tdcsProgress = 0;
  bool preEegUploaded = false;
  bool postEegUploaded = false;
  bool tdcsUploaded = false;
  QString preEegStatus = QStringLiteral("pending");
  QString postEegStatus = QStringLiteral("pending");
  QString tdcsStatus = QStringLiteral("pending");
  qint64 sessionDuration = 0;
  std::optional<qint64> tdcsDuration;

  // Throws JsonReadError by the shared decoding rules. "activeSurface" and
  // "isForegrounded" ride in the same object and are read by the router.
  static SessionTelemetryPayload fromJson(const json& data);
  // The same from a payload of the plain form; throws FlatFields::Unsure where the above could fail.
  // Texts that read as in `was` (the patient's last payload) share its.
  static SessionTelemetryPayload fromFlat(const FlatFields& data);
  static SessionTelemetryPayload fromFlat(const FlatFields& data, const SessionTelemetryPayload& was);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const SessionTelemetryPayload&, const SessionTelemetryPayload&) = default;
};

size_t qHash(const SessionTelemetryPayload& payload, size_t seed = 0);
