/*
 * Decides whether a protocol has enough finished sessions for a report, by counting eligible
 * statuses against one shared minimum.
 */
#include "data/models/report_generation_utils.h"

#include <algorithm>

bool ReportGenerationUtils::isSessionEligibleForReport(const QString& status) {
  // Upper-casing first lets "partially_completed" match, while " completed" fails on its leading
  // space.
  const QString upper = status.toUpper();
  return upper == QLatin1String("COMPLETED") || upper == QLatin1String("PARTIALLY_COMPLETED");
}

bool ReportGenerationUtils::hasMinimumCompletedSessionsForCurrentProtocol(
    const QList<PatientCalendarNewSession>& sessions) {
  const auto eligible = std::count_if(sessions.cbegin(), sessions.cend(), [](const PatientCalendarNewSession& s) {
    return isSessionEligibleForReport(s.status);
  });
  // The minimum itself is enough: 5 eligible out of 7 pass, 4 out of 20 do not, and an empty list
  // counts 0.
  return eligible >= kMinimumCompletedSessions;
}

bool ReportGenerationUtils::hasMinimumCompletedSessionsForPastProtocol(const PastSessionModel::Datum& protocol) {
  const auto eligible = std::count_if(protocol.sessionPlan.cbegin(), protocol.sessionPlan.cend(),
                                      [](const AllSessionPlan& s) { return isSessionEligibleForReport(s.status); });
  return eligible >= kMinimumCompletedSessions;
}
