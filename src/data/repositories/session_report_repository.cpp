/*
 * Reads stored session reports and starts the job that writes a new one. Every request takes its
 * headers from TestedAnswer::jsonHeaders and goes through TestedAnswer::fetch, the reading calls
 * by way of _get. The methods then only pick the answer apart, and a missing body becomes an empty
 * list or nothing. A caller starts with generateReport and follows the job through getJobStatus.
 */
#include "data/repositories/session_report_repository.h"

#include "core/utils/error_handling.h"
#include "data/network/api_call.h"
#include "data/network/http_client.h"
#include "data/repositories/tested_answer.h"

namespace {
const QString kReportPath = QStringLiteral("/api/v3/session-report");
}  // namespace

QCoro::Task<std::optional<json>> SessionReportRepository::_get(QString path) {
  HttpRequest request = ApiCall::getRequest(path);
  // The token source is called for each request, so a new sign-in value takes effect with the next
  // call.
  request.headers = TestedAnswer::jsonHeaders(_token());
  request.setLoading(_loading);
  co_return co_await TestedAnswer::fetch(_client, std::move(request));
}

QCoro::Task<QList<ReportModel>> SessionReportRepository::getReportsByPatientId(QString patientId) {
  const QString path = kReportPath + QStringLiteral("/patient/") + encodeUrlPart(patientId) + QStringLiteral("/reports");
  const auto body = co_await _get(path);
  QList<ReportModel> reports;
  if (!body) co_return reports;
  // The list is expected at data.reports; each level is checked for its kind before it is entered,
  // and a mismatch gives the empty list without a message.
  const auto data = body->find("data");
  if (data == body->end() || !data->is_object()) co_return reports;
  const auto list = data->find("reports");
  if (list == data->end() || !list->is_array()) co_return reports;
  for (const json& item : *list) {
    if (!item.is_object()) continue;
    // One unreadable entry costs only itself.
    if (auto report = ApiCall::parse<ReportModel>(item, QStringLiteral("GET ") + path)) reports.append(*report);
  }
  co_return reports;
}

QCoro::Task<std::optional<QString>> SessionReportRepository::getUrlOfReport(QString reportId) {
  const auto body = co_await _get(kReportPath + QStringLiteral("/download/") + encodeUrlPart(reportId));
  if (!body) co_return std::nullopt;
  // An answer that counted as a success can still lack a usable "data" object; that failure is
  // reported here and does not reach the caller.
  try {
    const json& data = JsonRead::requiredObject(*body, "data");
    co_return JsonRead::optionalString(data, "pdfUrl");
  } catch (const std::exception& e) {
    errorHandling(e);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<GenerateSessionReportResponse>> SessionReportRepository::generateReport(
    QString patientId, QString sessionInstanceId) {
  // The fields are filled by position, session first and patient second, the reverse of this
  // method's parameters. Both are strings, so a swap would compile.
  GenerateSessionReportRequest start{sessionInstanceId.trimmed(), patientId.trimmed()};
  // Tested after trimming, so an id of blanks sends nothing.
  if (start.sessionInstanceId.isEmpty() || start.patientId.isEmpty()) co_return std::nullopt;
  const QString path = kReportPath + QStringLiteral("/generate");
  HttpRequest request = ApiCall::jsonRequest("POST", path, start.toJson());
  request.headers = TestedAnswer::jsonHeaders(_token());
  request.setLoading(_loading);
  const auto body = co_await TestedAnswer::fetch(_client, std::move(request));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<GenerateSessionReportResponse>(*body, QStringLiteral("POST ") + path);
}

// Asks once and does not wait for the job to finish; repeating the question is up to the caller.
QCoro::Task<std::optional<SessionReportJobStatusResponse>> SessionReportRepository::getJobStatus(QString jobId) {
  const QString id = jobId.trimmed();
  if (id.isEmpty()) co_return std::nullopt;
  const QString path = kReportPath + QStringLiteral("/job/") + encodeUrlPart(id);
  const auto body = co_await _get(path);
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<SessionReportJobStatusResponse>(*body, QStringLiteral("GET ") + path);
}

QCoro::Task<std::optional<SessionReportDocumentResponse>> SessionReportRepository::getReportBySessionInstance(
    QString sessionInstanceId) {
  const QString id = sessionInstanceId.trimmed();
  if (id.isEmpty()) co_return std::nullopt;
  const QString path = kReportPath + QStringLiteral("/session/") + encodeUrlPart(id);
  const auto body = co_await _get(path);
  if (!body) co_return std::nullopt;
  // An answer that does not fit the model gives nothing, just as a failed request does.
  co_return ApiCall::parse<SessionReportDocumentResponse>(*body, QStringLiteral("GET ") + path);
}
