/*
 * Links a refresh button and the patient hub both ways: the hub's refresh flag is copied to the
 * button at once and on each change, and a press asks the hub to refresh the patient selected at
 * that moment.
 */
#include "features/patients/widgets/patient_data_refresh_binding.h"

#include <QPointer>

#include "kit/widgets/patient_data_refresh_button.h"
#include "state/patients/patient_controller.h"

void bindPatientDataRefreshButton(PatientDataRefreshButton& button, PatientController& hub) {
  button.setRefreshing(hub.isRefreshingPatientData());
  QObject::connect(&hub, &PatientController::isRefreshingPatientDataChanged, &button,
                   [&button, &hub] { button.setRefreshing(hub.isRefreshingPatientData()); });
  // The button is the connection's context, so it can outlive the hub; the guarded pointer turns a
  // press after that into nothing.
  QPointer<PatientController> owner(&hub);
  QObject::connect(&button, &PatientDataRefreshButton::refreshRequested, &button,
                   [owner](const QString& sessionInstanceId) {
                     if (!owner) return;
                     const auto& patient = owner->selectedPatient();
                     owner->refreshPatientData(patient ? patient->data.id : QString(), sessionInstanceId);
                   });
}

PatientDataRefreshButton* makePatientDataRefreshButton(const QString& sessionInstanceId, double size, QWidget* parent) {
  auto* button = new PatientDataRefreshButton(sessionInstanceId, size, parent);
  bindPatientDataRefreshButton(*button, patientController());
  return button;
}
