/*
 * Turns a planned schedule into the JSON body that is sent and into a one-line text.
 * CreateProtocolDTO writes its own fields and has each session in sessionPlan write itself. A
 * session can hold the received date and status texts beside the parsed values: toJson prefers
 * those texts, while toString shows the parsed values, so the two outputs can differ for the same
 * session.
 */
#include "data/dto/create_protocol_dto.h"

#include <QStringList>

namespace {
QString _flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// An empty text is sent as null with its key still present, so a new session carries "id": null
// rather than an empty string.
ordered_json _textOrNull(const QString& value) {
  return value.isEmpty() ? ordered_json(nullptr) : ordered_json(value.toStdString());
}
}  // namespace

ordered_json CreateSessionPlanDTO::toJson() const {
  ordered_json out;
  out["isAssessment"] = isAssessment;
  // The received text wins over date. While dateText is set, a change to date alone does not reach
  // the body, so whoever moves a session must reset dateText too.
  out["date"] = (dateText ? *dateText : date.toIso()).toStdString();
  // Same precedence as for the date: a kept unknown text hides status until it is reset.
  out["status"] = (unknownStatusText ? *unknownStatusText : toWire(status)).toStdString();
  out["current"] = current;
  out["preEEG"] = preEEG;
  out["postEEG"] = postEEG;
  out["protocol_duration"] = protocolDuration;
  out["id"] = _textOrNull(id);
  out["sessionInstanceId"] = _textOrNull(sessionInstanceId);
  return out;
}

void CreateSessionPlanDTO::setStatusFromText(const QString& text) {
  status = cpSessionStatusFromJson(text);
  // Clears what an earlier call kept; otherwise a known status set now would still be sent as the
  // old unknown text.
  unknownStatusText.reset();
  QString name = text.toUpper();
  // Wire texts may use hyphens where enumerator names have underscores, so the lookup needs this
  // form. "scheduled" becomes SCHEDULED, is found, and nothing is kept; a text such as "no-such"
  // is looked up as NO_SUCH and, if not found, kept in its original spelling.
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  // An empty text is the documented default; anything else unnamed goes back as it came.
  if (!text.isEmpty() && !enumFromName<CPSessionStatus>(name)) unknownStatusText = text;
}

QString CreateSessionPlanDTO::toString() const {
  QString when = date.toIso();
  when.replace(QLatin1Char('T'), QLatin1Char(' '));
  return QStringLiteral("CreateSessionPlanDTO( isAssessment: ") + _flag(isAssessment) + QStringLiteral(", date: ") +
         when + QStringLiteral(", status: ") + toText(status) + QStringLiteral(", current: ") +
         // JSON's shortest form of a real always keeps a fraction digit (2.0).
         QString::fromStdString(ordered_json(current).dump()) + QStringLiteral(", preEEG: ") + _flag(preEEG) +
         QStringLiteral(", postEEG: ") + _flag(postEEG) + QStringLiteral(", protocolDuration: ") +
         QString::number(protocolDuration) + QLatin1Char(')');
}

ordered_json CreateProtocolDTO::toJson() const {
  ordered_json out;
  out["userId"] = userId.toStdString();
  out["skip_assessment_day_0"] = skipAssessmentDay0;
  out["skip_assessment_day_5"] = skipAssessmentDay5;
  out["skip_assessment_day_10"] = skipAssessmentDay10;
  out["total_days"] = totalDays;
  out["total_session"] = totalSession;
  out["sessionType"] = toWire(sessionType).toStdString();
  out["treatment_duration"] = treatmentDuration;
  // Entries keep the order of sessionPlan; nothing here sorts them or compares their number with
  // totalSession.
  out["session_plan"] = JsonWrite::modelList(sessionPlan);
  return out;
}

QString CreateProtocolDTO::toString() const {
  QStringList entries;
  for (const CreateSessionPlanDTO& entry : sessionPlan) entries << entry.toString();
  return QStringLiteral("CreateProtocolDTO(userId: ") + userId + QStringLiteral(", skipAssessmentDay0: ") +
         _flag(skipAssessmentDay0) + QStringLiteral(", skipAssessmentDay5: ") + _flag(skipAssessmentDay5) +
         QStringLiteral(", skipAssessmentDay10: ") + _flag(skipAssessmentDay10) + QStringLiteral(", totalDays: ") +
         QString::number(totalDays) + QStringLiteral(", totalSession: ") + QString::number(totalSession) +
         QStringLiteral(", sessionType: ") + toText(sessionType) + QStringLiteral(", treatmentDuration: ") +
         QString::number(treatmentDuration) + QStringLiteral(", sessionPlan: [") + entries.join(QStringLiteral(", ")) +
         QStringLiteral("])");
}
