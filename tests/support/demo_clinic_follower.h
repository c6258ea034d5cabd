#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

#include "live/mqtt_broker_config.h"

class MqttClientService;
struct DemoClinic;

// Keeps the clinic's records in step with what the simulator plays: once a
// live session completes on the broker, the patient list stops showing that
// patient in a session (the app stays online).
class DemoClinicFollower final : public QObject {
  Q_OBJECT
 public:
  // The clinic must outlive the follower.
  explicit DemoClinicFollower(DemoClinic& clinic, QObject* parent = nullptr);
  ~DemoClinicFollower() override;

  // True once connected; the broker's own retries carry on otherwise.
  QCoro::Task<bool> connect(MqttBrokerConfig config);

 signals:
  void sessionCompleted(const QString& patientId);

 private:
  void _onMessage(const QString& topic, const QByteArray& payload);

  DemoClinic& _clinic;
  std::unique_ptr<MqttClientService> _client;
};
