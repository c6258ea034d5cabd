#include "app/live_wiring.h"

#include <memory>

#include "core/utils/registry.h"
#include "live/mqtt_client_service.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_store.h"
#include "live/patient_telemetry_subscriber.h"
#include "live/session_command_service.h"
#include "state/home/home_controller.h"
#include "state/home/legacy_patient_data_adapter.h"

namespace {
template <class T, class Make>
T* _registered(Make make) {
  auto& registry = Registry::instance();
  if (T* found = registry.find<T>()) return found;
  return registry.put(make());
}
}  // namespace

LiveWiring::Parts LiveWiring::install(std::function<QString()> ownDoctorId) {
  Parts parts;
  parts.store = _registered<PatientTelemetryStore>([] { return std::make_unique<PatientTelemetryStore>(); });
  parts.mqtt = _registered<MqttClientService>([] { return std::make_unique<MqttClientService>(); });
  parts.router = _registered<MqttMessageRouter>(
      [&] { return std::make_unique<MqttMessageRouter>(*parts.store, ownDoctorId); });
  parts.subscriber = _registered<PatientTelemetrySubscriber>(
      [&] { return std::make_unique<PatientTelemetrySubscriber>(*parts.mqtt, ownDoctorId); });
  QObject::connect(parts.mqtt, &MqttClientService::messageReceived, parts.mqtt,
                   [](const QString& topic, const QByteArray& payload) {
                     if (auto* router = Registry::instance().find<MqttMessageRouter>()) router->route(topic, payload);
                   });
  // The store must be open: the home controller reads the alarm's mute.
  auto& home = HomeController::to();
  parts.adapter = _registered<LegacyPatientDataAdapter>(
      [&] { return std::make_unique<LegacyPatientDataAdapter>(home, *parts.store); });
  // The banner, the stale marks and the link alarm follow the link at once, not only at the next tick.
  QObject::connect(parts.mqtt, &MqttClientService::linkHealthChanged, &home, &HomeController::refreshLiveLink);
  parts.commands = _registered<SessionCommandService>(
      [&] { return std::make_unique<SessionCommandService>(*parts.mqtt, ownDoctorId); });
  // A session ended or resumed: the day's schedule and the counts follow.
  QObject::connect(parts.commands, &SessionCommandService::acknowledged, &home,
                   &HomeController::followLiveSessionChange);
  return parts;
}
