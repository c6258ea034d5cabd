// Decode and route of "session" messages on one core: the router and the live
// state store, no broker.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include "core/utils/json_reader.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_store.h"

namespace {

// Only the elapsed time, the instance id and the device serial differ between messages; the
// session fields sit under "data" inside the envelope with the protocol and command id.
QString sessionMessage(int patient, int second) {
  ordered_json d;
  d["connection_status"] = "connected";
  d["mode"] = "tdcs";
  d["started_at"] = "2025-03-04T09:30:00.000Z";
  d["time_elapsed"] = second;
  d["interrupted_seconds"] = 0;
  d["battery"] = 81;
  d["progress"] = 42.5;
  d["lastOnline"] = "2025-03-04T09:32:05.123Z";
  d["patientStartedSession"] = true;
  d["session_paused_at"] = "";
  d["session_number"] = 5;
  d["session_instanceId"] = "si-" + std::to_string(patient);
  d["total_sessions"] = 20;
  d["current_task"] = "tdcs";
  d["current_intensity"] = "1.5";
  d["current_device_mode"] = "stimulation";
  d["device_serial_number"] = "HB-" + std::to_string(patient);
  d["eeg_required"] = true;
  d["pre-eeg_progress"] = 100.0;
  d["post-eeg_progress"] = 0.0;
  d["tdcs_progress"] = 40.0;
  d["pre-eeg_uploaded"] = true;
  d["post-eeg_uploaded"] = false;
  d["tdcs_uploaded"] = false;
  d["pre-eeg_status"] = "completed";
  d["post-eeg_status"] = "pending";
  d["tdcs_status"] = "in_progress";
  d["session_duration"] = 20;
  d["tdcs_duration"] = 12;
  d["activeSurface"] = "unityGame";
  d["isForegrounded"] = true;
  ordered_json m;
  m["protocol"] = "patientSession";
  m["commandID"] = "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
  m["data"] = std::move(d);
  return QString::fromStdString(m.dump());
}

void BM_RouteSessionMessages(benchmark::State& state) {
  const int patients = static_cast<int>(state.range(0));
  QVector<QString> topics;
  QVector<QByteArray> texts;
  for (int p = 0; p < patients; ++p) {
    topics << QStringLiteral("doctor/d1/patient/P%1/session").arg(p);
    // Patient p reports 100 + p seconds, so P0 carries the 100 that the check after the loop
    // expects. Messages are built and encoded before the timing starts, which leaves only their
    // routing and delivery in the figure.
    texts << sessionMessage(p, 100 + p).toUtf8();
  }
  PatientTelemetryStore store;
  const QString doctorId = QStringLiteral("d1");
  // The router asks for the doctor's id through the lambda; it matches the d1 in the topics. The
  // string is captured by reference, so it must live as long as the router.
  MqttMessageRouter router(store, [&doctorId] { return doctorId; });
  // A stream per patient, as the live data adapter asks for, so every update also queues its delivery.
  for (int p = 0; p < patients; ++p) store.stream(QStringLiteral("P%1").arg(p));

  qsizetype i = 0;
  for (auto _ : state) {
    router.route(topics[i], texts[i]);
    // With 200 patients the events run once per 200 messages, with one patient after every
    // message, so the time per item includes a different share of event handling.
    if (++i == patients) {
      i = 0;
      // The deliveries of one round of patients run, as the next loop turn would run them.
      QCoreApplication::processEvents();
    }
  }
  state.SetItemsProcessed(state.iterations());
  // The first pass always routes P0's message, so its state can be checked however few iterations
  // ran.
  if (store.stateOf(QStringLiteral("P0")).session->timeElapsed != 100) state.SkipWithError("message not routed");
}
BENCHMARK(BM_RouteSessionMessages)->Arg(1)->Arg(200);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows; anything left over, such as a mistyped flag, ends the
  // program with 1 before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
