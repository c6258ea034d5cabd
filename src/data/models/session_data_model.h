#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/utils/enums.h"

// The live state of one patient's running session and headband. Never read
// from JSON: the telemetry link writes the fields in place and then refreshes
// the holder that owns this value, which redraws every view observing it.
struct SessionData {
  QString connectionStatus = QStringLiteral("idle");
  QString patientId = QStringLiteral("-");
  QString patientName = QStringLiteral("-");
  EnumSessionState mode = EnumSessionState::idle;
  QDateTime startedAt = QDateTime::currentDateTime();
  qint64 timeElapsed = 0;
  qint64 interruptedSeconds = 0;
  double sessionDuration = 0;
  // Percent; none until the headband has said (an unknown level is not an empty battery).
  std::optional<qint64> battery;
  double progress = 0;
  bool isCharging = false;
  QString lastOnline;
  // Since when the patient app has been away from the session; none while it is active.
  std::optional<QDateTime> backgroundedAt;
  bool patientStartedSession = false;
  QString sessionPausedAt;
  qint64 sessionNumber = 0;
  QString sessionInstanceId;
  QString totalSessions;
  QString currentTask;
  QString currentIntensity;
  QString currentDeviceMode;
  QString deviceSerialNumber = QStringLiteral("-");
  bool eegRequired = false;
  bool preEegUploaded = false;
  bool postEegUploaded = false;
  bool tdcsUploaded = false;
  double preEegProgress = 0;
  double postEegProgress = 0;
  double tdcsProgress = 0;
  double tdcsDuration = 0;
  QString preEegStatus = QStringLiteral("pending");
  QString postEegStatus = QStringLiteral("pending");
  QString tdcsStatus = QStringLiteral("pending");

  // Key order matters to readers, and "mode" and "started_at" carry the
  // values themselves (an EnumSessionState and a QDateTime), so this is a
  // list of pairs rather than JSON.
  using Fields = QList<QPair<QString, QVariant>>;
  Fields toJson() const;
};

// A fresh live state with the start values, a new one on every call.
SessionData initSessionDataModel();
