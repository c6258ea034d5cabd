/*
 * Decodes the answer for one session instance into nested structs and writes such structs back as
 * JSON. The outer reader takes "data" and the envelope, and the record's reader passes tasks,
 * questions and scores to their own readers; toJson follows the same nesting. Fields differ in
 * strictness: some are read as a fixed type, while others are kept as raw json with a fallback.
 * The keys are spelled separately for each direction and must be kept in step.
 */
#include "data/models/patient_instance_model.h"

#include "core/utils/json_text_form.h"

using namespace JsonRead;

PatientInstanceModel::SessionTaskId PatientInstanceModel::SessionTaskId::fromJson(const json& object) {
  requireObject(object, "session task");
  SessionTaskId t;
  // Looked up with find so that a missing, null or non-array "videos" leaves the list empty
  // without an error. Each entry is taken in its text form, so the entries need not be strings.
  const auto videos = object.find("videos");
  if (videos != object.end() && videos->is_array()) {
    for (const auto& video : *videos) t.videos << JsonTextForm::of(video);
  }
  // The keys "_id" and "__v" differ from the member names id and v, and toJson has to use the same
  // spellings.
  t.id = stringOr(object, "_id");
  t.title = stringOr(object, "title");
  t.durationInMinutes = intOr(object, "durationInMinutes");
  t.imageUrl = stringOr(object, "imageUrl");
  t.requireCsv = boolOr(object, "requireCsv");
  t.isAlive = boolOr(object, "isAlive");
  t.createdAt = optionalTime(object, "createdAt");
  t.updatedAt = optionalTime(object, "updatedAt");
  t.v = intOr(object, "__v");
  return t;
}

ordered_json PatientInstanceModel::SessionTaskId::toJson() const {
  ordered_json out;
  // Started as an explicit array so that a task without videos writes []; a default ordered_json
  // would be written as null.
  ordered_json list = ordered_json::array();
  for (const QString& video : videos) list.push_back(video.toStdString());
  out["videos"] = list;
  out["_id"] = JsonWrite::text(id);
  out["title"] = JsonWrite::text(title);
  out["durationInMinutes"] = durationInMinutes;
  out["imageUrl"] = JsonWrite::text(imageUrl);
  out["requireCsv"] = requireCsv;
  out["isAlive"] = isAlive;
  out["createdAt"] = JsonWrite::time(createdAt);
  out["updatedAt"] = JsonWrite::time(updatedAt);
  out["__v"] = v;
  return out;
}

PatientInstanceModel::Task PatientInstanceModel::Task::fromJson(const json& object) {
  requireObject(object, "task");
  Task t;
  // The key may be absent, which leaves a default definition, but a value that is there is read as
  // an object. toJson writes the nested object in either case, so a task read without one gains it
  // when encoded.
  if (!isAbsent(object, "sessionTaskId")) t.sessionTaskId = SessionTaskId::fromJson(requiredObject(object, "sessionTaskId"));
  t.status = stringOr(object, "status");
  t.startedAt = optionalTime(object, "startedAt");
  t.endedAt = optionalTime(object, "endedAt");
  // The value keeps the kind it was sent in. The fallback is "" and not null, the same as the
  // member's initial value, so a decoded task and a default one agree when the key is missing.
  t.rawCsvUrl = anyOr(object, "rawCsvUrl", "");
  t.csvUrl = anyOr(object, "csvUrl", "");
  return t;
}

ordered_json PatientInstanceModel::Task::toJson() const {
  ordered_json out;
  out["sessionTaskId"] = sessionTaskId.toJson();
  out["status"] = JsonWrite::text(status);
  out["startedAt"] = JsonWrite::time(startedAt);
  out["endedAt"] = JsonWrite::time(endedAt);
  // Already json, so it is assigned as it stands and goes out in the kind it came in.
  out["rawCsvUrl"] = rawCsvUrl;
  out["csvUrl"] = csvUrl;
  return out;
}

PatientInstanceModel::Question PatientInstanceModel::Question::fromJson(const json& object) {
  requireObject(object, "question");
  Question q;
  q.title = stringOr(object, "title");
  // An answer is not forced to text: a response of 3 stays the number 3 and is written back as 3,
  // not "3".
  q.response = anyOr(object, "response", "");
  return q;
}

ordered_json PatientInstanceModel::Question::toJson() const {
  ordered_json out;
  out["title"] = JsonWrite::text(title);
  out["response"] = response;
  return out;
}

PatientInstanceModel::TestScores PatientInstanceModel::TestScores::fromJson(const json& object) {
  requireObject(object, "test scores");
  TestScores s;
  // The fallback is the number 0, so a scale that was not sent cannot be told from a score of 0. A
  // score sent as "12" stays text, so code that calculates with it must check the kind first.
  s.madrs = anyOr(object, "madrs", 0);
  s.cgi = anyOr(object, "cgi", 0);
  s.ymrs = anyOr(object, "ymrs", 0);
  return s;
}

ordered_json PatientInstanceModel::TestScores::toJson() const {
  ordered_json out;
  out["madrs"] = madrs;
  out["cgi"] = cgi;
  out["ymrs"] = ymrs;
  return out;
}

PatientInstanceModel::Data PatientInstanceModel::Data::fromJson(const json& object) {
  requireObject(object, "session instance");
  Data d;
  d.id = stringOr(object, "_id");
  d.preEEGUrl = anyOr(object, "preEEGUrl", "");
  d.postEEGUrl = anyOr(object, "postEEGUrl", "");
  d.preEEG = boolOr(object, "preEEG");
  d.postEEG = boolOr(object, "postEEG");
  d.preEEGStatus = stringOr(object, "preEEGStatus");
  d.postEEGStatus = stringOr(object, "postEEGStatus");
  d.tdcsUrl = stringOr(object, "tdcsUrl");
  d.postEEGFilterUrl = anyOr(object, "postEEGFilterUrl", "");
  d.preEEGFilterUrl = anyOr(object, "preEEGFilterUrl", "");
  // The record's four times go through the lenient reader, so an unreadable one does not cost the
  // whole record. Swapping in optionalTime, as the tasks use, would change that.
  d.startedAt = JsonTextForm::lenientTime(object, "startedAt");
  d.endedAt = JsonTextForm::lenientTime(object, "endedAt");
  d.tasks = modelListOr<Task>(object, "tasks");
  d.status = stringOr(object, "status");
  d.questions = modelListOr<Question>(object, "questions");
  // Without "testScores" the default scores stay, and toJson then writes all three as 0.
  if (!isAbsent(object, "testScores")) d.testScores = TestScores::fromJson(requiredObject(object, "testScores"));
  d.observation = anyOr(object, "observation", "");
  d.day = intOr(object, "day");
  d.sessionNumber = intOr(object, "sessionNumber");
  d.current = doubleOr(object, "current", 0.0);
  d.protocolDuration = intOr(object, "protocol_duration");
  // Stays none when no id was sent; otherwise " R12 " is stored as "R12".
  if (const auto reportId = JsonTextForm::optionalText(object, "session_report_id")) d.sessionReportId = reportId->trimmed();
  // Held as an optional so that a missing "metadata" stays distinct from an empty object.
  if (!isAbsent(object, "metadata")) d.metadata = requiredObject(object, "metadata");
  d.createdAt = JsonTextForm::lenientTime(object, "createdAt");
  d.updatedAt = JsonTextForm::lenientTime(object, "updatedAt");
  d.v = intOr(object, "__v");
  return d;
}

// Writes every member but metadata, so decoding and encoding again does not give back the full
// record that was received.
ordered_json PatientInstanceModel::Data::toJson() const {
  ordered_json out;
  out["_id"] = JsonWrite::text(id);
  out["preEEGUrl"] = preEEGUrl;
  out["postEEGUrl"] = postEEGUrl;
  out["preEEG"] = preEEG;
  out["postEEG"] = postEEG;
  out["preEEGStatus"] = JsonWrite::text(preEEGStatus);
  out["postEEGStatus"] = JsonWrite::text(postEEGStatus);
  out["tdcsUrl"] = JsonWrite::text(tdcsUrl);
  out["postEEGFilterUrl"] = postEEGFilterUrl;
  out["preEEGFilterUrl"] = preEEGFilterUrl;
  out["startedAt"] = JsonWrite::time(startedAt);
  out["endedAt"] = JsonWrite::time(endedAt);
  out["tasks"] = JsonWrite::modelList(tasks);
  out["status"] = JsonWrite::text(status);
  out["questions"] = JsonWrite::modelList(questions);
  out["testScores"] = testScores.toJson();
  out["observation"] = observation;
  out["day"] = day;
  out["sessionNumber"] = sessionNumber;
  out["current"] = current;
  // The key has an underscore here, while PatientSession writes "protocolDuration", so the two
  // session forms are not interchangeable.
  out["protocol_duration"] = protocolDuration;
  out["session_report_id"] = JsonWrite::text(sessionReportId);
  out["createdAt"] = JsonWrite::time(createdAt);
  out["updatedAt"] = JsonWrite::time(updatedAt);
  out["__v"] = v;
  return out;
}

PatientInstanceModel PatientInstanceModel::fromJson(const json& object) {
  requireObject(object, "session instance answer");
  PatientInstanceModel m;
  // Read before the envelope, so a fault in the record is reported ahead of one in the status
  // keys.
  m.data = requiredModel<Data>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json PatientInstanceModel::toJson() const {
  ordered_json out;
  out["data"] = data.toJson();
  JsonWrite::envelope(out, *this);
  return out;
}

PatientInstanceModel patientInstanceModelFromJson(QByteArrayView text) {
  return PatientInstanceModel::fromJson(parseObject(text));
}
