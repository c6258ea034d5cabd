#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/utils/registry.h"

class MqttClientService;

// Keeps one wildcard subscription per listed patient.
class PatientTelemetrySubscriber : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  PatientTelemetrySubscriber(MqttClientService& mqtt, std::function<QString()> ownDoctorId, QObject* parent = nullptr);

  // ids: public patient ids of every listed row, in list order. Subscribes the
  // new ones, unsubscribes the ones no longer listed, leaves the rest alone.
  // Ids that cannot be part of a topic are skipped.
  void syncWith(const QStringList& ids);
  // Unsubscribes every held filter.
  void clear();

  // (patient id, filter) in the order they were subscribed.
  QList<QPair<QString, QString>> topicsByPatient() const;
  bool isSubscribed(const QString& patientId) const { return _filters.contains(patientId); }

 private:
  QString _topicFor(const QString& patientId, const QString& doctorId) const;

  MqttClientService& _mqtt;
  std::function<QString()> _ownDoctorId;
  QStringList _order;
  QHash<QString, QString> _filters;
};
