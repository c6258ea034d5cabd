#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "data/models/diagnosis_models.h"
#include "data/models/patient_model.h"

struct PatientInformationData;

// One editable row of "Current Medication Treatment": the texts it started
// with, and what the doctor typed or chose (none while untouched).
struct MedicationRow {
  QString medicineName;
  QString dosageText;  // "10 mg"
  QString durationNumber;
  QString durationUnit = QStringLiteral("Days");  // "Days", "Weeks" or "Months"
  // The stored "duration" the row came from; an untouched duration is sent back as it is.
  std::optional<QString> storedDuration;
  std::optional<QString> typedName;
  std::optional<QString> typedDosage;
  std::optional<QString> typedDurationNumber;
  bool unitChosen = false;
};

// The edit state of the details tab that decides the update body, kept apart
// from its widgets.
namespace PatientDetailsChanges {

inline const QStringList kDurationUnits{QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months")};

// "10" for 10 and 10.0, "2.5", "10.05".
QString dosageText(double mg);
// "" for none, else the value's text trimmed.
QString valueStr(const json& value);

QList<MedicationRow> initMedicationRows(const QList<json>& stored);
QList<CurrentMedication> buildCurrentMedicationList(const QList<MedicationRow>& rows);
bool medicationListEquals(const QList<CurrentMedication>& entries, const QList<json>& stored);

// The diagnosis form's start state from the stored record.
DiagnosisFormData buildInitialDiagnosisData(const PatientInformationData& patient);

// Text of the age field when edit mode starts: empty for an age below 1.
QString initialAgeText(const PatientInformationData& patient);

// Only the keys whose values differ from the stored record. formValues holds
// the typed texts by form key; an absent or blank one keeps the stored value.
// The birth date follows the age only when the age text differs from the one
// the form started with: an untouched age never rewrites a stored birth date.
ordered_json buildUpdatePayload(const PatientInformationData& patient, const QMap<QString, QString>& formValues,
                                const QList<MedicationRow>& rows, const std::optional<DiagnosisFormData>& diagnosis,
                                const QDate& today);

}  // namespace PatientDetailsChanges
