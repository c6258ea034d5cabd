/*
 * Reads and writes the messages that start a session report, follow its job and fetch the finished
 * document. Each answer arrives in the same envelope, whose fromJson checks that "data" is an
 * object before passing it to the record's own fromJson. Individual fields are read leniently, so
 * a missing or odd value leaves a default or an empty optional. Only an outer value that is not an
 * object is rejected by requireObject.
 */
#include "data/models/session_report_models.h"

#include "core/utils/json_text_form.h"

using JsonTextForm::textOr;

namespace {
// Only a non-empty JSON string that parses; anything else is no time.
std::optional<WireTime> stringTime(const json& object, const char* key) {
  const auto found = object.find(key);
  // The order of the tests matters: the iterator may be dereferenced only after the end check, and
  // get_ref throws unless the value is a string.
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  // Text that parse rejects counts as no time, so one bad date does not cost the caller the rest
  // of the record.
  try {
    return WireTime::parse(QString::fromStdString(found->get<std::string>()));
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

}  // namespace

ordered_json GenerateSessionReportRequest::toJson() const {
  ordered_json out;
  out["sessionInstanceId"] = JsonWrite::text(sessionInstanceId);
  out["patientId"] = JsonWrite::text(patientId);
  return out;
}

GenerateSessionReportData GenerateSessionReportData::fromJson(const json& object) {
  JsonRead::requireObject(object, "report job");
  GenerateSessionReportData d;
  d.jobId = textOr(object, "jobId");
  d.status = textOr(object, "status");
  d.sessionInstanceId = textOr(object, "sessionInstanceId");
  return d;
}

ordered_json GenerateSessionReportData::toJson() const {
  ordered_json out;
  out["jobId"] = JsonWrite::text(jobId);
  out["status"] = JsonWrite::text(status);
  out["sessionInstanceId"] = JsonWrite::text(sessionInstanceId);
  return out;
}

// The progress and the completion time stay empty when they cannot be read, which keeps an unknown
// progress distinct from 0.
SessionReportJobStatusData SessionReportJobStatusData::fromJson(const json& object) {
  JsonRead::requireObject(object, "report job state");
  SessionReportJobStatusData d;
  d.jobId = textOr(object, "jobId");
  d.status = textOr(object, "status");
  d.progress = JsonTextForm::wholeNumberAt(object, "progress");
  d.sessionInstanceId = textOr(object, "sessionInstanceId");
  d.completedAt = stringTime(object, "completedAt");
  return d;
}

ordered_json SessionReportJobStatusData::toJson() const {
  ordered_json out;
  out["jobId"] = JsonWrite::text(jobId);
  out["status"] = JsonWrite::text(status);
  out["progress"] = JsonWrite::optional(progress);
  out["sessionInstanceId"] = JsonWrite::text(sessionInstanceId);
  out["completedAt"] = JsonWrite::time(completedAt);
  return out;
}

SessionReportDocument SessionReportDocument::fromJson(const json& object) {
  JsonRead::requireObject(object, "session report");
  SessionReportDocument d;
  d.id = textOr(object, "_id");
  d.sessionInstanceId = textOr(object, "sessionInstanceId");
  d.patientId = JsonTextForm::optionalText(object, "patientId");
  d.pdfUrl = textOr(object, "pdfUrl");
  d.generatedAt = stringTime(object, "generatedAt");
  return d;
}

ordered_json SessionReportDocument::toJson() const {
  ordered_json out;
  out["_id"] = JsonWrite::text(id);
  out["sessionInstanceId"] = JsonWrite::text(sessionInstanceId);
  out["patientId"] = JsonWrite::text(patientId);
  out["pdfUrl"] = JsonWrite::text(pdfUrl);
  out["generatedAt"] = JsonWrite::time(generatedAt);
  return out;
}

bool SessionReportDocument::hasValidPdfUrl() const {
  if (pdfUrl.trimmed().isEmpty()) return false;
  return pdfUrl.startsWith(QLatin1String("http://")) || pdfUrl.startsWith(QLatin1String("https://"));
}

template <class Record>
SessionReportAnswer<Record> SessionReportAnswer<Record>::fromJson(const json& object) {
  JsonRead::requireObject(object, "session report answer");
  SessionReportAnswer a;
  const auto data = object.find("data");
  // A null, a list or a string under "data" leaves the optional empty, and the status, error flag
  // and message are still read.
  if (data != object.end() && data->is_object()) a.data = Record::fromJson(*data);
  a.statusCode = JsonTextForm::wholeNumberAt(object, "statusCode");
  const auto error = object.find("error");
  // The kind is tested before get<bool>, which throws on other kinds. A 1 or the string "true"
  // therefore reads as false.
  a.error = error != object.end() && error->is_boolean() && error->get<bool>();
  a.message = textOr(object, "message");
  return a;
}

template <class Record>
ordered_json SessionReportAnswer<Record>::toJson() const {
  ordered_json out;
  // The key is written even without a record, as null. Both branches must have the type
  // ordered_json for the conditional to compile.
  out["data"] = data ? data->toJson() : ordered_json(nullptr);
  out["statusCode"] = JsonWrite::optional(statusCode);
  out["error"] = error;
  out["message"] = JsonWrite::text(message);
  return out;
}

// The template's members are defined in this source file, so other units rely on these
// instantiations to link. A new record type needs a line here and a matching extern template line
// in the header.
template struct SessionReportAnswer<GenerateSessionReportData>;
template struct SessionReportAnswer<SessionReportJobStatusData>;
template struct SessionReportAnswer<SessionReportDocument>;
