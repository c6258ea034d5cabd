/*
 * Reads the rows of the patient list and their envelope, and writes them back. Errors are not
 * caught per row, so a single unfit row fails the whole list.
 */
#include "data/models/simple_patient_model.h"

using namespace JsonRead;

ShortPatientData ShortPatientData::fromJson(const json& object) {
  requireObject(object, "patient row");
  ShortPatientData d;
  d.id = stringOr(object, "id");
  d.patientId = stringOr(object, "patientId");
  d.firstName = stringOr(object, "firstName");
  d.lastName = stringOr(object, "lastName");
  d.sex = stringOr(object, "sex");
  d.age = intOr(object, "age", 0);
  d.courseStatus = stringOr(object, "courseStatus");
  d.courseStatusReason = optionalString(object, "courseStatusReason");
  d.lastSessionDate = optionalTime(object, "lastSessionDate");
  d.diagnosisCode = optionalString(object, "diagnosisCode");
  // The second key is tried only when the first gives nothing. Whichever supplied the value,
  // toJson writes it as "diagnosisCode".
  if (!d.diagnosisCode) d.diagnosisCode = optionalString(object, "diagnosis");
  // A missing status counts as index 0. The index is checked through enumFromIndex, so a number
  // outside the enum throws instead of becoming an undefined state.
  const qint64 status = intOr(object, "patientStatus", 0);
  const auto value = enumFromIndex<EnumPatientStatus>(status);
  if (!value) throw JsonReadError("key \"patientStatus\": no patient status has the index " + std::to_string(status));
  d.patientStatus = Rx<EnumPatientStatus>(*value);
  return d;
}

ordered_json ShortPatientData::toJson() const {
  ordered_json out;
  out["id"] = id.toStdString();
  out["patientId"] = patientId.toStdString();
  out["firstName"] = firstName.toStdString();
  out["lastName"] = lastName.toStdString();
  out["sex"] = sex.toStdString();
  out["age"] = age;
  out["lastSessionDate"] = JsonWrite::time(lastSessionDate);
  out["courseStatus"] = courseStatus.toStdString();
  out["courseStatusReason"] = JsonWrite::text(courseStatusReason);
  out["diagnosisCode"] = JsonWrite::text(diagnosisCode);
  // Takes the value held at the moment of writing, so a presence change since reading shows up in
  // the output.
  out["patientStatus"] = enumIndex(patientStatus.value());
  return out;
}

ShortPatientModel ShortPatientModel::fromJson(const json& object) {
  requireObject(object, "patient list answer");
  ShortPatientModel m;
  // The rows are read first; requiredEnvelope then fills the remaining answer fields on the same
  // model.
  m.data = requiredModelList<ShortPatientData>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json ShortPatientModel::toJson() const {
  ordered_json out;
  out["data"] = JsonWrite::modelList(data);
  JsonWrite::envelope(out, *this);
  return out;
}

ShortPatientModel shortPatientModelFromJson(QByteArrayView text) { return ShortPatientModel::fromJson(parseObject(text)); }
