/*
 * Builds the keys of controls that exist once per patient, duration, report, table row or task, by
 * joining a fixed prefix and the caller's id or number unchanged.
 */
#include "core/utils/driver_keys.h"

QString DriverKeys::patientTile(const QString& patientId) {
  return QLatin1StringView("patient_tile_") + patientId;
}

QString DriverKeys::durationOption(int minutes) {
  // Plain decimal without padding: 5 gives "duration_5", not "duration_05".
  return QLatin1StringView("duration_") + QString::number(minutes);
}

QString DriverKeys::reportDownload(const QString& reportId) {
  return QLatin1StringView("report_download_") + reportId;
}

QString DriverKeys::sessionRowReport(int row) {
  return sessionRowReportPrefix + QString::number(row);
}

QString DriverKeys::sessionRowView(int row) {
  return sessionRowViewPrefix + QString::number(row);
}

QString DriverKeys::taskEyeRaw(const QString& taskId) {
  // An empty id would leave the bare prefix, the same key for every such task.
  return taskEyeRawPrefix + taskId;
}

QString DriverKeys::taskEyeFinal(const QString& taskId) {
  return taskEyeFinalPrefix + taskId;
}
