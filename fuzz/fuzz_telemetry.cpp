// Everything the broker can deliver on a patient's streams, through the
// router that decodes it into the live state: the first byte picks the
// stream, the rest is the payload.
#include <QCoreApplication>

#include "fuzz_support.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::quietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kStreams[] = {"presence", "headband", "session", "eeg", "event"};
  if (size == 0) return 0;
  const QString topic = QStringLiteral("doctor/d1/patient/p1/") + QLatin1String(kStreams[data[0] % 5]);
  PatientTelemetryStore store;
  MqttMessageRouter router(store, [] { return QStringLiteral("d1"); });
  router.route(topic, FuzzSupport::bytesOf(data + 1, size - 1));
  return 0;
}
