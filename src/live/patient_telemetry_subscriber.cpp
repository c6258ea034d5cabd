/*
 * Turns each new list of patient ids into just the broker changes it needs. syncWith checks the
 * ids, compares them with what is held and only then subscribes and unsubscribes. _filters maps an
 * id to its exact filter and _order keeps the subscription order; both must hold the same ids,
 * since clear and topicsByPatient walk one and look up the other.
 */
#include "live/patient_telemetry_subscriber.h"

#include <QSet>

#include "live/models/telemetry_topics.h"
#include "live/mqtt_client_service.h"
#include "live/mqtt_log.h"

namespace {
void _logTelemetry(const QString& line) { qCDebug(lcMqtt).noquote() << line; }
}  // namespace

PatientTelemetrySubscriber::PatientTelemetrySubscriber(MqttClientService& mqtt, std::function<QString()> ownDoctorId,
                                                       QObject* parent)
    : QObject(parent), _mqtt(mqtt), _ownDoctorId(std::move(ownDoctorId)) {}

QString PatientTelemetrySubscriber::_topicFor(const QString& patientId, const QString& doctorId) const {
  return TelemetryTopics::patientFilter(doctorId, patientId);
}

void PatientTelemetrySubscriber::syncWith(const QStringList& ids) {
  const QString doctorId = _ownDoctorId ? _ownDoctorId() : QString();
  // An empty list needs no doctor id, so it still drops every subscription when none is available.
  // With ids but no usable doctor id, the returns below leave the held subscriptions as they are.
  if (!ids.isEmpty()) {
    if (doctorId.isEmpty()) {
      _logTelemetry(QStringLiteral("mqtt.subscriber: skipped sync — own doctorId unavailable"));
      return;
    }
    if (!TelemetryTopics::isSafeId(doctorId)) {
      _logTelemetry(QStringLiteral("mqtt.subscriber: skipped sync — own doctorId cannot be part of a topic"));
      return;
    }
  }

  QStringList wanted;
  QSet<QString> wantedSet;
  for (const QString& id : ids) {
    if (!TelemetryTopics::isSafeId(id)) {
      _logTelemetry(QStringLiteral("mqtt.subscriber: skipped patient id that cannot be part of a topic: \"") + id +
           QLatin1Char('"'));
      continue;
    }
    if (!wantedSet.contains(id)) {
      wantedSet.insert(id);
      wanted.append(id);
    }
  }

  // Both lists are settled before anything changes.
  QStringList toAdd;
  for (const QString& id : wanted) {
    if (!_filters.contains(id)) toAdd.append(id);
  }
  // With a, b held and ids b, c, c: toAdd is c, toDrop is a, and _order ends as b, c.
  QStringList toDrop;
  for (const QString& id : std::as_const(_order)) {
    if (!wantedSet.contains(id)) toDrop.append(id);
  }

  for (const QString& id : toAdd) {
    const QString filter = _topicFor(id, doctorId);
    _mqtt.subscribe(filter);
    // Kept as sent, because unsubscribing needs the same text even when the doctor id has changed
    // since.
    _filters.insert(id, filter);
    _order.append(id);
  }
  for (const QString& id : toDrop) {
    const QString filter = _filters.take(id);
    _order.removeOne(id);
    _mqtt.unsubscribe(filter);
  }
}

void PatientTelemetrySubscriber::clear() {
  for (const QString& id : std::as_const(_order)) _mqtt.unsubscribe(_filters.value(id));
  _order.clear();
  _filters.clear();
}

QList<QPair<QString, QString>> PatientTelemetrySubscriber::topicsByPatient() const {
  QList<QPair<QString, QString>> out;
  out.reserve(_order.size());
  for (const QString& id : _order) out.append({id, _filters.value(id)});
  return out;
}
