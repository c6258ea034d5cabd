#pragma once

// What the live-load tools share: the process's CPU time and a simulator in
// its own process, so that only the console side is measured.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "support/mqtt_broker_fixture.h"

namespace live_load {

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The longest the event loop went without serving a timer: a probe fires
// every 5 ms and notes how long each wait between two fires really was.
class GapProbe {
 public:
  GapProbe() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(5);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const double ms = _since.nsecsElapsed() / 1e6;
      _since.start();
      _longestMs = std::max(_longestMs, ms);
      if (ms > 16.0) ++_overFrame;
    });
  }
  void start() {
    _since.start();
    _timer.start();
  }
  double longestMs() const { return _longestMs; }
  int overFrame() const { return _overFrame; }

 private:
  QTimer _timer;
  QElapsedTimer _since;
  double _longestMs = 0;
  int _overFrame = 0;
};

// The patients' demo loop at one message set a second per patient.
inline void startSimulator(QProcess& simulator, const MqttBrokerFixture& broker, const QString& doctorId,
                           const QStringList& patientIds) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OVRA_STACK_MQTT_PASSWORD"), broker.password());
  simulator.setProcessEnvironment(env);
  simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/ovra-patient-simulator"),
                  {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                   QString::number(broker.port()), QStringLiteral("--username"), broker.username(),
                   QStringLiteral("--doctor"), doctorId, QStringLiteral("--patients"),
                   patientIds.join(QLatin1Char(',')), QStringLiteral("--scenario"), QStringLiteral("demo"),
                   QStringLiteral("--interval-ms"), QStringLiteral("1000")});
}

}  // namespace live_load
