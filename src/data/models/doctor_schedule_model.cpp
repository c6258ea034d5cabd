/*
 * Turns a day's schedule answer into session entries and back. The envelope is checked first, then
 * the elements of "data" are decoded, then the shared status fields are read. Writing is not an
 * exact mirror: a duration that arrived as text leaves as a number, and optional keys that were
 * absent leave with their defaults.
 */
#include "data/models/doctor_schedule_model.h"

using namespace JsonRead;

DoctorScheduleModel::Datum DoctorScheduleModel::Datum::fromJson(const json& object) {
  requireObject(object, "schedule entry");
  Datum d;
  d.duration = requiredIntOrIntText(object, "duration");
  d.status = requiredString(object, "status");
  d.patientName = requiredString(object, "patientName");
  d.patientId = requiredString(object, "patientId");
  d.patientHashId = requiredString(object, "patientHashId");
  // From here on keys may be absent, so an entry whose session has no instance yet still decodes;
  // the fields above fail it when missing.
  d.sessionInstanceId = stringOr(object, "sessionInstanceId");
  d.eegIncluded = boolOr(object, "eegIncluded", false);
  d.isAssessment = boolOr(object, "isAssessment", false);
  return d;
}

ordered_json DoctorScheduleModel::Datum::toJson() const {
  ordered_json out;
  out["duration"] = duration;
  out["status"] = status.toStdString();
  out["patientName"] = patientName.toStdString();
  out["patientId"] = patientId.toStdString();
  out["patientHashId"] = patientHashId.toStdString();
  out["sessionInstanceId"] = sessionInstanceId.toStdString();
  out["eegIncluded"] = eegIncluded;
  out["isAssessment"] = isAssessment;
  return out;
}

DoctorScheduleModel DoctorScheduleModel::fromJson(const json& object) {
  requireObject(object, "schedule envelope");
  DoctorScheduleModel m;
  m.data = requiredModelList<Datum>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json DoctorScheduleModel::toJson() const {
  ordered_json out;
  out["data"] = JsonWrite::modelList(data);
  JsonWrite::envelope(out, *this);
  return out;
}

DoctorScheduleModel doctorScheduleModelFromJson(QByteArrayView text) {
  return DoctorScheduleModel::fromJson(parseObject(text));
}
