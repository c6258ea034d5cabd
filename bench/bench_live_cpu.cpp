// The console's CPU share while simulated patients stream live data at 1 Hz
// through a real broker: broker link, routing and the live state store.
// A timed tool, not a test: ovra-patient-simulator runs in its own process so
// only the console side is measured here.
//   bench_live_cpu [patients=200] [seconds=30]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include "live/mqtt_client_service.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_store.h"
#include "live/patient_telemetry_subscriber.h"
#include "live_load.h"
#include "support/mqtt_broker_fixture.h"


int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int patientCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
  const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30;
  QTextStream out(stdout);

  MqttBrokerFixture broker;
  if (!broker.start()) {
    out << "the broker did not start" << Qt::endl;
    return 1;
  }
  const QString doctorId = QStringLiteral("42");
  QStringList ids;
  for (int i = 0; i < patientCount; ++i) ids << QStringLiteral("PT-%1").arg(5000 + i);

  PatientTelemetryStore store;
  MqttClientService mqtt;
  MqttMessageRouter router(store, [doctorId] { return doctorId; });
  PatientTelemetrySubscriber subscriber(mqtt, [doctorId] { return doctorId; });
  QObject::connect(&mqtt, &MqttClientService::messageReceived, &router, &MqttMessageRouter::route);
  qint64 routed = 0;
  QObject::connect(&store, &PatientTelemetryStore::statesChanged, [&routed] { ++routed; });
  subscriber.syncWith(ids);
  [[maybe_unused]] auto connecting = mqtt.connect(broker.config(QStringLiteral("bench_console")));

  live_load::HelperProcess simulator;
  if (!live_load::startSimulator(simulator, broker, doctorId, ids)) {
    out << "the simulator did not start" << Qt::endl;
    return 1;
  }

  // Measure after a warm-up, so connecting and the first messages are left out.
  double cpuAtStart = 0;
  qint64 routedAtStart = 0;
  QElapsedTimer wall;
  QTimer::singleShot(5000, [&] {
    cpuAtStart = live_load::cpuSeconds();
    routedAtStart = routed;
    wall.start();
    QTimer::singleShot(seconds * 1000, [&] {
      const double elapsed = wall.elapsed() / 1000.0;
      const double cpu = live_load::cpuSeconds() - cpuAtStart;
      out << patientCount << " patients, " << elapsed << " s: " << (routed - routedAtStart) / elapsed
          << " routed messages/s, CPU " << 100.0 * cpu / elapsed << " % of one core" << Qt::endl;
      simulator.stop();
      app.quit();
    });
  });
  return app.exec();
}
