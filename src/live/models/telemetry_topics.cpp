#include "live/models/telemetry_topics.h"

namespace TelemetryTopics {

bool isSafeId(QStringView id) {
  if (id.isEmpty()) return false;
  for (const QChar c : id) {
    if (c == u'/' || c == u'+' || c == u'#' || c == QChar(0)) return false;
  }
  return true;
}

QString patientTopic(const QString& doctorId, const QString& patientId, const QString& level) {
  return QStringLiteral("doctor/") + doctorId + QStringLiteral("/patient/") + patientId + QLatin1Char('/') + level;
}

QString patientFilter(const QString& doctorId, const QString& patientId) {
  return patientTopic(doctorId, patientId, QStringLiteral("+"));
}

QString commandTopic(const QString& doctorId, const QString& patientId) {
  return patientTopic(doctorId, patientId, QStringLiteral("command"));
}

}  // namespace TelemetryTopics
