#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/services/csv_cache_service.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "data/repositories/recent_diagnosis_service.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_subscriber.h"
#include "state/patients/patient_controller.h"
#include "support/api_fixture.h"
#include "support/fake_analytics.h"
#include "support/patient_routes.h"
#include "support/protocol_routes.h"
#include "support/session_routes.h"

// A signed-in PatientController against the stand-in backend with the
// patient, protocol and session routes, a cache and a recent-diagnosis store
// in a folder of its own, and a telemetry subscriber on a broker client that
// is never connected (its kept filters show the subscriptions).
class PatientHub final {
 public:
  static inline const QString kDoctorId = QStringLiteral("doc-1");

  PatientHub() {
    store.open(folder.filePath(QStringLiteral("store.sqlite3")));
    store.openBox(QString::fromLatin1(CsvCacheService::kBoxName));
    store.openBox(QString::fromLatin1(RecentDiagnosisService::kBoxName));
    cache = std::make_unique<CsvCacheService>(store, folder.filePath(QStringLiteral("cache")),
                                              [this] { return now; });
    recent = std::make_unique<RecentDiagnosisService>(store);

    api = std::make_unique<ApiFixture>();
    installPatientRoutes(backend(), patients);
    installProtocolRoutes(backend(), protocols);
    installSessionRoutes(backend(), sessions);
    analytics.install();
    mqtt = Registry::instance().put(std::make_unique<MqttClientService>());
    subscriber = Registry::instance().put(
        std::make_unique<PatientTelemetrySubscriber>(*mqtt, [] { return kDoctorId; }));
    PatientController::Services services;
    services.csvCacheService = cache.get();
    services.recentDiagnosisService = recent.get();
    services.connectivityGate = [this] { return &api->gate; };
    controller = Registry::instance().put(std::make_unique<PatientController>(std::move(services)));
    api->useToken();
  }

  ~PatientHub() {
    // The controller and the subscriber go before the services they stand on.
    api.reset();
  }

  StandInBackend& backend() { return api->backend(); }
  PatientController& hub() { return *controller; }

  // Public ids of the patients whose telemetry is subscribed, sorted.
  QStringList subscribedPatients() const {
    QStringList ids;
    const QString prefix = QStringLiteral("doctor/") + kDoctorId + QStringLiteral("/patient/");
    for (const QString& filter : mqtt->topics()) {
      if (filter.startsWith(prefix) && filter.endsWith(QStringLiteral("/+"))) {
        ids << filter.mid(prefix.size(), filter.size() - prefix.size() - 2);
      }
    }
    ids.sort();
    return ids;
  }

  int requestCount(const QByteArray& method, const QString& path) const {
    return api->backend().requestsTo(method, path).size();
  }

  QDateTime now = QDateTime::currentDateTimeUtc();
  QTemporaryDir folder;
  KeyValueStore store;
  std::unique_ptr<CsvCacheService> cache;
  std::unique_ptr<RecentDiagnosisService> recent;
  PatientDemoData patients = PatientDemoData::standard();
  ProtocolDemoData protocols = ProtocolDemoData::standard();
  SessionDemoData sessions = SessionDemoData::standard();
  FakeAnalytics analytics;
  std::unique_ptr<ApiFixture> api;
  MqttClientService* mqtt = nullptr;
  PatientTelemetrySubscriber* subscriber = nullptr;
  PatientController* controller = nullptr;
};

// One list row as the backend sends it.
inline nlohmann::json patientRow(const char* id, const char* patientId, const char* courseStatus, int liveStatus) {
  return {{"id", id},
          {"patientId", patientId},
          {"firstName", std::string("Name") + id},
          {"lastName", "Row"},
          {"sex", "female"},
          {"age", 40},
          {"courseStatus", courseStatus},
          {"courseStatusReason", nullptr},
          {"lastSessionDate", nullptr},
          {"diagnosisCode", "F32.1"},
          {"patientStatus", liveStatus}};
}

inline QStringList idsOf(const QList<ShortPatientData>& rows) {
  QStringList ids;
  for (const ShortPatientData& row : rows) ids << row.id;
  return ids;
}

// Runs a task that must not throw to completion.
template <class T>
T finish(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}
inline void finish(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
