#pragma once

class PatientController;
class PatientDataRefreshButton;
class QString;
class QWidget;

// Ties a "Refresh data" button to the hub: it shows the shared refresh flag,
// and a press refreshes the open patient (nothing while no patient is open).
void bindPatientDataRefreshButton(PatientDataRefreshButton& button, PatientController& hub);

// A bound button, as the patient pages place it.
PatientDataRefreshButton* makePatientDataRefreshButton(const QString& sessionInstanceId, double size,
                                                       QWidget* parent = nullptr);
