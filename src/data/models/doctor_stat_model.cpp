/*
 * Decodes the home page statistics answer and writes it back under the same keys. The envelope
 * reader hands "data" to the reader of the figures and then fills the shared status fields. Each
 * figure is either required or has a zero fallback, chosen key by key, and an exception from a
 * required one means the caller gets no partly filled model.
 */
#include "data/models/doctor_stat_model.h"

using namespace JsonRead;

DoctorStat::Data DoctorStat::Data::fromJson(const json& object) {
  requireObject(object, "doctor statistics");
  Data d;
  d.totalCompletedSessions = requiredInt(object, "totalCompletedSessions");
  d.thisMonthCompletedSessions = requiredInt(object, "thisMonthCompletedSessions");
  d.prevMonthCompletedSessions = requiredInt(object, "prevMonthCompletedSessions");
  d.totalPatients = requiredInt(object, "totalPatients");
  d.thisMonthActivePatients = requiredInt(object, "thisMonthActivePatients");
  d.prevMonthActivePatients = requiredInt(object, "prevMonthActivePatients");
  d.thisMonthNewPatients = requiredInt(object, "thisMonthNewPatients");
  d.prevMonthNewPatients = requiredInt(object, "prevMonthNewPatients");
  d.averageSessionsPerPatient = requiredDouble(object, "averageSessionsPerPatient");
  // The monthly averages may be missing and then count as 0.0, while the overall average above
  // must be present. After decoding, a missing average cannot be told from a real zero.
  d.thisMonthAverageSessionsPerPatient = doubleOr(object, "thisMonthAverageSessionsPerPatient", 0.0);
  d.prevMonthAverageSessionsPerPatient = doubleOr(object, "prevMonthAverageSessionsPerPatient", 0.0);
  d.tdcsTotalMinutes = requiredInt(object, "tdcsTotalMinutes");
  // The same split holds for the minutes: the total is required, the monthly parts fall back to 0.
  d.tdcsThisMonthMinutes = intOr(object, "tdcsThisMonthMinutes", 0);
  d.tdcsPrevMonthMinutes = intOr(object, "tdcsPrevMonthMinutes", 0);
  return d;
}

// Fallback zeros are written like received figures, so an answer without the optional monthly keys
// gains them when decoded and encoded again.
ordered_json DoctorStat::Data::toJson() const {
  ordered_json out;
  out["totalCompletedSessions"] = totalCompletedSessions;
  out["thisMonthCompletedSessions"] = thisMonthCompletedSessions;
  out["prevMonthCompletedSessions"] = prevMonthCompletedSessions;
  out["totalPatients"] = totalPatients;
  out["thisMonthActivePatients"] = thisMonthActivePatients;
  out["prevMonthActivePatients"] = prevMonthActivePatients;
  out["thisMonthNewPatients"] = thisMonthNewPatients;
  out["prevMonthNewPatients"] = prevMonthNewPatients;
  out["averageSessionsPerPatient"] = averageSessionsPerPatient;
  out["thisMonthAverageSessionsPerPatient"] = thisMonthAverageSessionsPerPatient;
  out["prevMonthAverageSessionsPerPatient"] = prevMonthAverageSessionsPerPatient;
  out["tdcsTotalMinutes"] = tdcsTotalMinutes;
  out["tdcsThisMonthMinutes"] = tdcsThisMonthMinutes;
  out["tdcsPrevMonthMinutes"] = tdcsPrevMonthMinutes;
  return out;
}

DoctorStat DoctorStat::fromJson(const json& object) {
  requireObject(object, "doctor statistics envelope");
  DoctorStat m;
  m.data = requiredModel<Data>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json DoctorStat::toJson() const {
  ordered_json out;
  out["data"] = data.toJson();
  JsonWrite::envelope(out, *this);
  return out;
}

DoctorStat doctorStatFromJson(QByteArrayView text) { return DoctorStat::fromJson(parseObject(text)); }
