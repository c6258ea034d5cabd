#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "data/models/report_model.h"
#include "data/models/session_report_models.h"
#include "data/network/http_types.h"

class HttpClient;

// The session-report endpoints: a patient's stored reports, their download
// addresses and the job that writes the report of one session.
class SessionReportRepository final {
 public:
  SessionReportRepository(HttpClient& client, std::function<QString()> token, Loading loading = Loading::blocking)
      : _client(client), _token(std::move(token)), _loading(loading) {}

  // Never nothing: every failure gives an empty list.
  QCoro::Task<QList<ReportModel>> getReportsByPatientId(QString patientId);
  // The report's PDF address, or nothing.
  QCoro::Task<std::optional<QString>> getUrlOfReport(QString reportId);
  // patientId: the patient's hash id.
  QCoro::Task<std::optional<GenerateSessionReportResponse>> generateReport(QString patientId,
                                                                           QString sessionInstanceId);
  QCoro::Task<std::optional<SessionReportJobStatusResponse>> getJobStatus(QString jobId);
  QCoro::Task<std::optional<SessionReportDocumentResponse>> getReportBySessionInstance(QString sessionInstanceId);

 private:
  QCoro::Task<std::optional<json>> _get(QString path);

  HttpClient& _client;
  std::function<QString()> _token;
  Loading _loading;
};
