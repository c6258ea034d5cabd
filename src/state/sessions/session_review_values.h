#pragma once

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "data/models/past_session_model.h"
#include "data/models/patient_calendar_new_model.h"
#include "data/models/session_instance_model.h"

// What the two session review pages show, worked out from the records alone.
namespace SessionReviewValues {

// "Completed", "In Progress" …; an empty status gives emptyTitle, an unknown one itself.
QString statusTitle(const QString& status, const QString& emptyTitle);
QRgb statusColor(const QString& status);

QString orDash(const QString& text);
// "h:mm a" in local time (9:05 AM); "-" for none.
QString clockText(const std::optional<QDateTime>& at);
// A date-time text (ISO-8601) or none; anything else, or a text that does not parse, is none.
std::optional<WireTime> wireTimeOf(const json& value);
std::optional<QDateTime> timeOf(const json& value);
// 2 gives "2.0mA", 1.5 "1.5mA".
QString currentText(double current);
bool isInProgress(const QString& status);

// A session's day as both review headers show it, "dd/MM/yyyy"; "-" for none.
QString dayText(const std::optional<QDate>& day);
// The day a past session was held (SessionDay::held of its start, else its end).
std::optional<QDate> pastHeldDay(const SessionInstance& session);
// The past page: age then the upper-cased first letter of sex, no blank (34M).
QString pastAgeGender(qint64 age, const QString& sex);
// The patient's rating as both review pages show it. A clinician reads it as
// the patient's own words, so nothing stands in for a missing or unreadable answer.
struct FeedbackRating {
  // There is an answer that is not blank.
  bool answered = false;
  // 1 to 5: the number the answer begins with; none when it is not such a number.
  std::optional<int> stars;
  // The answer as text, trimmed.
  QString answer;
};
// The one reading of a rating answer ("4 - good" is a 4; "7", "4.5" and words are no star count).
FeedbackRating feedbackRating(const std::optional<QString>& answer);
// The past page: the first question's answer.
FeedbackRating pastFeedbackRating(const QList<SessionInstance::Question>& questions);
bool isShownInPastTableStatus(const QString& status);
// The past page: the session's own number, else its place among its protocol's run sessions.
QString pastSessionNo(const SessionInstance& session, const QList<PastSessionModel::Datum>& pastSessions);

// The scheduled time of the calendar session of this instance (matched as sessionNo matches it).
std::optional<WireTime> scheduledAtOf(const QString& sessionInstanceId, const QList<PatientCalendarNewSession>& calendar);
// The review's observation hint: what the doctor can do about an empty box in this status.
QString observationHint(const QString& status);

// The review page: each name part capitalised, joined by one blank; "-" when blank.
QString capitalisedName(const QString& firstName, const QString& lastName);
// The review page: age, a blank and the upper-cased first letter of sex (34 M).
QString ageGender(qint64 age, const QString& sex);
// The review page: the session's own number, else the calendar session's, else its place in the calendar.
QString sessionNo(qint64 sessionNumber, const QString& sessionInstanceId,
                  const QList<PatientCalendarNewSession>& calendar);

}  // namespace SessionReviewValues
