/*
 * Writes the selected session, its scores and a medication row as JSON, gives a session a one-line
 * text form, and supplies the starting impedance of a patient. There is no decoding here: data
 * flows from the structs outward, with the session's writer calling those of its tasks, questions
 * and scores. Text goes through toStdString, which gives the UTF-8 that the JSON library expects.
 */
#include "data/models/patient_model.h"

ordered_json PatientDetailsTestScores::toJson() const {
  ordered_json out;
  out["madrs"] = madrs.toStdString();
  out["cgi"] = cgi.toStdString();
  out["ymrs"] = ymrs.toStdString();
  return out;
}

ordered_json PatientSession::toJson() const {
  ordered_json out;
  out["id"] = id.toStdString();
  out["day"] = day;
  out["sessionNumber"] = sessionNumber;
  out["startedAt"] = startedAt.toStdString();
  out["endedAt"] = endedAt.toStdString();
  out["scheduledAt"] = scheduledAt.toStdString();
  out["current"] = current;
  out["protocolDuration"] = protocolDuration;
  out["preEEG"] = preEEG;
  out["postEEG"] = postEEG;
  out["preEEGFilterUrl"] = preEEGFilterUrl.toStdString();
  out["postEEGFilterUrl"] = postEEGFilterUrl.toStdString();
  // The task and question types write empty objects, so a list of two gives [{},{}]: the count
  // survives but no content.
  out["tasks"] = JsonWrite::modelList(tasks);
  out["status"] = status.toStdString();
  out["preEEGUrl"] = preEEGUrl.toStdString();
  out["postEEGUrl"] = postEEGUrl.toStdString();
  out["tdcsUrl"] = tdcsUrl.toStdString();
  out["questions"] = JsonWrite::modelList(questions);
  out["testScores"] = testScores.toJson();
  out["observation"] = observation.toStdString();
  return out;
}

// Shows a selection of the fields; id, urls, scores and observation are left out. A default
// session ends in "current: 0, preEEG: true, postEEG: true, protocolDuration: 0)". QString::number
// keeps six significant digits of a double, so 1.2345678 shows as 1.23457.
QString PatientSession::toString() const {
  const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("PatientSession(scheduledAt: ") + scheduledAt + QStringLiteral(", sessionNumber: ") +
         QString::number(sessionNumber) + QStringLiteral(", day: ") + QString::number(day) +
         QStringLiteral(", status: ") + status + QStringLiteral(", current: ") + QString::number(current) +
         QStringLiteral(", preEEG: ") + flag(preEEG) + QStringLiteral(", postEEG: ") + flag(postEEG) +
         QStringLiteral(", protocolDuration: ") + QString::number(protocolDuration) + QLatin1Char(')');
}

ordered_json CurrentMedication::toJson() const {
  ordered_json out;
  out["medicineName"] = medicineName.toStdString();
  // Stays a double, so a dose of 50 is serialised as 50.0.
  out["dosageInMG"] = dosageInMG;
  out["duration"] = duration.toStdString();
  return out;
}

ImpedanceData initImpedanceModel() { return ImpedanceData(15000, 15000, 15000, 15000, 15000, 15000, 15000, 15000); }
