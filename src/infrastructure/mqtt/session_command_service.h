#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/utils/registry.h"

class MqttClientService;

// Sends the doctor's resume and terminate decisions to the patient side.
class SessionCommandService final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;

  // ownDoctorId: the signed-in doctor's id or empty text, asked on every send.
  // now: the clock "issuedAt" is read from; the system clock when not given.
  SessionCommandService(MqttClientService& mqtt, std::function<QString()> ownDoctorId, Now now = {},
                        QObject* parent = nullptr);

  // True when the command was handed to the broker client; false when no
  // doctor is signed in, an id cannot be part of a topic or the broker
  // client refused it. Nothing is queued or repeated.
  bool sendResume(const QString& errorCode, const QString& patientId, const QString& sessionInstanceId);
  bool sendTerminate(const QString& patientId, const QString& sessionInstanceId);

 private:
  bool _publish(const QString& action, const QString& patientId, const QString& sessionInstanceId,
                const std::optional<QString>& errorCode);

  MqttClientService& _mqtt;
  std::function<QString()> _ownDoctorId;
  Now _now;
};
