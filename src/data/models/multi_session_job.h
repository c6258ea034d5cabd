#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// The finished treatment report.
struct MultiSessionJobResult {
  QString reportId;
  QString pdfUrl;

  static MultiSessionJobResult fromJson(const json& object);
  ordered_json toJson() const;
};

// The state of a treatment report job. Unlike the session report answers,
// kinds are checked: a value of the wrong kind throws JsonReadError.
struct MultiSessionJobData {
  QString id;
  QStringList sessionInstanceIds;
  QString patientId;
  QString jobId;
  // Callers compare it trimmed and upper-cased with "COMPLETED" and "FAILED".
  QString status;
  // A percentage that callers clamp to 0..100.
  qint64 progress = 0;
  qint64 attemptsMade = 0;
  qint64 maxAttempts = 3;
  bool isAlive = true;
  // The time of reading when the backend sent none.
  WireTime createdAt;
  WireTime updatedAt;
  qint64 v = 0;
  std::optional<WireTime> startedAt;
  std::optional<WireTime> completedAt;
  std::optional<MultiSessionJobResult> result;

  static MultiSessionJobData fromJson(const json& object);
  ordered_json toJson() const;
};

// The answer of the treatment report job request.
struct MultisessionJob {
  std::optional<MultiSessionJobData> data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static MultisessionJob fromJson(const json& object);
  ordered_json toJson() const;
};
