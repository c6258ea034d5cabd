/*
 * Decodes the doctor's session log from text to model and encodes it again.
 * doctorAllSessionsFromJson parses the text, DoctorAllSessions::fromJson reads the envelope, and
 * each list entry goes through Datum::fromJson. Most keys are required, so an incomplete answer is
 * refused rather than shown with invented values.
 */
#include "data/models/doctor_all_sessions_model.h"

using namespace JsonRead;

DoctorAllSessions::Datum DoctorAllSessions::Datum::fromJson(const json& object) {
  requireObject(object, "session log entry");
  Datum d;
  d.patientName = requiredString(object, "patientName");
  d.patientId = requiredString(object, "patientId");
  d.patientHashId = requiredString(object, "patientHashId");
  // May be absent, and then stays unset; createdAt below is required, so it is the time an entry
  // can be relied on to have.
  d.completedOnDate = optionalTime(object, "completedOnDate");
  d.status = requiredString(object, "status");
  d.resumed = requiredBool(object, "resumed");
  d.eegRequired = requiredBool(object, "eegRequired");
  // Read independently of eegRequired: an entry that requires an EEG may still come without either
  // address, so check each one before use.
  d.preEegUrl = optionalString(object, "preEegUrl");
  d.postEegUrl = optionalString(object, "postEegUrl");
  d.current = requiredDouble(object, "current");
  d.tdcsDuration = requiredInt(object, "tdcsDuration");
  d.tdcsUrl = optionalString(object, "tdcsUrl");
  d.createdAt = requiredTime(object, "createdAt");
  d.protocolId = requiredString(object, "protocolId");
  return d;
}

ordered_json DoctorAllSessions::Datum::toJson() const {
  ordered_json out;
  out["patientName"] = patientName.toStdString();
  out["patientId"] = patientId.toStdString();
  out["patientHashId"] = patientHashId.toStdString();
  // Unset optional fields are still written under their keys, so every entry has the same fourteen
  // keys.
  out["completedOnDate"] = JsonWrite::time(completedOnDate);
  out["status"] = status.toStdString();
  out["resumed"] = resumed;
  out["eegRequired"] = eegRequired;
  out["preEegUrl"] = JsonWrite::text(preEegUrl);
  out["postEegUrl"] = JsonWrite::text(postEegUrl);
  out["current"] = current;
  out["tdcsDuration"] = tdcsDuration;
  out["tdcsUrl"] = JsonWrite::text(tdcsUrl);
  out["createdAt"] = JsonWrite::time(createdAt);
  out["protocolId"] = protocolId.toStdString();
  return out;
}

DoctorAllSessions DoctorAllSessions::fromJson(const json& object) {
  requireObject(object, "session log envelope");
  DoctorAllSessions m;
  // A missing list is an error here, unlike in DiagnosisSearch, where it reads as empty. An empty
  // list is a valid log without sessions.
  m.data = requiredModelList<Datum>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json DoctorAllSessions::toJson() const {
  ordered_json out;
  out["data"] = JsonWrite::modelList(data);
  JsonWrite::envelope(out, *this);
  return out;
}

DoctorAllSessions doctorAllSessionsFromJson(QByteArrayView text) {
  // Nothing is caught here, so the caller has to handle failures of the parsing and of the field
  // checks alike.
  return DoctorAllSessions::fromJson(parseObject(text));
}
