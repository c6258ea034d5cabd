/*
 * Builds a command for one patient's session and publishes it, reporting whether the broker
 * acknowledged it. Both send methods only choose the action and the optional fields; _publish
 * checks the ids, stamps id and time, sends the JSON and awaits the reply. The object may be
 * destroyed during that wait, so nothing after it may touch a member without a check.
 */
#include "live/session_command_service.h"

#include <QUuid>

#include "live/models/session_command.h"
#include "live/models/telemetry_topics.h"
#include "live/mqtt_client_service.h"
#include "live/mqtt_log.h"

SessionCommandService::SessionCommandService(MqttClientService& mqtt, std::function<QString()> ownDoctorId, Now now,
                                             QObject* parent)
    : QObject(parent), _mqtt(&mqtt), _ownDoctorId(std::move(ownDoctorId)), _now(std::move(now)) {
  if (!_now) _now = [] { return std::chrono::system_clock::now(); };
}

QCoro::Task<bool> SessionCommandService::sendResume(QString errorCode, QString patientId, QString sessionInstanceId) {
  return _publish(QStringLiteral("resume"), std::move(patientId), std::move(sessionInstanceId), std::move(errorCode));
}

// A terminate carries no error code. Passing the earlier commandId again makes a retry carry the
// same id.
QCoro::Task<bool> SessionCommandService::sendTerminate(QString patientId, QString sessionInstanceId,
                                                       QString commandId) {
  return _publish(QStringLiteral("terminate"), std::move(patientId), std::move(sessionInstanceId), std::nullopt,
                  std::move(commandId));
}

// Taken by value, so the coroutine frame owns the texts: action and patientId are still read after
// the wait.
QCoro::Task<bool> SessionCommandService::_publish(QString action, QString patientId, QString sessionInstanceId,
                                                  std::optional<QString> errorCode, QString commandId) {
  const QString doctorId = _ownDoctorId ? _ownDoctorId() : QString();
  if (doctorId.isEmpty()) co_return false;
  if (!TelemetryTopics::isSafeId(doctorId) || !TelemetryTopics::isSafeId(patientId)) {
    qCDebug(lcMqtt).noquote() << QStringLiteral("command %1 not sent: an id cannot be part of a topic").arg(action);
    co_return false;
  }

  SessionCommand command;
  // QUuid::createUuid draws random bits: a version 4 UUID.
  command.commandID = commandId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : commandId;
  command.action = action;
  command.doctorId = doctorId;
  command.sessionInstanceId = sessionInstanceId;
  command.errorCode = errorCode;
  // A clock 1.5 s past its epoch gives 1500000; anything finer than a microsecond is cut off.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(_now().time_since_epoch()).count();
  command.issuedAt = WireTime::fromMicros(micros, true);

  const QString text = QString::fromStdString(command.toJson().dump());
  // The service may go while the acknowledgement is awaited: only the broker client is used from here on.
  const QPointer<MqttClientService> mqtt = _mqtt;
  if (!mqtt) co_return false;
  // Turns null if this service is destroyed during the wait; the signal is then skipped, but the
  // caller still gets the result.
  const QPointer<SessionCommandService> self(this);
  const bool delivered = co_await mqtt->publishAcknowledged(text, TelemetryTopics::commandTopic(doctorId, patientId));
  if (delivered && self) emit acknowledged(action, patientId);
  co_return delivered;
}
