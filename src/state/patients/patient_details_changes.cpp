/*
 * Turns a stored patient record into the texts an edit form starts from, and the form's state back
 * into a body that holds what changed. Medication runs from stored json through initMedicationRows
 * to editable rows, then through buildCurrentMedicationList to entries that medicationListEquals
 * holds against the stored json. buildUpdatePayload drives that way back and adds the typed fields
 * and the diagnosis. Both directions have to read the record by the same rules, or a form nobody
 * touched would count as edited.
 */
#include "state/patients/patient_details_changes.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "core/utils/enums.h"
#include "core/utils/formatters.h"
#include "core/utils/validation.h"
#include "data/models/diagnosis_search.h"
#include "data/models/patient_detail_model.h"

namespace PatientDetailsChanges {
namespace {

// A missing key and a null value both give an empty text, so callers need not tell them apart.
QString _textOf(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return QString();
  return valueStr(*found);
}

// Drops the unit and blanks around a dosage, so "10 mg" becomes "10" and can be parsed as a
// number.
QString _digitsAndDots(const QString& text) {
  QString kept;
  for (const QChar c : text) {
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) kept.append(c);
  }
  return kept.trimmed();
}

// An invalid date gives an empty text, which differs from whatever birth date is worked out from
// an age.
QString _storedDobText(const PatientDetailModel::Data& record) {
  return record.dob.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Matching ignores case; a text outside the three known words falls back to the value for "right".
QString _handednessValue(const QString& text) {
  const QString lower = text.toLower();
  for (const char* known : {"right", "left", "ambidextrous"}) {
    if (lower == QLatin1String(known)) return textToEnumValue(lower);
  }
  return textToEnumValue(QStringLiteral("right"));
}

}  // namespace

QString dosageText(double mg) {
  QString text = QString::fromStdString(json(mg).dump());
  // The json dump writes a whole double with a trailing ".0": 10.0 gives "10.0" and is cut to
  // "10", while 2.5 has no such ending and stays.
  if (text.endsWith(QLatin1String(".0"))) text.chop(2);
  return text;
}

QString valueStr(const json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed();
  // Floats are handled before the general dump so that 10.0 reads "10", the same as the integer
  // 10.
  if (value.is_number_float()) return dosageText(value.get<double>());
  return QString::fromStdString(value.dump()).trimmed();
}

QList<MedicationRow> initMedicationRows(const QList<json>& stored) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QList<MedicationRow> rows;
  for (const json& entry : stored) {
    if (!entry.is_object()) continue;
    MedicationRow row;
    row.medicineName = _textOf(entry, "medicineName");
    const auto dosage = entry.find("dosageInMG");
    if (dosage != entry.end() && !dosage->is_null()) {
      // Any json number takes the first branch, so 10 and 10.0 both show as "10 mg"; other values
      // keep their own text before the unit.
      row.dosageText = (dosage->is_number() ? dosageText(dosage->get<double>()) : valueStr(*dosage)) +
                       QStringLiteral(" mg");
    }
    const QString duration = _textOf(entry, "duration");
    const QStringList pieces = duration.split(blanks, Qt::SkipEmptyParts);
    // value(0) gives an empty text when the duration is blank, where at(0) would fail on the empty
    // list.
    row.durationNumber = pieces.value(0);
    row.durationUnit = QStringLiteral("Days");
    if (pieces.size() >= 2) {
      // A unit stored in another case ("weeks") still shows as its choice.
      for (const QString& unit : kDurationUnits) {
        // "2 weeks" gives number "2" and unit "Weeks". An unknown unit, as in "2 years", shows as
        // "Days", but the full text kept in storedDuration still goes back while the duration is
        // untouched.
        if (pieces.at(1).compare(unit, Qt::CaseInsensitive) == 0) row.durationUnit = unit;
      }
    }
    row.storedDuration = duration;
    rows << row;
  }
  // The form gets one blank row to type into; left without a name, it is dropped again by
  // buildCurrentMedicationList.
  if (rows.isEmpty()) rows << MedicationRow{};
  return rows;
}

QList<CurrentMedication> buildCurrentMedicationList(const QList<MedicationRow>& rows) {
  QList<CurrentMedication> entries;
  for (const MedicationRow& row : rows) {
    // A typed text wins even when it is empty, so clearing the name removes the row from the
    // result instead of bringing the stored name back.
    const QString name = row.typedName.value_or(row.medicineName).trimmed();
    if (name.isEmpty()) continue;
    const QString dosage = _digitsAndDots(row.typedDosage.value_or(row.dosageText));
    const QString number = row.typedDurationNumber.value_or(row.durationNumber).trimmed();
    CurrentMedication entry;
    entry.medicineName = name;
    bool parsed = false;
    const double mg = dosage.toDouble(&parsed);
    // A dosage that does not parse, such as an empty one or "1.2.3", counts as 0.
    entry.dosageInMG = parsed ? mg : 0;
    if (row.storedDuration && !row.typedDurationNumber && !row.unitChosen) {
      // Untouched: the stored text goes back as it is, whatever its spelling.
      entry.duration = *row.storedDuration;
    } else {
      // Number "2" with unit "Weeks" gives "2 Weeks"; without a number the unit alone is not sent.
      entry.duration = number.isEmpty() ? QString() : number + QLatin1Char(' ') + row.durationUnit;
    }
    entries << entry;
  }
  return entries;
}

// Compares position by position, so the same medicines in another order count as a change.
bool medicationListEquals(const QList<CurrentMedication>& entries, const QList<json>& stored) {
  if (entries.size() != stored.size()) return false;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const json& entry = stored.at(i);
    if (!entry.is_object()) return false;
    const auto dosage = entry.find("dosageInMG");
    const double storedMg = dosage != entry.end() && dosage->is_number() ? dosage->get<double>() : 0;
    if (entries.at(i).medicineName != _textOf(entry, "medicineName")) return false;
    // Dosages are compared with a small tolerance, since they have been through text and back.
    if (std::abs(entries.at(i).dosageInMG - storedMg) > 0.001) return false;
    if (entries.at(i).duration != _textOf(entry, "duration")) return false;
  }
  return true;
}

DiagnosisFormData buildInitialDiagnosisData(const PatientInformationData& patient) {
  const PatientDetailModel::Data& record = patient.data;
  const PatientDetailModel::Diagnosis& stored = record.diagnosis;
  // The same test decides in buildUpdatePayload whether a stored diagnosis exists; keep the two
  // alike, or start state and comparison drift apart.
  const bool present = !stored.id.isEmpty() || !stored.name.isEmpty();
  DiagnosisFormData data;
  data.icdType = diagnosisApiTypeToDisplay(present ? stored.type : QString());
  if (present && (!stored.name.isEmpty() || !stored.code.isEmpty())) {
    data.diagnosisName = stored.name;
    data.code = stored.code;
    if (!stored.id.isEmpty()) data.diagnosisId = stored.id;
  }
  for (const PatientDetailModel::Diagnosis& comorbidity : record.comorbidities) {
    if (comorbidity.name.isEmpty() && comorbidity.code.isEmpty()) continue;
    DiagnosisEntry entry{diagnosisApiTypeToDisplay(comorbidity.type), comorbidity.name, comorbidity.code, std::nullopt};
    // The id stays unset rather than empty when the record has none.
    if (!comorbidity.id.isEmpty()) entry.id = comorbidity.id;
    data.comorbidities << entry;
  }
  data.remarks = present ? stored.remarks : QString();
  return data;
}

QString initialAgeText(const PatientInformationData& patient) {
  return patient.data.age < 1 ? QString() : QString::number(patient.data.age);
}

ordered_json buildUpdatePayload(const PatientInformationData& patient, const QMap<QString, QString>& formValues,
                                const QList<MedicationRow>& rows, const std::optional<DiagnosisFormData>& diagnosis,
                                const QDate& today) {
  const PatientDetailModel::Data& record = patient.data;
  ordered_json body = ordered_json::object();
  const auto typed = [&](const char* key) { return formValues.value(QLatin1String(key)).trimmed(); };
  const auto put = [&](const char* key, const QString& value, const QString& stored) {
    if (value != stored) body[key] = value.toStdString();
  };
  // The typed text is converted before it is compared, so a display text that maps to the stored
  // value adds no key.
  const auto field = [&](const char* key, const QString& stored, const std::function<QString(const QString&)>& toValue) {
    const QString t = typed(key);
    if (!t.isEmpty()) put(key, toValue(t), stored);
  };
  const auto same = [](const QString& t) { return t; };

  field("firstName", record.firstName, same);
  field("lastName", record.lastName, same);
  const QString age = typed("age");
  // For a stored age of 40, the text "40" leaves the birth date alone, while "41" goes on to work
  // out a new one.
  if (!age.isEmpty() && age != initialAgeText(patient)) {
    bool parsed = false;
    qint64 years = age.toLongLong(&parsed);
    if (!parsed) years = record.age;
    // Only the year follows from the age: 30 typed in 2025 gives "1995-01-01". The year is padded
    // to four digits to fit the stored date's format.
    const QString dob = QStringLiteral("%1-01-01").arg(today.year() - years, 4, 10, QLatin1Char('0'));
    put("dob", dob, _storedDobText(record));
  }
  field("sex", record.sex, [](const QString& t) { return textToEnumValue(formatGender(t)); });
  field("handedness", record.handedness, _handednessValue);
  field("emailId", patient.emailId(), same);
  field("occupation", patient.occupation(), [](const QString& t) { return textToEnumValue(formatOccupation(t)); });
  field("education", patient.education(), [](const QString& t) { return textToEnumValue(formatEducation(t)); });
  field("monthlyIncome", patient.monthlyIncome(), formatMonthlyIncome);
  field("maritalStatus", patient.maritalStatus(),
        [](const QString& t) { return textToEnumValue(formatMaritalStatus(t)); });
  field("address", patient.address(), same);
  field("emergencyContactName", patient.emergencyContactName(), same);
  field("emergencyContactNumber", patient.emergencyContactNumber(), &Validation::cleanPhoneNumber);
  field("medicalHistory", patient.medicalHistory(), same);

  const QList<CurrentMedication> medication = buildCurrentMedicationList(rows);
  // One differing row sends the whole list, not just that row.
  if (!medicationListEquals(medication, record.currentMedication)) {
    ordered_json list = ordered_json::array();
    for (const CurrentMedication& entry : medication) list.push_back(entry.toJson());
    body["currentMedication"] = std::move(list);
  }
  // Without diagnosis form data, neither the diagnosis nor the comorbidities are compared or sent.
  if (!diagnosis) return body;

  const PatientDetailModel::Diagnosis& stored = record.diagnosis;
  const bool present = !stored.id.isEmpty() || !stored.name.isEmpty();
  // Absent values on either side are compared as empty texts, so no diagnosis in the record and
  // none in the form count as equal.
  const bool diagnosisChanged = (present ? stored.id : QString()) != diagnosis->diagnosisId.value_or(QString()) ||
                                (present ? stored.code : QString()) != diagnosis->code.value_or(QString()) ||
                                (present ? stored.remarks : QString()) != diagnosis->remarks;
  // Comorbidities are compared as sets of ids, so order and duplicates make no difference, and
  // entries without an id are left out on both sides.
  QSet<QString> storedIds;
  for (const auto& comorbidity : record.comorbidities) {
    if (!comorbidity.id.isEmpty()) storedIds.insert(comorbidity.id);
  }
  QSet<QString> formIds;
  for (const DiagnosisEntry& entry : diagnosis->comorbidities) {
    if (entry.id && !entry.id->isEmpty()) formIds.insert(*entry.id);
  }
  // The payload is const, so reading a key with [] does not create it: toPayload() has to supply
  // both names used below.
  const ordered_json payload = diagnosis->toPayload();
  if (diagnosisChanged) body["diagnosis"] = payload["diagnosis"];
  if (storedIds != formIds) body["comorbidities"] = payload["comorbidities"];
  return body;
}

}  // namespace PatientDetailsChanges
