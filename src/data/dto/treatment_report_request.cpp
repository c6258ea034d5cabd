/*
 * Writes the doctor's report form as JSON, wraps it in the request that starts the report job, and
 * reads the answers to that request and to the later state requests. The order is startRequest,
 * startedJobId on its answer, then jobStateRequest with that id and jobStateOf on each answer.
 * Nothing is sent or remembered here: the caller does the sending and carries the job id and token
 * from one step to the next.
 */
#include "data/dto/treatment_report_request.h"

#include <cmath>

#include "data/network/api_failures.h"

namespace {
ordered_json texts(const QStringList& list) {
  // Starts as an array because a default ordered_json is null; an empty list is thus sent as [].
  ordered_json out = ordered_json::array();
  for (const QString& text : list) out.push_back(text.toStdString());
  return out;
}

// " 7 " is sent as the number 7.0, while "7/10" or an empty entry does not convert and is sent as
// text. Trimming serves only the conversion: the text goes out exactly as entered.
ordered_json score(const QString& entered) {
  bool ok = false;
  const double number = entered.trimmed().toDouble(&ok);
  if (ok && std::isfinite(number)) return number;
  return entered.toStdString();
}
}  // namespace

ordered_json TreatmentReportObservation::toJson() const {
  ordered_json out;
  out["symptoms"] = texts(symptoms);
  out["symptomsRemarks"] = symptomsRemarks.trimmed().toStdString();
  out["treatmentTolerability"] = texts(treatmentTolerability);
  out["treatmentTolerabilityRemarks"] = treatmentTolerabilityRemarks.trimmed().toStdString();
  out["clinicalTrajectory"] = clinicalTrajectory.toStdString();
  out["planRecommendations"] = planRecommendations.toStdString();
  out["functionalChange"] = functionalChange.toStdString();
  out["functionalDomains"] = texts(functionalDomains);
  out["additionalRemarks"] = additionalRemarks.trimmed().toStdString();
  ordered_json list = ordered_json::array();
  for (const TreatmentReportAssessment& a : assessments) {
    ordered_json item;
    item["type"] = a.type.toStdString();
    item["baselineScore"] = score(a.baselineScore);
    item["currentScore"] = score(a.currentScore);
    item["interpretation"] = a.interpretation.trimmed().toStdString();
    list.push_back(item);
  }
  out["assessments"] = list;
  return out;
}

ordered_json TreatmentReportRequest::toJson() const {
  ordered_json out;
  out["protocolId"] = protocolId.toStdString();
  out["patientId"] = patientId.toStdString();
  out["doctorObservation"] = doctorObservation.toJson();
  return out;
}

namespace TreatmentReportWire {

HttpRequest startRequest(const TreatmentReportRequest& body, const QString& token) {
  HttpRequest request;
  request.method = "POST";
  request.path = QStringLiteral("/api/v3/session-report/multi/generate");
  // The token is the whole header value; no scheme word is put before it.
  request.headers = {{"authorization", token.toUtf8()}, {"Content-Type", "application/json"}};
  request.body = QByteArray::fromStdString(body.toJson().dump());
  return request;
}

// Each check guards the next, since get_ref throws when the value is not a string. With status
// 202, {"data": {"jobId": "a1"}} gives "a1", while a numeric or empty jobId gives nothing.
std::optional<QString> startedJobId(const HttpResponse& response) {
  if (response.statusCode != kStartAcceptedStatus) return std::nullopt;
  const json body = ApiFailures::bodyOf(response);
  if (!body.is_object()) return std::nullopt;
  const auto data = body.find("data");
  if (data == body.end() || !data->is_object()) return std::nullopt;
  const auto jobId = data->find("jobId");
  if (jobId == data->end() || !jobId->is_string() || jobId->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return QString::fromStdString(jobId->get<std::string>());
}

HttpRequest jobStateRequest(const QString& jobId, const QString& token) {
  HttpRequest request;
  request.method = "GET";
  // The id becomes one path segment, so it is encoded: a raw "/" or "?" in it would change the
  // address requested.
  request.path = QStringLiteral("/api/v3") + QStringLiteral("/session-report/multi/job/") + encodeUrlPart(jobId);
  request.headers = {{"authorization", token.toUtf8()}};
  return request;
}

std::optional<MultisessionJob> jobStateOf(const HttpResponse& response) {
  if (response.statusCode != kJobStateStatus) return std::nullopt;
  const json body = ApiFailures::bodyOf(response);
  if (!body.is_object()) return std::nullopt;
  // The whole body is handed over, not its "data" member as in startedJobId, so MultisessionJob
  // reads any envelope itself.
  return MultisessionJob::fromJson(body);
}

}  // namespace TreatmentReportWire
