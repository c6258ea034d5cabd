#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// The session report answers read loosely: nothing in them fails.

// The body that starts the report of one session.
struct GenerateSessionReportRequest {
  QString sessionInstanceId;
  QString patientId;

  ordered_json toJson() const;
};

// The job a start request created.
struct GenerateSessionReportData {
  QString jobId;
  QString status;
  QString sessionInstanceId;

  static GenerateSessionReportData fromJson(const json& object);
  ordered_json toJson() const;
};

struct SessionReportJobStatusData {
  QString jobId;
  // Callers compare it trimmed and lower-cased with "queued", "completed" and "failed".
  QString status;
  std::optional<qint64> progress;
  QString sessionInstanceId;
  std::optional<WireTime> completedAt;

  static SessionReportJobStatusData fromJson(const json& object);
  ordered_json toJson() const;
};

// The stored report of one session instance.
struct SessionReportDocument {
  QString id;
  QString sessionInstanceId;
  std::optional<QString> patientId;
  QString pdfUrl;
  std::optional<WireTime> generatedAt;

  static SessionReportDocument fromJson(const json& object);
  ordered_json toJson() const;
  // An address that starts exactly with "http://" or "https://".
  bool hasValidPdfUrl() const;
};

// The envelope the three answers share.
template <class Record>
struct SessionReportAnswer {
  std::optional<Record> data;
  std::optional<qint64> statusCode;
  // True only for JSON true.
  bool error = false;
  QString message;

  static SessionReportAnswer fromJson(const json& object);
  ordered_json toJson() const;
};

using GenerateSessionReportResponse = SessionReportAnswer<GenerateSessionReportData>;
using SessionReportJobStatusResponse = SessionReportAnswer<SessionReportJobStatusData>;
using SessionReportDocumentResponse = SessionReportAnswer<SessionReportDocument>;

extern template struct SessionReportAnswer<GenerateSessionReportData>;
extern template struct SessionReportAnswer<SessionReportJobStatusData>;
extern template struct SessionReportAnswer<SessionReportDocument>;
