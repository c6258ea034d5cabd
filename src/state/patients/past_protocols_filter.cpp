/*
 * Keeps the past protocols that have a session open to review, taken from a given list or from the
 * shared patient controller's.
 */
#include "state/patients/past_protocols_filter.h"

#include <algorithm>

#include "state/patients/patient_controller.h"

bool isViewablePastSessionPlan(const AllSessionPlan& plan) {
  // Upper-casing lets "completed" match too; an empty or unlisted status fails.
  const QString status = plan.status.toUpper();
  return status == QLatin1String("COMPLETED") || status == QLatin1String("INPROGRESS") ||
         status == QLatin1String("PARTIALLY_COMPLETED");
}

QList<PastSessionModel::Datum> getFilteredPastProtocols(const QList<PastSessionModel::Datum>& pastSessions) {
  QList<PastSessionModel::Datum> kept;
  for (const PastSessionModel::Datum& protocol : pastSessions) {
    // A protocol without sessions is dropped, since any_of is false on an empty range; a kept one
    // retains all its sessions, viewable or not.
    if (std::any_of(protocol.sessionPlan.cbegin(), protocol.sessionPlan.cend(), isViewablePastSessionPlan)) {
      kept << protocol;
    }
  }
  return kept;
}

QList<PastSessionModel::Datum> getFilteredPastProtocols() {
  return getFilteredPastProtocols(patientController().pastSessions());
}
