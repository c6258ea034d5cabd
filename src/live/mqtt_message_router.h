#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "core/utils/registry.h"
#include "live/models/flat_json.h"
#include "live/models/telemetry_topics.h"

class PatientTelemetryStore;

// Keeps the signed-in doctor's patient streams out of everything the broker
// delivers, decodes them and writes them into the live state store.
class MqttMessageRouter final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  // ownDoctorId is asked afresh for every message; empty while nobody is signed in.
  MqttMessageRouter(PatientTelemetryStore& store, std::function<QString()> ownDoctorId, QObject* parent = nullptr);

  // payload: the message's UTF-8 bytes. Never throws; every drop past the
  // topic check leaves one "mqtt" log line.
  void route(const QString& topic, const QByteArray& payload);

 private:
  // Whether the payload was of the plain form and so is dealt with; false
  // leaves the store untouched, for the general reader.
  bool _routePlain(const QString& topic, const QString& patientId, TelemetryTopics::Stream stream,
                   const QByteArray& payload);
  template <class Fields>
  bool _deliver(const QString& patientId, TelemetryTopics::Stream stream, QAnyStringView protocol, const Fields& data);

  PatientTelemetryStore& _store;
  std::function<QString()> _ownDoctorId;
  // Reused from message to message: reading a payload allocates nothing once warm.
  FlatJson _plain;
};
