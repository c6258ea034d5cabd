#pragma once

// What the live-load tools share: the process's CPU time and a simulator in
// its own process, so that only the console side is measured.
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

// The longest stretch the event loop spent between two waits for input: GLib's
// poll is wrapped, so the measure adds no wake-ups (and no CPU) of its own.
class LoopStretchProbe {
 public:
  LoopStretchProbe() {
    _previous = g_main_context_get_poll_func(g_main_context_default());
    g_main_context_set_poll_func(g_main_context_default(), &LoopStretchProbe::_poll);
  }
  ~LoopStretchProbe() { g_main_context_set_poll_func(g_main_context_default(), _previous); }
  LoopStretchProbe(const LoopStretchProbe&) = delete;
  LoopStretchProbe& operator=(const LoopStretchProbe&) = delete;

  void start() {
    _longestNs = 0;
    _overFrame = 0;
    _longestCpuNs = 0;
    _overFrameCpu = 0;
    _lastWokeNs = 0;
    _running = true;
  }
  double longestMs() const { return _longestNs / 1e6; }
  int overFrame() const { return _overFrame; }
  // The same stretches counted in the thread's own CPU time: on a shared
  // machine a stretch in wall time also holds the time the thread waited for a
  // core, which is not work of its own.
  double longestCpuMs() const { return _longestCpuNs / 1e6; }
  int overFrameCpu() const { return _overFrameCpu; }

 private:
  static qint64 _nowNs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  static gint _poll(GPollFD* fds, guint count, gint timeout) {
    if (_running && _lastWokeNs != 0) {
      const qint64 stretch = _nowNs() - _lastWokeNs;
      _longestNs = std::max(_longestNs, stretch);
      if (stretch > 16000000) ++_overFrame;
      const qint64 onCpu = _nowNs(CLOCK_THREAD_CPUTIME_ID) - _lastWokeCpuNs;
      _longestCpuNs = std::max(_longestCpuNs, onCpu);
      if (onCpu > 16000000) ++_overFrameCpu;
    }
    const gint ready = _previous(fds, count, timeout);
    _lastWokeNs = _nowNs();
    _lastWokeCpuNs = _nowNs(CLOCK_THREAD_CPUTIME_ID);
    return ready;
  }
  static inline GPollFunc _previous = nullptr;
  static inline bool _running = false;
  static inline qint64 _lastWokeNs = 0;
  static inline qint64 _lastWokeCpuNs = 0;
  static inline qint64 _longestNs = 0;
  static inline int _overFrame = 0;
  static inline qint64 _longestCpuNs = 0;
  static inline int _overFrameCpu = 0;
};

// CPU seconds a child process has used so far, from the kernel's accounting.
inline double cpuSecondsOf(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // Fields after the command name, which may hold spaces, start past its closing parenthesis.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A process of the tool's own (the simulator, the anchor), started detached:
// the measured event loop then watches none of its pipes nor its exit, which
// the console would not have to watch either. Killed when it goes.
class HelperProcess {
 public:
  HelperProcess() = default;
  ~HelperProcess() { stop(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // output: the file its standard output goes to; none: thrown away.
  bool start(QProcess& setup, const QString& output = {}) {
    stop();
    setup.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
    qint64 pid = 0;
    if (!setup.startDetached(&pid)) return false;
    _pid = pid;
    return true;
  }
  qint64 pid() const { return _pid; }
  void stop() {
    if (_pid > 0) ::kill(pid_t(_pid), SIGKILL);
    _pid = 0;
  }

 private:
  qint64 _pid = 0;
};

// The anchor: the broker's own command-line subscriber on the same patients'
// streams, its output thrown away.
inline bool startAnchorSubscriber(HelperProcess& subscriber, const MqttBrokerFixture& broker, const QString& doctorId) {
  QProcess setup;
  setup.setProgram(QStringLiteral("mosquitto_sub"));
  setup.setArguments({QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(broker.port()), QStringLiteral("-u"), broker.username(), QStringLiteral("-P"),
                      broker.password(), QStringLiteral("-V"), QStringLiteral("mqttv5"), QStringLiteral("-q"),
                      QStringLiteral("0"), QStringLiteral("-t"), QStringLiteral("doctor/%1/patient/+/+").arg(doctorId)});
  return subscriber.start(setup);
}

// The patients' demo loop at one message set a second per patient; what it
// says on its error channel reaches the tool's.
inline bool startSimulator(HelperProcess& simulator, const MqttBrokerFixture& broker, const QString& doctorId,
                           const QStringList& patientIds) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OVRA_STACK_MQTT_PASSWORD"), broker.password());
  QProcess setup;
  setup.setProcessEnvironment(env);
  setup.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/ovra-patient-simulator"));
  setup.setArguments({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                      QString::number(broker.port()), QStringLiteral("--username"), broker.username(),
                      QStringLiteral("--doctor"), doctorId, QStringLiteral("--patients"),
                      patientIds.join(QLatin1Char(',')), QStringLiteral("--scenario"), QStringLiteral("demo"),
                      QStringLiteral("--interval-ms"), QStringLiteral("1000")});
  return simulator.start(setup);
}

}  // namespace live_load
