#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/utils/json_reader.h"
#include "data/models/multi_session_job.h"
#include "data/network/http_types.h"

// The treatment report over several sessions: its request body and the two
// requests that start the job and follow it. They go through the shared
// client without a repository, so the caller decides what each outcome shows.

struct TreatmentReportAssessment {
  // As the form shows it (the doctor's own name for a custom assessment).
  QString type;
  // The texts as entered.
  QString baselineScore;
  QString currentScore;
  QString interpretation;
};

struct TreatmentReportObservation {
  QStringList symptoms;
  QString symptomsRemarks;
  QStringList treatmentTolerability;
  QString treatmentTolerabilityRemarks;
  QString clinicalTrajectory;
  QString planRecommendations;
  // Empty when the form holds no functional change.
  QString functionalChange;
  QStringList functionalDomains;
  QString additionalRemarks;
  QList<TreatmentReportAssessment> assessments;

  // Remarks and interpretations are trimmed; a score that reads as a real
  // number is sent as that number (7 as 7.0), any other as its text.
  ordered_json toJson() const;
};

struct TreatmentReportRequest {
  QString protocolId;
  QString patientId;
  TreatmentReportObservation doctorObservation;

  ordered_json toJson() const;
};

namespace TreatmentReportWire {

inline constexpr int kStartAcceptedStatus = 202;
inline constexpr int kJobStateStatus = 200;

HttpRequest startRequest(const TreatmentReportRequest& body, const QString& token);
// The job id when the start counts: status exactly 202 and "data" "jobId" a
// non-empty text. Nothing otherwise, also for a 200 that carries a job id.
std::optional<QString> startedJobId(const HttpResponse& response);

HttpRequest jobStateRequest(const QString& jobId, const QString& token);
// The job when the answer counts (status exactly 200, a JSON object);
// nothing otherwise. Throws JsonReadError when that object does not read as a job.
std::optional<MultisessionJob> jobStateOf(const HttpResponse& response);

}  // namespace TreatmentReportWire
