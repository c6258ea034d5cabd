#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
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

  // True only once the broker has acknowledged the command (QoS 1); false
  // when no doctor is signed in, an id cannot be part of a topic, the broker
  // is not connected, refused it or did not answer in time. Nothing is
  // queued or repeated.
  QCoro::Task<bool> sendResume(QString errorCode, QString patientId, QString sessionInstanceId);
  // commandId: the id of the series this attempt repeats; a new one when empty.
  QCoro::Task<bool> sendTerminate(QString patientId, QString sessionInstanceId, QString commandId = {});

 signals:
  // The broker has acknowledged a command: the session it names was ended or goes on.
  void acknowledged(const QString& action, const QString& patientId);

 private:
  QCoro::Task<bool> _publish(QString action, QString patientId, QString sessionInstanceId,
                             std::optional<QString> errorCode, QString commandId = {});

  QPointer<MqttClientService> _mqtt;
  std::function<QString()> _ownDoctorId;
  Now _now;
};
