#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "data/models/patient_detail_model.h"

class AppButton;
class QWidget;
class QHBoxLayout;

// Pieces the protocol wizard's pages share.
namespace WizardPage {

// The back arrow, the page title and the patient the protocol is for, in one row.
QHBoxLayout* header(const QString& title, const QString& backKey, std::function<void()> onBack, QWidget* parent);
// "Patient: " with the capitalised name and the displayed id.
QString patientText(const std::optional<PatientInformationData>& patient);
// The dark action button with white text.
AppButton* darkButton(const QString& text, const QString& key, double designWidth, std::function<void()> onTap,
                      QWidget* parent);
// After a saved protocol: the selected patient's record, then its sessions.
QCoro::Task<> reloadSelectedPatient();

}  // namespace WizardPage
