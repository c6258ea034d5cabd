#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Topic names of the telemetry link: "doctor/<doctor id>/patient/<patient id>/<level>".
namespace TelemetryTopics {

// False for an id that would change the topic it goes into: empty, or holding
// "/", "+", "#" or a NUL character.
bool isSafeId(QStringView id);

// "doctor/<d>/patient/<p>/+": every stream of one patient.
QString patientFilter(const QString& doctorId, const QString& patientId);
// "doctor/<d>/patient/<p>/<level>".
QString patientTopic(const QString& doctorId, const QString& patientId, const QString& level);
QString commandTopic(const QString& doctorId, const QString& patientId);

// The streams a patient publishes on.
enum class Stream { presence, headband, session, eeg, event };

// A patient stream topic, taken apart in place: the views point into the topic.
struct PatientStreamTopic {
  QStringView doctorId;
  QStringView patientId;
  Stream stream;
};

// "doctor/<d>/patient/<p>/<stream>" with non-empty ids free of "/" and one of
// the streams above, in lower case; a single line feed may end it. Nothing
// for any other topic.
std::optional<PatientStreamTopic> parsePatientStream(QStringView topic);
// The stream's name in a topic: "session", "eeg", ...
QString streamName(Stream stream);

}  // namespace TelemetryTopics
