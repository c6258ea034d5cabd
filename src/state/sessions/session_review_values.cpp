/*
 * Works out the texts, colours and ratings of the session review pages from plain records, with no
 * state kept between calls. Raw JSON times pass through one tolerant parser before they become a
 * clock time or a day, and both kinds of rating answer end in the same reading. A session number
 * is taken from the record if it has one, and otherwise searched for by instance id in the plans
 * or the calendar. Most missing values end up as "-".
 */
#include "state/sessions/session_review_values.h"

#include <QLocale>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/session_day.h"
#include "core/utils/wire_time.h"

namespace SessionReviewValues {

// The comparison ignores case, so "completed" gives "Completed". An unknown status comes back
// exactly as delivered, not upper-cased.
QString statusTitle(const QString& status, const QString& emptyTitle) {
  if (status.isEmpty()) return emptyTitle;
  const QString upper = status.toUpper();
  if (upper == QLatin1String("COMPLETED")) return QStringLiteral("Completed");
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QStringLiteral("Partially Completed");
  if (upper == QLatin1String("INPROGRESS")) return QStringLiteral("In Progress");
  if (upper == QLatin1String("INCOMPLETED")) return QStringLiteral("Incompleted");
  if (upper == QLatin1String("MISSED")) return QStringLiteral("Missed");
  if (upper == QLatin1String("SCHEDULED")) return QStringLiteral("Scheduled");
  return status;
}

QRgb statusColor(const QString& status) {
  const QString upper = status.toUpper();
  if (upper == QLatin1String("COMPLETED")) return ReviewColors::kCompleted;
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return ReviewColors::kPartiallyCompleted;
  if (upper == QLatin1String("INPROGRESS")) return ReviewColors::kInProgress;
  // Missed, scheduled, incompleted and unknown statuses all share the grey.
  return ReviewColors::kGrey;
}

QString orDash(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

QString clockText(const std::optional<QDateTime>& at) {
  if (!at || !at->isValid()) return QStringLiteral("-");
  // The fixed locale keeps AM and PM the same whatever language the machine is set to.
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(at->toLocalTime(), QStringLiteral("h:mm AP"));
}

std::optional<WireTime> wireTimeOf(const json& value) {
  // The type is checked first because get<std::string>() throws on a value that is not a string.
  if (!value.is_string()) return std::nullopt;
  const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  try {
    return WireTime::parse(text);
  } catch (const std::exception&) {
    // An unreadable time counts as missing, so one bad field does not stop the rest from being
    // shown.
    return std::nullopt;
  }
}

std::optional<QDateTime> timeOf(const json& value) {
  const std::optional<WireTime> at = wireTimeOf(value);
  if (!at) return std::nullopt;
  return at->toDateTime();
}

QString currentText(double current) {
  QString text = QString::number(current, 'g', 17);
  // The shortest text that reads back as the same number.
  for (int digits = 1; digits <= 17; ++digits) {
    const QString candidate = QString::number(current, 'g', digits);
    if (candidate.toDouble() == current) {
      text = candidate;
      break;
    }
  }
  // A whole number such as 2 comes out as "2" and gets ".0" here, giving "2.0mA".
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text + QStringLiteral("mA");
}

bool isInProgress(const QString& status) { return status.toUpper() == QLatin1String("INPROGRESS"); }

QString dayText(const std::optional<QDate>& day) {
  return day ? day->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-");
}

// The end is raw JSON and goes through wireTimeOf, so an end that does not parse counts as none.
std::optional<QDate> pastHeldDay(const SessionInstance& session) {
  // Its scheduled time is made up (the time of reading) when the record has none: not used.
  return SessionDay::held(session.startedAt, std::nullopt, wireTimeOf(session.endedAt));
}

QString pastAgeGender(qint64 age, const QString& sex) {
  QString text = QString::number(age);
  // An empty sex leaves the bare age, such as "34".
  if (!sex.isEmpty()) text += sex.left(1).toUpper();
  return orDash(text);
}

FeedbackRating feedbackRating(const std::optional<QString>& answer) {
  FeedbackRating rating;
  if (!answer) return rating;
  rating.answer = answer->trimmed();
  // Set before the number is looked for: an answer like "fine" is answered but has no stars.
  rating.answered = !rating.answer.isEmpty();
  // "4 - good" is a 4; "10" and "4.5" are not a star count, nor is a word.
  qsizetype digits = 0;
  // Compares with the characters 0 to 9 because QChar::isDigit would also accept digits of other
  // scripts.
  while (digits < rating.answer.size() && rating.answer.at(digits) >= QLatin1Char('0') &&
         rating.answer.at(digits) <= QLatin1Char('9')) {
    ++digits;
  }
  // When the answer ends with its digits this is a null character, which is neither a point nor a
  // comma, so a plain "4" passes the next check.
  const QChar after = digits < rating.answer.size() ? rating.answer.at(digits) : QChar();
  if (digits == 0 || digits > 1 || after == QLatin1Char('.') || after == QLatin1Char(',')) return rating;
  const int value = rating.answer.at(0).digitValue();
  // Exactly one digit is left at this point, so only 0 and 6 to 9 still have to be turned away.
  if (value >= 1 && value <= 5) rating.stars = value;
  return rating;
}

FeedbackRating pastFeedbackRating(const QList<SessionInstance::Question>& questions) {
  if (questions.isEmpty() || questions.first().response.is_null()) return {};
  const json& response = questions.first().response;
  // An answer that is not a string is read from its JSON text: the number 4 becomes "4" and counts
  // four stars, while true becomes "true" and has none.
  return feedbackRating(response.is_string() ? QString::fromStdString(response.get<std::string>())
                                             : QString::fromStdString(response.dump()));
}

// Scheduled and incompleted sessions are left out, so pastSessionNo does not count them either.
bool isShownInPastTableStatus(const QString& status) {
  const QString upper = status.toUpper();
  return upper == QLatin1String("COMPLETED") || upper == QLatin1String("INPROGRESS") ||
         upper == QLatin1String("PARTIALLY_COMPLETED") || upper == QLatin1String("MISSED");
}

QString pastSessionNo(const SessionInstance& session, const QList<PastSessionModel::Datum>& pastSessions) {
  if (session.sessionNumber > 0) return QString::number(session.sessionNumber);
  const QString wanted = session.id.trimmed();
  // A plan without an instance gives an empty id below, so a blank id would match the first of
  // these and yield a wrong number.
  if (wanted.isEmpty()) return QStringLiteral("-");
  for (const PastSessionModel::Datum& protocol : pastSessions) {
    QList<AllSessionPlan> shown;
    for (const AllSessionPlan& plan : protocol.sessionPlan) {
      // Filtering comes before numbering: of a completed, a scheduled and a missed session in date
      // order, the missed one is number 2. Counting starts again at 1 in each protocol.
      if (isShownInPastTableStatus(plan.status)) shown << plan;
    }
    // The same order as the past-protocol table.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    for (int i = 0; i < shown.size(); ++i) {
      const QString id = shown[i].sessionInstance ? shown[i].sessionInstance->id.trimmed() : QString();
      if (id == wanted) return QString::number(i + 1);
    }
  }
  return QStringLiteral("-");
}

QString capitalisedName(const QString& firstName, const QString& lastName) {
  const auto capital = [](const QString& part) {
    // Only the first letter of the whole part is raised, so "anna maria" becomes "Anna maria".
    return part.isEmpty() ? QString() : part.left(1).toUpper() + part.mid(1).toLower();
  };
  QStringList parts;
  for (const QString& part : {capital(firstName), capital(lastName)}) {
    // Leaving out an empty part avoids a stray blank in the joined name.
    if (!part.isEmpty()) parts << part;
  }
  return orDash(parts.join(QLatin1Char(' ')));
}

QString ageGender(qint64 age, const QString& sex) {
  // An empty sex leaves a blank after the age, which the trimming in orDash removes.
  return orDash(QString::number(age) + QLatin1Char(' ') + sex.left(1).toUpper());
}

QString sessionNo(qint64 sessionNumber, const QString& sessionInstanceId,
                  const QList<PatientCalendarNewSession>& calendar) {
  if (sessionNumber > 0) return QString::number(sessionNumber);
  const QString wanted = sessionInstanceId.trimmed();
  // Missing calendar ids are read as empty texts below, so a blank id must not reach the
  // comparison.
  if (wanted.isEmpty() || calendar.isEmpty()) return QStringLiteral("-");
  for (int i = 0; i < calendar.size(); ++i) {
    const PatientCalendarNewSession& session = calendar[i];
    if (session.sessionInstanceId.value_or(QString()).trimmed() == wanted ||
        session.id.value_or(QString()).trimmed() == wanted) {
      // The place counts from 1 in the order the calendar is delivered: an unnumbered match at
      // index 2 gives "3".
      return QString::number(session.number > 0 ? session.number : i + 1);
    }
  }
  return QStringLiteral("-");
}

std::optional<WireTime> scheduledAtOf(const QString& sessionInstanceId, const QList<PatientCalendarNewSession>& calendar) {
  const QString wanted = sessionInstanceId.trimmed();
  if (wanted.isEmpty()) return std::nullopt;
  for (const PatientCalendarNewSession& session : calendar) {
    // The id test is the same as in sessionNo. Change both together, or the number and the
    // scheduled time may come from different sessions.
    if (session.sessionInstanceId.value_or(QString()).trimmed() == wanted ||
        session.id.value_or(QString()).trimmed() == wanted) {
      return session.scheduledAt;
    }
  }
  return std::nullopt;
}

QString observationHint(const QString& status) {
  // Blanks around the status are dropped here, which isInProgress does not do.
  const QString upper = status.trimmed().toUpper();
  // Only a session still to come or under way can yet be given an observation.
  if (upper == QLatin1String("SCHEDULED") || upper == QLatin1String("INPROGRESS")) {
    return QStringLiteral("You will be able to add clinical observations once the session is completed.");
  }
  return QStringLiteral("No observations available");
}

}  // namespace SessionReviewValues
