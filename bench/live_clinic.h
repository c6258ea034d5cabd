#pragma once

// The console side of the live-load tools that run the whole console: a doctor
// whose configuration points at the test broker, a patient list of which the
// first ones are in a session, the stand-in backend serving both, and the
// console signed in as start-up leaves it after a sign-in.
#include <QStringList>
#include <string>

#include "app/startup.h"
#include "data/models/doctor_model.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "support/backend_routes.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_routes.h"
#include "support/stand_in_backend.h"

namespace live_load {

struct Clinic {
  DemoData doctor;
  PatientDemoData patients;
  // The patient IDs of those in a session, in list order.
  QStringList liveIds;
};

// `listed` patients, the first `live` of them in a session and so with a card.
// liveListedAs: what the patient list says of those (in session, or only
// online: then their cards come from the broker link alone).
inline Clinic clinicOn(const MqttBrokerFixture& broker, int listed, int live, int liveListedAs = 2) {
  Clinic clinic{DemoData::standard(), PatientDemoData::standard(), {}};
  clinic.doctor.config["mqttHost"] = "127.0.0.1";
  clinic.doctor.config["mqttPort"] = broker.port();
  clinic.doctor.config["mqttUsername"] = broker.username().toStdString();
  clinic.doctor.config["mqttPassword"] = broker.password().toStdString();
  PatientDemoData& patients = clinic.patients;
  const nlohmann::json rowTemplate = patients.patients[0];
  const nlohmann::json recordTemplate = patients.records.value(QStringLiteral("p1"));
  patients.patients = nlohmann::json::array();
  for (int i = 0; i < listed; ++i) {
    const std::string id = "bench-" + std::to_string(i);
    const std::string patientId = "PT-" + std::to_string(5000 + i);
    nlohmann::json row = rowTemplate;
    row["id"] = id;
    row["patientId"] = patientId;
    row["patientStatus"] = i < live ? liveListedAs : 0;
    if (i < live) clinic.liveIds << QString::fromStdString(patientId);
    patients.patients.push_back(row);
    nlohmann::json record = recordTemplate;
    record["id"] = id;
    record["patientId"] = patientId;
    patients.records.insert(QString::fromStdString(id), record);
  }
  return clinic;
}

// Serves the clinic and points the console at the backend, then registers the
// console's singletons with the doctor signed in and the app config asked for.
// The routes work on the clinic itself, so it must outlive the backend.
inline void signIn(StandInBackend& backend, Clinic& clinic) {
  backend.setRecording(false);
  installDoctorRoutes(backend, clinic.doctor);
  installPatientRoutes(backend, clinic.patients);
  backend.start();
  qputenv("OVRA_API_BASE_URL", backend.baseUrl().toUtf8());
  qputenv("OVRA_REACHABILITY_HOST", "localhost");

  Startup::registerSingletons();
  doctorController().setToken(QStringLiteral("Doctor ") + clinic.doctor.token);
  doctorController().setDoctor(DoctorModel::fromJson(
      nlohmann::json{{"data", clinic.doctor.doctor}, {"statusCode", 200}, {"error", false}, {"message", "ok"}}));
  [[maybe_unused]] auto config = globalController().fetchAppConfigRepo();
}

}  // namespace live_load
