#pragma once

// What the live-load tools share: the process's CPU time and a simulator in
// its own process, so that only the console side is measured.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "support/mqtt_broker_fixture.h"

namespace live_load {

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
