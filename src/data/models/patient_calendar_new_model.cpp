/*
 * Reads the current protocol, puts its sessions in time order and numbers them, and writes it back
 * as JSON. The answer reads its data, the data reads its sessions, and the constructor then sorts
 * and numbers the finished list. Day and number are therefore always derived from the schedule,
 * not taken from the JSON. Date grouping goes through scheduledDate, whereas the bare date text
 * uses the time's own zone.
 */
#include "data/models/patient_calendar_new_model.h"

#include <QHash>
#include <algorithm>

#include "core/utils/session_day.h"

using namespace JsonRead;

QString wireDateOnly(const WireTime& time) {
  // An invalid date has year, month and day 0 and so comes out as 0000-00-00.
  const QDate date = time.toDateTime().date();
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate PatientCalendarNewSession::scheduledDate() const { return SessionDay::ofSchedule(scheduledAt); }

PatientCalendarNewSession PatientCalendarNewSession::fromJson(const json& object) {
  requireObject(object, "calendar session");
  PatientCalendarNewSession s;
  s.sessionInstanceId = optionalString(object, "sessionInstanceId");
  s.id = optionalString(object, "id");
  // The schedule is the one key a session cannot do without, since sorting and numbering rest on
  // it.
  if (isAbsent(object, "scheduledAt")) throw JsonReadError("key \"scheduledAt\" is missing");
  const json& scheduled = object.at("scheduledAt");
  // Whatever kind the value is, its text form is what gets parsed.
  const QString scheduledText =
      scheduled.is_string() ? toQString(scheduled.get<std::string>()) : toQString(scheduled.dump());
  // There is no fallback to the current time here: a text that does not parse throws.
  s.scheduledAt = WireTime::parse(scheduledText);
  // A value of another kind leaves no text to send back, so toJson writes its bare date.
  if (scheduled.is_string()) s.scheduledAtText = scheduledText;
  s.status = stringOr(object, "status", QStringLiteral("SCHEDULED"));
  s.tdcsCurrent = doubleOr(object, "tdcsCurrent", 0.0);
  s.duration = intOr(object, "duration", 0);
  s.preEEG = boolOr(object, "preEEG", false);
  s.postEEG = boolOr(object, "postEEG", false);
  if (!isAbsent(object, "metadata")) s.metadata = requiredObject(object, "metadata");
  if (!isAbsent(object, "sessionReportId")) {
    const json& report = object.at("sessionReportId");
    const QString text = report.is_string() ? toQString(report.get<std::string>()) : toQString(report.dump());
    // A report id sent as the number 42 becomes "42". A blank one becomes an empty text, not an
    // absent value, so testing for presence alone does not rule out an empty id.
    s.sessionReportId = text.trimmed();
  }
  return s;
}

ordered_json PatientCalendarNewSession::toJson() const {
  ordered_json out;
  out["sessionInstanceId"] = JsonWrite::text(sessionInstanceId);
  out["id"] = JsonWrite::text(id);
  // The received text wins over scheduledAt, so code that moves a session it has read must also
  // clear or replace scheduledAtText, or the old time is written.
  out["scheduledAt"] = (scheduledAtText ? *scheduledAtText : wireDateOnly(scheduledAt)).toStdString();
  out["status"] = status.toStdString();
  out["tdcsCurrent"] = tdcsCurrent;
  out["duration"] = duration;
  out["preEEG"] = preEEG;
  out["postEEG"] = postEEG;
  out["metadata"] = metadata ? ordered_json(*metadata) : ordered_json(nullptr);
  out["sessionReportId"] = JsonWrite::text(sessionReportId);
  // Both numbers are written for the reader's use, but fromJson ignores them.
  out["day"] = day;
  out["number"] = number;
  return out;
}

PatientCalendarNewData::PatientCalendarNewData(qint64 totalSessions, qint64 totalDays, QString type, WireTime setDate,
                                               QList<PatientCalendarNewSession> sessions)
    : totalSessions(totalSessions),
      totalDays(totalDays),
      type(std::move(type)),
      setDate(setDate),
      sessions(std::move(sessions)) {
  // Runs once the member list is filled. Inside this body the name sessions means the moved-from
  // parameter, so work on the list belongs in the method.
  _calculateDayAndSessionNumbers();
}

void PatientCalendarNewData::_calculateDayAndSessionNumbers() {
  if (sessions.isEmpty()) return;
  // Sorting must come before numbering, because days are handed out in the order dates are met.
  // The stable sort leaves sessions at equal times in the order given.
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const PatientCalendarNewSession& a, const PatientCalendarNewSession& b) {
                     return a.scheduledAt < b.scheduledAt;
                   });
  // Days count only the dates that have sessions, so 1, 2 and 5 March are days 1, 2 and 3.
  QHash<QDate, int> dayOfDate;
  int number = 0;
  for (PatientCalendarNewSession& session : sessions) {
    const QDate date = session.scheduledDate();
    auto found = dayOfDate.constFind(date);
    // The size is taken before the insert, so the first date gets 0 + 1 = 1. Sessions on 1 March
    // at 9:00 and 15:00 and on 5 March get days 1, 1, 2 and numbers 1, 2, 3.
    if (found == dayOfDate.constEnd()) found = dayOfDate.insert(date, static_cast<int>(dayOfDate.size()) + 1);
    session.day = *found;
    session.number = ++number;
  }
}

PatientCalendarNewData PatientCalendarNewData::fromJson(const json& object) {
  requireObject(object, "calendar");
  const qint64 totalSessions = requiredInt(object, "totalSessions");
  const qint64 totalDays = requiredInt(object, "totalDays");
  QString type = requiredString(object, "type");
  const WireTime setDate = requiredTime(object, "setDate");
  QList<PatientCalendarNewSession> sessions = requiredModelList<PatientCalendarNewSession>(object, "sessions");
  // Going through this constructor is what sorts and numbers the sessions. The two totals stay as
  // sent and are not compared with the list.
  return PatientCalendarNewData(totalSessions, totalDays, std::move(type), setDate, std::move(sessions));
}

ordered_json PatientCalendarNewData::toJson() const {
  ordered_json out;
  out["totalSessions"] = totalSessions;
  out["totalDays"] = totalDays;
  out["type"] = type.toStdString();
  out["setDate"] = JsonWrite::time(setDate);
  out["sessions"] = JsonWrite::modelList(sessions);
  return out;
}

PatientCalendarNewModel PatientCalendarNewModel::fromJson(const json& object) {
  requireObject(object, "calendar answer");
  PatientCalendarNewModel m;
  // The calendar must be present, so an answer that carries only an envelope is refused.
  m.data = requiredModel<PatientCalendarNewData>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json PatientCalendarNewModel::toJson() const {
  ordered_json out;
  out["data"] = data.toJson();
  JsonWrite::envelope(out, *this);
  return out;
}
