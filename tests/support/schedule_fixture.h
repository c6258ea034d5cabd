#pragma once

#include <QTest>
#include <memory>

#include "core/utils/design_scale.h"
#include "support/patient_hub_fixture.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"

// The scheduling screens over a signed-in patient hub: a window of a chosen
// size, a zone with daylight saving (CET, summer time from 30 March 2025) and
// a clock the test sets. Patient "p1" is on a protocol of six sessions from
// 3 to 10 March 2025, one in every status.
class ScheduleFixture final {
 public:
  static void useZone() {
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }

  explicit ScheduleFixture(QSize size = QSize(1920, 1080)) {
    hub = std::make_unique<PatientHub>();
    // The record names the protocol the stand-in serves.
    hub->patients.records[QStringLiteral("p1")]["meta"] = {{"protocol_id", "proto-p1-2"}};
    setNow(QDateTime(QDate(2025, 3, 6), QTime(12, 0)));
    window = std::make_unique<QWidget>();
    resize(size);
    window->show();
  }
  ~ScheduleFixture() {
    window.reset();
    Registry::instance().remove<ProtocolController>(true);
    ScheduleClock::setSource(nullptr);
    hub.reset();
  }

  void resize(QSize size) {
    DesignScale::setWindowSize(QSizeF(size));
    window->resize(size);
  }
  void setNow(const QDateTime& local) {
    now = local;
    ScheduleClock::setSource([this] { return now; });
  }
  // Opens the patient as the list does: record, sessions and the list with live status.
  void open(const QString& id) {
    finish(hub->hub().fetchPatient());
    finish(hub->hub().patientDetailsController(id));
    finish(hub->hub().fetchPatientProtocolSessionsV3(id));
  }
  PatientController& controller() { return hub->hub(); }
  StandInBackend& backend() { return hub->backend(); }
  RecordingSnackPresenter& snacks() { return hub->api->snacks; }
  nlohmann::json& protocolOf(const QString& patient) { return hub->protocols.current[patient]; }
  QList<StandInBackend::Request> sent(const QByteArray& method) const {
    QList<StandInBackend::Request> out;
    for (const auto& r : hub->backend().requests()) {
      if (r.method == method) out << r;
    }
    return out;
  }

  std::unique_ptr<PatientHub> hub;
  std::unique_ptr<QWidget> window;
  QDateTime now;
};

// A calendar session as the stand-in keeps it.
inline nlohmann::json scheduleSession(const char* id, const char* at, const char* status,
                                      nlohmann::json instance = nullptr, nlohmann::json report = nullptr) {
  return {{"sessionInstanceId", instance}, {"id", id},          {"scheduledAt", at},   {"status", status},
          {"tdcsCurrent", 2.0},            {"duration", 20},    {"preEEG", true},      {"postEEG", true},
          {"metadata", nullptr},           {"sessionReportId", report}};
}
