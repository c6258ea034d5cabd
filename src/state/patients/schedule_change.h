#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "data/dto/create_protocol_dto.h"
#include "data/models/patient_calendar_new_model.h"

// The whole-protocol bodies that every schedule change sends, and the small
// rules the scheduling screens share.
namespace ScheduleChange {

// A protocol session as a plan entry: its date text as received, its status
// (an unknown one sent back unchanged), its values and ids.
CreateSessionPlanDTO planEntryFromSession(const PatientCalendarNewSession& session);

// The body of the current protocol with the given plan and totals. Throws
// JsonReadError when the protocol's type names no protocol type.
CreateProtocolDTO protocolBody(const PatientCalendarNewData& current, const QString& userId,
                               QList<CreateSessionPlanDTO> plan, qint64 totalDays, qint64 totalSessions,
                               qint64 treatmentDuration);

// One new session: the day's text is the bare date on a free day, else one
// second after the day's latest session, so it sorts after them.
QString newSessionDateText(const PatientCalendarNewData& current, const QDate& day);
CreateProtocolDTO addOneSessionBody(const PatientCalendarNewData& current, const QString& userId, double current_mA,
                                    int minutes, bool eeg, const QDate& day);
CreateProtocolDTO addSessionsBody(const PatientCalendarNewData& current, const QString& userId,
                                  const QList<CreateSessionPlanDTO>& added);
CreateProtocolDTO rescheduleBody(const PatientCalendarNewData& current, const QString& userId,
                                 const QList<CreateSessionPlanDTO>& plan, qint64 firstSessionDuration);

// The details dialog's save: every session of the protocol, in its order,
// with the values of the edited session of the same number where there is one.
CreateProtocolDTO sessionDetailsBody(const PatientCalendarNewData& current, const QString& userId,
                                     const QList<PatientCalendarNewSession>& edited);

// Milliamperes as the scheduling screens write them: "2mA", "1.5mA".
QString currentText(double milliamperes);

// Whether the open patient is online or in a session, by the shared test.
bool isSelectedPatientOnline();

// Reloads the open patient's current protocol sessions without waiting.
void refreshCurrentProtocolSessions();

}  // namespace ScheduleChange
