// The console's CPU share for live monitoring as a whole: simulated patients at
// 1 Hz through a real broker, routing, the live state store, the live data
// adapter, the home controller's 1-second tick with the error rules and the
// alarm (a silent player). A timed tool, not a test; the simulator runs in its
// own process and the stand-in backend only answers the one-off record loads,
// which are over before the measured seconds start.
// Also prints how many messages arrived (none fails the run), the longest
// stretch the event loop went without waiting for input, and beside it the
// anchor: the CPU share of the broker's command-line subscriber on the same
// streams over the same seconds.
//   bench_live_monitoring_cpu [patients=200] [seconds=30]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_store.h"
#include "live_clinic.h"
#include "live_load.h"
#include "state/alarm/error_sound_service.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
#include "support/backend_routes.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_routes.h"
#include "support/stand_in_backend.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int patientCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
  const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30;
  QTextStream out(stdout);

  MqttBrokerFixture broker;
  if (!broker.start()) {
    out << "the broker did not start" << Qt::endl;
    return 1;
  }
  QTemporaryDir dir;
  KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3")));

  // Every patient is listed and in a session, so each gets a card.
  live_load::Clinic clinic = live_load::clinicOn(broker, patientCount, patientCount);
  StandInBackend backend;
  live_load::signIn(backend, clinic);
  [[maybe_unused]] auto list = patientController().fetchPatient();
  Registry::instance().notifyFrameDrawn();  // starts the home tick

  live_load::HelperProcess simulator;
  if (!live_load::startSimulator(simulator, broker, QStringLiteral("42"), clinic.liveIds)) {
    out << "the simulator did not start" << Qt::endl;
    return 1;
  }

  qint64 messages = 0;
  QObject::connect(Registry::instance().find<MqttClientService>(), &MqttClientService::messageReceived, &app,
                   [&messages] { ++messages; });
  live_load::LoopStretchProbe probe;
  live_load::HelperProcess anchor;
  if (!live_load::startAnchorSubscriber(anchor, broker, QStringLiteral("42"))) {
    out << "mosquitto_sub did not start" << Qt::endl;
    return 1;
  }

  double cpuAtStart = 0;
  double anchorCpuAtStart = 0;
  qint64 messagesAtStart = 0;
  QElapsedTimer wall;
  // Monitoring is measured once every live patient has had a card for five
  // seconds: before that the simulator's opening runs end and restart, and
  // records load, which is start-up work, not the cost of listening.
  QElapsedTimer warmUp;
  warmUp.start();
  QTimer cardsIn;
  cardsIn.setInterval(250);
  int ticksAllIn = 0;
  QObject::connect(&cardsIn, &QTimer::timeout, [&] {
    const bool allIn = homeController().activePatients().size() >= clinic.liveIds.size();
    ticksAllIn = allIn ? ticksAllIn + 1 : 0;
    if (ticksAllIn < 20 && warmUp.elapsed() < 120000) return;
    cardsIn.stop();
    out << (allIn ? "every card in after " : "cards still missing after ") << warmUp.elapsed() / 1000.0 << " s"
        << Qt::endl;
    cpuAtStart = live_load::cpuSeconds();
    anchorCpuAtStart = live_load::cpuSecondsOf(anchor.pid());
    messagesAtStart = messages;
    wall.start();
    probe.start();
    QTimer::singleShot(seconds * 1000, [&] {
      const double elapsed = wall.elapsed() / 1000.0;
      const double cpu = live_load::cpuSeconds() - cpuAtStart;
      const double anchorCpu = live_load::cpuSecondsOf(anchor.pid()) - anchorCpuAtStart;
      const qint64 arrived = messages - messagesAtStart;
      out << patientCount << " patients, " << elapsed << " s: " << homeController().activePatients().size()
          << " cards, " << arrived << " messages (" << arrived / elapsed << "/s), CPU " << 100.0 * cpu / elapsed
          << " % of one core (mosquitto_sub on the same streams " << 100.0 * anchorCpu / elapsed
          << " %); longest event-loop stretch " << probe.longestMs() << " ms, " << probe.overFrame() << " over 16 ms (on the CPU: longest " << probe.longestCpuMs() << " ms, "
          << probe.overFrameCpu() << " over 16 ms)"
          << Qt::endl;
      if (arrived == 0) out << "no message arrived: the figures above measure nothing" << Qt::endl;
      simulator.stop();
      anchor.stop();
      Registry::instance().reset();
      app.exit(arrived == 0 ? 1 : 0);
    });
  });
  cardsIn.start();
  return app.exec();
}
