/*
 * Builds the request bodies for schedule changes from the protocol as loaded. Stored sessions
 * become plan entries through planEntryFromSession, the change is added or laid over them, and
 * protocolBody joins the plan with the totals. rescheduleBody differs in taking a finished plan,
 * so its caller must pass every session that should stay. Nothing here sends a body;
 * refreshCurrentProtocolSessions asks the registered PatientController for a reload.
 */
#include "state/patients/schedule_change.h"

#include <QSet>
#include <cmath>

#include "core/utils/registry.h"
#include "core/utils/session_day.h"
#include "state/patients/patient_controller.h"

namespace ScheduleChange {

CreateSessionPlanDTO planEntryFromSession(const PatientCalendarNewSession& session) {
  CreateSessionPlanDTO entry;
  entry.isAssessment = false;
  entry.date = session.scheduledAt;
  // The received text goes back as it came; the parsed time is written out just for a session that
  // has none.
  entry.dateText = session.scheduledAtText ? *session.scheduledAtText : session.scheduledAt.toIso();
  entry.setStatusFromText(session.status);
  entry.current = session.tdcsCurrent;
  entry.preEEG = session.preEEG;
  entry.postEEG = session.postEEG;
  entry.protocolDuration = session.duration;
  entry.id = session.id.value_or(QString());
  entry.sessionInstanceId = session.sessionInstanceId.value_or(QString());
  return entry;
}

CreateProtocolDTO protocolBody(const PatientCalendarNewData& current, const QString& userId,
                               QList<CreateSessionPlanDTO> plan, qint64 totalDays, qint64 totalSessions,
                               qint64 treatmentDuration) {
  CreateProtocolDTO body;
  body.userId = userId;
  body.totalDays = totalDays;
  body.totalSession = totalSessions;
  body.sessionType = cpSessionTypeFromJson(current.type);
  body.treatmentDuration = treatmentDuration;
  body.sessionPlan = std::move(plan);
  return body;
}

namespace {
// The stored day total is the number of days that hold a session, each read
// as the loaded sessions are numbered.
qint64 _distinctDates(const QList<CreateSessionPlanDTO>& plan) {
  // A set, so several sessions on one day count once: two on Monday and one on Tuesday give 2.
  QSet<QDate> dates;
  for (const CreateSessionPlanDTO& entry : plan) dates.insert(SessionDay::ofSchedule(entry.date));
  return dates.size();
}

QList<CreateSessionPlanDTO> _existingPlan(const PatientCalendarNewData& current) {
  QList<CreateSessionPlanDTO> plan;
  for (const PatientCalendarNewSession& session : current.sessions) plan << planEntryFromSession(session);
  return plan;
}
}  // namespace

QString newSessionDateText(const PatientCalendarNewData& current, const QDate& day) {
  std::optional<WireTime> latest;
  for (const PatientCalendarNewSession& session : current.sessions) {
    if (session.scheduledDate() != day) continue;
    if (!latest || session.scheduledAt > *latest) latest = session.scheduledAt;
  }
  if (!latest) return day.toString(QStringLiteral("yyyy-MM-dd"));
  // The step is in microseconds: with sessions at 09:00:00 and 14:30:00 the new one is written as
  // 14:30:01. It keeps the latest session's UTC or local form.
  return WireTime::fromMicros(latest->microsSinceEpoch() + 1'000'000, latest->isUtc()).toIso();
}

CreateProtocolDTO addOneSessionBody(const PatientCalendarNewData& current, const QString& userId, double current_mA,
                                    int minutes, bool eeg, const QDate& day) {
  CreateSessionPlanDTO added;
  added.dateText = newSessionDateText(current, day);
  // Parsed back from the text, so that the date and its text name the same moment and
  // _distinctDates counts the day that is sent.
  added.date = WireTime::parse(*added.dateText);
  added.current = current_mA;
  added.preEEG = eeg;
  added.postEEG = eeg;
  added.protocolDuration = minutes;
  QList<CreateSessionPlanDTO> plan = _existingPlan(current);
  plan << added;
  // Counted before the call below: the order in which arguments are evaluated is unspecified, so
  // _distinctDates inside that call could see a plan already moved from.
  const qint64 days = _distinctDates(plan);
  return protocolBody(current, userId, std::move(plan), days, current.totalSessions + 1, minutes);
}

CreateProtocolDTO addSessionsBody(const PatientCalendarNewData& current, const QString& userId,
                                  const QList<CreateSessionPlanDTO>& added) {
  QList<CreateSessionPlanDTO> plan = _existingPlan(current);
  plan << added;
  // With no session to take it from, the first new session's length stands in.
  const qint64 duration = !current.sessions.isEmpty() ? current.sessions.first().duration
                          : !added.isEmpty()          ? added.first().protocolDuration
                                                      : 0;
  const qint64 days = _distinctDates(plan);
  return protocolBody(current, userId, std::move(plan), days, current.totalSessions + added.size(), duration);
}

// The plan is a const reference that gets copied, so its days can be counted inside the call. The
// session total stays, since a move adds and removes none.
CreateProtocolDTO rescheduleBody(const PatientCalendarNewData& current, const QString& userId,
                                 const QList<CreateSessionPlanDTO>& plan, qint64 firstSessionDuration) {
  // A move can merge two days or open a new one: the stored total would be off by it.
  return protocolBody(current, userId, plan, _distinctDates(plan), current.totalSessions, firstSessionDuration);
}

CreateProtocolDTO sessionDetailsBody(const PatientCalendarNewData& current, const QString& userId,
                                     const QList<PatientCalendarNewSession>& edited) {
  QList<CreateSessionPlanDTO> plan;
  for (const PatientCalendarNewSession& stored : current.sessions) {
    CreateSessionPlanDTO entry = planEntryFromSession(stored);
    for (const PatientCalendarNewSession& change : edited) {
      // Sessions are matched by number, and the first match wins. With 1, 2 and 3 stored and 2
      // edited, just the second entry changes; an edit whose number is not stored is dropped.
      if (change.number != stored.number) continue;
      entry.current = change.tdcsCurrent;
      entry.preEEG = change.preEEG;
      entry.postEEG = change.postEEG;
      entry.protocolDuration = change.duration;
      break;
    }
    plan << entry;
  }
  const qint64 duration = current.sessions.isEmpty() ? 0 : current.sessions.first().duration;
  return protocolBody(current, userId, std::move(plan), current.totalDays, current.totalSessions, duration);
}

QString currentText(double milliamperes) {
  // The test is on the exact value, not the printed one: 2.0 gives "2mA" but 2.04 gives "2.0mA".
  const bool whole = std::floor(milliamperes) == milliamperes;
  return (whole ? QString::number(milliamperes, 'f', 0) : QString::number(milliamperes, 'f', 1)) +
         QStringLiteral("mA");
}

bool isSelectedPatientOnline() {
  const auto* hub = Registry::instance().find<PatientController>();
  if (hub == nullptr || !hub->selectedPatient()) return false;
  // Online state is looked up by patientId, while the reload below goes by the record's id.
  return hub->isPatientOnline(hub->selectedPatient()->data.patientId);
}

void refreshCurrentProtocolSessions() {
  auto* hub = Registry::instance().find<PatientController>();
  if (hub == nullptr || !hub->selectedPatient() || hub->selectedPatient()->data.id.isEmpty()) return;
  hub->fetchPatientProtocolSessionsV3(hub->selectedPatient()->data.id);
}

}  // namespace ScheduleChange
