/*
 * Reads past protocols from the answer's text down through the envelope, each protocol and its
 * planned sessions, and writes them back the same way. Protocol fields are required, while a plan
 * entry may lack its date, status or session. Dates of plan entries pass through a tolerant
 * parser; the protocol's own times do not.
 */
#include "data/models/past_session_model.h"

#include <QDateTime>
#include <QStringList>

#include "data/models/patient_calendar_new_model.h"

using namespace JsonRead;

WireTime AllSessionPlan::_parseDate(const std::optional<QString>& text) {
  const auto now = [] { return WireTime::fromDateTime(QDateTime::currentDateTime()); };
  if (!text) return now();
  // The text is tried as it stands first; a failure here only leads on to the padding below.
  try {
    return WireTime::parse(*text);
  } catch (const JsonReadError&) {
  }
  // Splitting at T first keeps hyphens in the time part, such as a negative offset, out of the
  // date split.
  const QStringList halves = text->split(QLatin1Char('T'));
  if (halves.size() != 2) return now();
  const QStringList parts = halves[0].split(QLatin1Char('-'));
  if (parts.size() != 3) return now();
  // "2025-3-4T09:00:00" yields the parts 2025, 3, 4 and is parsed as "2025-03-04T09:00:00". Only
  // month and day are padded, and this call sits outside the try, so its error reaches the caller.
  return WireTime::parse(parts[0] + QLatin1Char('-') + parts[1].rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
                         parts[2].rightJustified(2, QLatin1Char('0')) + QLatin1Char('T') + halves[1]);
}

AllSessionPlan AllSessionPlan::fromJson(const json& object) {
  requireObject(object, "session plan entry");
  AllSessionPlan p;
  std::optional<QString> dateText;
  if (!isAbsent(object, "date")) {
    const json& date = object.at("date");
    // A string is taken without the quotes that dump would add; other kinds go on as their JSON
    // text and are not rejected here.
    dateText = date.is_string() ? toQString(date.get<std::string>()) : toQString(date.dump());
  }
  p.date = _parseDate(dateText);
  p.status = stringOr(object, "status");
  p.sessionInstance = optionalModel<SessionInstance>(object, "session_instance");
  return p;
}

ordered_json AllSessionPlan::toJson() const {
  ordered_json out;
  // Only the date is written, so a time of day read earlier does not survive a round trip.
  out["date"] = wireDateOnly(date).toStdString();
  out["status"] = status.toStdString();
  out["session_instance"] = sessionInstance ? ordered_json(sessionInstance->toJson()) : ordered_json(nullptr);
  return out;
}

PastSessionModel::Datum PastSessionModel::Datum::fromJson(const json& object) {
  requireObject(object, "past protocol");
  Datum d;
  // Unlike the plan entry's status, these keys have no fallback, so an incomplete protocol is
  // refused rather than shown with zeros.
  d.id = requiredString(object, "_id");
  d.totalSessions = requiredInt(object, "total_sessions");
  d.totalDays = requiredInt(object, "totalDays");
  d.sessionPlan = requiredModelList<AllSessionPlan>(object, "session_plan");
  d.sessionType = requiredString(object, "sessionType");
  d.setDate = requiredTime(object, "setDate");
  d.createdAt = requiredTime(object, "createdAt");
  return d;
}

ordered_json PastSessionModel::Datum::toJson() const {
  ordered_json out;
  out["_id"] = id.toStdString();
  out["total_sessions"] = totalSessions;
  out["totalDays"] = totalDays;
  out["session_plan"] = JsonWrite::modelList(sessionPlan);
  out["sessionType"] = sessionType.toStdString();
  out["setDate"] = JsonWrite::time(setDate);
  out["createdAt"] = JsonWrite::time(createdAt);
  return out;
}

PastSessionModel PastSessionModel::fromJson(const json& object) {
  requireObject(object, "past protocols answer");
  PastSessionModel m;
  m.data = requiredModelList<Datum>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json PastSessionModel::toJson() const {
  ordered_json out;
  out["data"] = JsonWrite::modelList(data);
  JsonWrite::envelope(out, *this);
  return out;
}

PastSessionModel pastSessionModelFromJson(QByteArrayView text) { return PastSessionModel::fromJson(parseObject(text)); }
