/*
 * Builds the topic names for one patient and takes incoming ones apart. Building joins the ids as
 * given, so isSafeId has to be asked beforehand. Parsing and streamName share one table, which
 * keeps the two directions in step.
 */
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

// "+" matches exactly one level, so this filter covers the command topic too; parsePatientStream
// gives nothing for that one.
QString patientFilter(const QString& doctorId, const QString& patientId) {
  return patientTopic(doctorId, patientId, QStringLiteral("+"));
}

namespace {
// In the order the streams are most often heard.
constexpr struct {
  QStringView name;
  Stream stream;
} kStreams[] = {{u"session", Stream::session},   {u"eeg", Stream::eeg},     {u"presence", Stream::presence},
                {u"headband", Stream::headband}, {u"event", Stream::event}};
}  // namespace

std::optional<PatientStreamTopic> parsePatientStream(QStringView topic) {
  // Read once, left to right, without building strings: every broker message passes here.
  static constexpr QStringView kDoctor = u"doctor/";
  // For "doctor/d1/patient/p2/eeg", doctorEnd is 2 in "d1/patient/p2/eeg", patientEnd is 2 in
  // "p2/eeg", and the level is "eeg".
  static constexpr QStringView kPatient = u"patient/";
  if (topic.endsWith(u'\n')) topic.chop(1);
  if (!topic.startsWith(kDoctor)) return std::nullopt;
  topic = topic.sliced(kDoctor.size());
  const qsizetype doctorEnd = topic.indexOf(u'/');
  // Catches both a missing slash (-1) and an empty id (0).
  if (doctorEnd <= 0) return std::nullopt;
  const QStringView doctorId = topic.first(doctorEnd);
  topic = topic.sliced(doctorEnd + 1);
  if (!topic.startsWith(kPatient)) return std::nullopt;
  topic = topic.sliced(kPatient.size());
  const qsizetype patientEnd = topic.indexOf(u'/');
  if (patientEnd <= 0) return std::nullopt;
  const QStringView patientId = topic.first(patientEnd);
  // The level is all that remains, so "eeg/x" matches no name and is turned down.
  const QStringView level = topic.sliced(patientEnd + 1);
  for (const auto& known : kStreams) {
    if (level == known.name) return PatientStreamTopic{doctorId, patientId, known.stream};
  }
  return std::nullopt;
}

QString streamName(Stream stream) {
  for (const auto& known : kStreams) {
    if (known.stream == stream) return known.name.toString();
  }
  // Reached only for a value that is not in the table.
  return {};
}

QString commandTopic(const QString& doctorId, const QString& patientId) {
  return patientTopic(doctorId, patientId, QStringLiteral("command"));
}

}  // namespace TelemetryTopics
