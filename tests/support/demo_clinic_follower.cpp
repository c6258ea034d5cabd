/*
 * Marks a clinic's live sessions as ended when the broker reports it. Construction subscribes to
 * each live session's event topic, connect() opens the link, and _onMessage then matches a
 * message's topic back to its session and updates the shared clinic in place.
 */
#include "support/demo_clinic_follower.h"

#include <QUuid>
#include <nlohmann/json.hpp>

#include "live/models/telemetry_topics.h"
#include "live/mqtt_client_service.h"
#include "support/demo_clinic.h"

DemoClinicFollower::DemoClinicFollower(DemoClinic& clinic, QObject* parent)
    : QObject(parent), _clinic(clinic), _client(std::make_unique<MqttClientService>()) {
  QObject::connect(_client.get(), &MqttClientService::messageReceived, this, &DemoClinicFollower::_onMessage);
  for (const DemoLiveSession& live : std::as_const(_clinic.live)) {
    _client->subscribe(TelemetryTopics::patientTopic(live.doctorId, live.patientId, QStringLiteral("event")));
  }
}

DemoClinicFollower::~DemoClinicFollower() = default;

QCoro::Task<bool> DemoClinicFollower::connect(MqttBrokerConfig config) {
  if (config.clientId.isEmpty()) {
    // A random suffix gives each follower its own id, because an MQTT broker drops the older
    // connection when a second one arrives under the same id.
    config.clientId = QStringLiteral("demo-clinic-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  }
  try {
    co_await _client->connect(config);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

void DemoClinicFollower::_onMessage(const QString& topic, const QByteArray& payload) {
  // With exceptions turned off, malformed JSON parses to a discarded value, which fails the object
  // check below.
  const nlohmann::json message = nlohmann::json::parse(payload.toStdString(), nullptr, false);
  if (!message.is_object() || message.value("protocol", std::string()) != "sessionCompleted") return;
  const auto data = message.find("data");
  const bool incomplete = data != message.end() && data->is_object() && data->contains("incomplete") &&
                          data->at("incomplete").is_boolean() && data->at("incomplete").get<bool>();
  for (const DemoLiveSession& live : std::as_const(_clinic.live)) {
    if (topic != TelemetryTopics::patientTopic(live.doctorId, live.patientId, QStringLiteral("event"))) continue;
    // The signal follows an actual change in the records, so a repeated message that changes
    // nothing emits nothing.
    if (markLiveSessionCompleted(_clinic, live.patientId, incomplete)) emit sessionCompleted(live.patientId);
  }
}
