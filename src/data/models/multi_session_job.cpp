/*
 * Converts the report job's answer between JSON and three nested types: the answer holds the job,
 * and the job holds the finished report. Each fromJson first insists on an object, then fills
 * fields one by one, with fallbacks for absent keys. Each toJson mirrors it, and an absent job or
 * report is written as null.
 */
#include "data/models/multi_session_job.h"

using namespace JsonRead;

MultiSessionJobResult MultiSessionJobResult::fromJson(const json& object) {
  requireObject(object, "treatment report");
  MultiSessionJobResult r;
  r.reportId = stringOr(object, "reportId");
  r.pdfUrl = stringOr(object, "pdfUrl");
  return r;
}

ordered_json MultiSessionJobResult::toJson() const {
  ordered_json out;
  out["reportId"] = reportId.toStdString();
  out["pdfUrl"] = pdfUrl.toStdString();
  return out;
}

MultiSessionJobData MultiSessionJobData::fromJson(const json& object) {
  requireObject(object, "treatment report job");
  // Read once, so a job lacking both createdAt and updatedAt gets the same instant for the two.
  const WireTime now = WireTime::fromDateTime(QDateTime::currentDateTime());
  MultiSessionJobData d;
  d.id = stringOr(object, "_id");
  // An absent list leaves the ids empty; one that is present must be an array.
  if (!isAbsent(object, "sessionInstanceIds")) {
    for (const json& id : requiredArray(object, "sessionInstanceIds")) {
      // A single element of another kind rejects the whole job instead of being skipped.
      if (!id.is_string()) throw JsonReadError("key \"sessionInstanceIds\": expected a list of texts");
      d.sessionInstanceIds << QString::fromStdString(id.get<std::string>());
    }
  }
  d.patientId = stringOr(object, "patientId");
  d.jobId = stringOr(object, "jobId");
  d.status = stringOr(object, "status");
  d.progress = intOr(object, "progress");
  d.attemptsMade = intOr(object, "attemptsMade");
  // These fallbacks overwrite the member's initial value, so 3 here and true for isAlive must stay
  // equal to the defaults in the struct.
  d.maxAttempts = intOr(object, "maxAttempts", 3);
  d.isAlive = boolOr(object, "isAlive", true);
  d.createdAt = timeOr(object, "createdAt", now);
  d.updatedAt = timeOr(object, "updatedAt", now);
  d.v = intOr(object, "__v");
  d.startedAt = optionalTime(object, "startedAt");
  d.completedAt = optionalTime(object, "completedAt");
  d.result = optionalModel<MultiSessionJobResult>(object, "result");
  return d;
}

ordered_json MultiSessionJobData::toJson() const {
  ordered_json out;
  out["_id"] = id.toStdString();
  // Starting from an array matters for a job without ids: a default-made value would be written as
  // null, not as [].
  ordered_json ids = ordered_json::array();
  for (const QString& sessionInstanceId : sessionInstanceIds) ids.push_back(sessionInstanceId.toStdString());
  out["sessionInstanceIds"] = ids;
  out["patientId"] = patientId.toStdString();
  out["jobId"] = jobId.toStdString();
  out["status"] = status.toStdString();
  out["progress"] = progress;
  out["attemptsMade"] = attemptsMade;
  out["maxAttempts"] = maxAttempts;
  out["isAlive"] = isAlive;
  out["createdAt"] = JsonWrite::time(createdAt);
  out["updatedAt"] = JsonWrite::time(updatedAt);
  out["__v"] = v;
  out["startedAt"] = JsonWrite::time(startedAt);
  out["completedAt"] = JsonWrite::time(completedAt);
  out["result"] = result ? result->toJson() : ordered_json(nullptr);
  return out;
}

MultisessionJob MultisessionJob::fromJson(const json& object) {
  requireObject(object, "treatment report job answer");
  MultisessionJob j;
  // An answer without a job can still be read for its status code and message, so callers must
  // check data before using it.
  j.data = optionalModel<MultiSessionJobData>(object, "data");
  j.statusCode = intOr(object, "statusCode");
  j.error = boolOr(object, "error");
  j.message = stringOr(object, "message");
  return j;
}

ordered_json MultisessionJob::toJson() const {
  ordered_json out;
  out["data"] = data ? data->toJson() : ordered_json(nullptr);
  JsonWrite::envelope(out, *this);
  return out;
}
