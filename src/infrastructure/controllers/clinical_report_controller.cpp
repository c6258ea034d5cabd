/*
 * Stores the protocol id and signals only when it changes.
 */
#include "infrastructure/controllers/clinical_report_controller.h"

void ClinicalReportController::setProtocolId(const QString& id) {
  if (id == _protocolId) return;
  _protocolId = id;
  emit protocolIdChanged();
}
