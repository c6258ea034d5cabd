/*
 * Maps one session record between JSON and the SessionInstance structs, in both directions.
 * Reading goes top down: the session's fromJson hands its task, question and score parts to the
 * nested fromJson methods. None of them catches, so one unfit task or question fails the whole
 * record. Fields whose kind may vary stay raw json and are written back untouched. The toJson
 * methods build ordered_json, which keeps insertion order, so the order of the assignments is the
 * order of keys on the wire.
 */
#include "data/models/session_instance_model.h"

#include "core/utils/json_text_form.h"

using namespace JsonRead;

// Stricter than the session around it: identity, status, title and both times must be present,
// while the two addresses may be missing and then read as null.
SessionInstance::Task SessionInstance::Task::fromJson(const json& object) {
  requireObject(object, "task");
  Task t;
  t.sessionTaskId = requiredString(object, "sessionTaskId");
  t.status = requiredString(object, "status");
  t.title = requiredString(object, "title");
  t.startedAt = requiredTime(object, "startedAt");
  t.endedAt = requiredTime(object, "endedAt");
  t.rawCsvUrl = anyOr(object, "rawCsvUrl", nullptr);
  t.csvUrl = anyOr(object, "csvUrl", nullptr);
  return t;
}

ordered_json SessionInstance::Task::toJson() const {
  ordered_json out;
  out["sessionTaskId"] = JsonWrite::text(sessionTaskId);
  out["status"] = JsonWrite::text(status);
  out["title"] = JsonWrite::text(title);
  out["startedAt"] = JsonWrite::time(startedAt);
  out["endedAt"] = JsonWrite::time(endedAt);
  out["rawCsvUrl"] = rawCsvUrl;
  out["csvUrl"] = csvUrl;
  return out;
}

// Only the title is required. The response is taken as it comes, so a string, a number or a list
// all survive a read and a write.
SessionInstance::Question SessionInstance::Question::fromJson(const json& object) {
  requireObject(object, "question");
  Question q;
  q.title = requiredString(object, "title");
  q.response = anyOr(object, "response", nullptr);
  return q;
}

ordered_json SessionInstance::Question::toJson() const {
  ordered_json out;
  out["title"] = JsonWrite::text(title);
  out["response"] = response;
  return out;
}

// An empty object is accepted and gives three null scores, because no key here is required.
SessionInstance::TestScores SessionInstance::TestScores::fromJson(const json& object) {
  requireObject(object, "test scores");
  TestScores s;
  s.madrs = anyOr(object, "madrs", nullptr);
  s.cgi = anyOr(object, "cgi", nullptr);
  s.ymrs = anyOr(object, "ymrs", nullptr);
  return s;
}

ordered_json SessionInstance::TestScores::toJson() const {
  ordered_json out;
  out["madrs"] = madrs;
  out["cgi"] = cgi;
  out["ymrs"] = ymrs;
  return out;
}

SessionInstance SessionInstance::fromJson(const json& object) {
  requireObject(object, "session instance");
  // One clock reading serves all four fallback times, so a record without any of them gets
  // identical startedAt, scheduledAt, createdAt and updatedAt values rather than ones some
  // microseconds apart.
  const WireTime now = WireTime::fromDateTime(QDateTime::currentDateTime());
  SessionInstance s;
  s.id = stringOr(object, "_id");
  s.patientId = stringOr(object, "patientId");
  s.protocolId = stringOr(object, "protocolId");
  s.sessionId = stringOr(object, "sessionId");
  s.preEEGUrl = stringOr(object, "preEEGUrl");
  s.postEEGUrl = stringOr(object, "postEEGUrl");
  s.preEEG = boolOr(object, "preEEG");
  s.postEEG = boolOr(object, "postEEG");
  s.tdcsUrl = optionalString(object, "tdcsUrl");
  s.postEEGFilterUrl = optionalString(object, "postEEGFilterUrl");
  s.preEEGFilterUrl = optionalString(object, "preEEGFilterUrl");
  s.startedAt = timeOr(object, "startedAt", now);
  // Unlike the other times this one gets no fallback to now: a session without an end must stay
  // null, not look as if it had just finished.
  s.endedAt = anyOr(object, "endedAt", nullptr);
  s.scheduledAt = timeOr(object, "scheduledAt", now);
  s.tasks = modelListOr<Task>(object, "tasks");
  s.lastCompletedTaskIndex = intOr(object, "lastCompletedTaskIndex");
  s.status = stringOr(object, "status");
  s.questions = modelListOr<Question>(object, "questions");
  // Absent or null scores keep the default member, whose three values are null. Anything else must
  // be an object, or requiredObject throws.
  if (!isAbsent(object, "testScores")) s.testScores = TestScores::fromJson(requiredObject(object, "testScores"));
  s.observation = anyOr(object, "observation", nullptr);
  s.isAlive = boolOr(object, "isAlive");
  s.day = intOr(object, "day");
  s.sessionNumber = intOr(object, "sessionNumber");
  s.current = doubleOr(object, "current", 0.0);
  s.protocolDuration = anyOr(object, "protocol_duration", "");
  // The id is trimmed when there is one, so " abc " is stored as "abc". Without one the optional
  // stays empty.
  if (const auto reportId = JsonTextForm::optionalText(object, "session_report_id")) s.sessionReportId = reportId->trimmed();
  if (!isAbsent(object, "metadata")) s.metadata = requiredObject(object, "metadata");
  s.createdAt = timeOr(object, "createdAt", now);
  s.updatedAt = timeOr(object, "updatedAt", now);
  s.v = intOr(object, "__v");
  return s;
}

// Not an exact mirror of fromJson: metadata is left out, and defaults filled in while reading are
// written as if they had been received. A record read without "day" is written with "day" set to
// 0.
ordered_json SessionInstance::toJson() const {
  ordered_json out;
  out["_id"] = JsonWrite::text(id);
  out["patientId"] = JsonWrite::text(patientId);
  out["protocolId"] = JsonWrite::text(protocolId);
  out["sessionId"] = JsonWrite::text(sessionId);
  out["preEEGUrl"] = JsonWrite::text(preEEGUrl);
  out["postEEGUrl"] = JsonWrite::text(postEEGUrl);
  out["preEEG"] = preEEG;
  out["postEEG"] = postEEG;
  out["tdcsUrl"] = JsonWrite::text(tdcsUrl);
  out["postEEGFilterUrl"] = JsonWrite::text(postEEGFilterUrl);
  out["preEEGFilterUrl"] = JsonWrite::text(preEEGFilterUrl);
  out["startedAt"] = JsonWrite::time(startedAt);
  out["endedAt"] = endedAt;
  out["scheduledAt"] = JsonWrite::time(scheduledAt);
  out["tasks"] = JsonWrite::modelList(tasks);
  out["lastCompletedTaskIndex"] = lastCompletedTaskIndex;
  out["status"] = JsonWrite::text(status);
  out["questions"] = JsonWrite::modelList(questions);
  // Written even when the answer had no scores; the object then holds three nulls.
  out["testScores"] = testScores.toJson();
  out["observation"] = observation;
  out["isAlive"] = isAlive;
  out["day"] = day;
  out["sessionNumber"] = sessionNumber;
  out["current"] = current;
  out["protocol_duration"] = protocolDuration;
  out["session_report_id"] = JsonWrite::text(sessionReportId);
  out["createdAt"] = JsonWrite::time(createdAt);
  out["updatedAt"] = JsonWrite::time(updatedAt);
  out["__v"] = v;
  return out;
}
