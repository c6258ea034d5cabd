#pragma once

#include <QList>
#include <QString>

#include "data/models/past_session_model.h"
#include "data/models/patient_calendar_new_model.h"

// Whether enough sessions of a protocol have been run for a treatment report.
class ReportGenerationUtils final {
 public:
  static constexpr int kMinimumCompletedSessions = 5;

  // "COMPLETED" or "PARTIALLY_COMPLETED" in any case; the text is not trimmed.
  static bool isSessionEligibleForReport(const QString& status);
  static bool hasMinimumCompletedSessionsForCurrentProtocol(const QList<PatientCalendarNewSession>& sessions);
  static bool hasMinimumCompletedSessionsForPastProtocol(const PastSessionModel::Datum& protocol);
};
