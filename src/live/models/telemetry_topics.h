#pragma once

#include <QString>
#include <QStringView>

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

}  // namespace TelemetryTopics
