/*
 * Converts between the texts people see and the values sent or shown elsewhere. The profile
 * formatters each pass their own table and fallback to one shared lookup, and the date formatters
 * each pass a fixed pattern to one shared English formatter. The remaining functions swap blanks
 * and underscores, format elapsed seconds, build initials and judge a status text. None of them
 * keeps state between calls beyond a constant locale.
 */
#include "core/utils/formatters.h"

#include <QLocale>
#include <initializer_list>
#include <utility>

#include "core/utils/ascii_text.h"

namespace {

using Mapping = std::initializer_list<std::pair<const char*, const char*>>;

// Looks the text up row by row and returns the first match, else the fallback. The table lives
// only as long as the call that passes it, so it must not be stored.
QString mapDisplayText(const QString& displayText, Mapping mapping, const char* fallback) {
  const QString key = displayText.toLower();
  for (const auto& [from, to] : mapping) {
    // Only the incoming text is lower-cased, so the left column of a table must be lower case or
    // its row can never match.
    if (key == QLatin1StringView(from)) return QString::fromLatin1(to);
  }
  return QString::fromLatin1(fallback);
}

// Screens show US English names regardless of where the console runs.
QString formatDate(const QDateTime& dateTime, const QString& pattern) {
  // Built once on first use and then shared by the date formatters.
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(dateTime.date(), pattern);
}

// Whole first character, so a surrogate pair is never split.
QString firstCharacter(const QString& text) {
  // The size is tested first because at(1) needs a second code unit.
  if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) return text.left(2);
  return text.left(1);
}

}  // namespace

QString formatGender(const QString& displayText) {
  return mapDisplayText(displayText, {{"male", "male"}, {"female", "female"}}, "others");
}

QString formatOccupation(const QString& displayText) {
  return mapDisplayText(displayText,
                        {{"unemployed", "unemployed"},
                         {"student", "student"},
                         {"employed", "employed"},
                         {"business", "business"}},
                        "others");
}

// "Post Graduate" is lowered to "post graduate" and gives "post_graduate". Passing "post_graduate"
// in again matches no row and gives "others", so a value must be converted only once.
QString formatEducation(const QString& displayText) {
  return mapDisplayText(displayText,
                        {{"primary", "primary"},
                         {"secondary", "secondary"},
                         {"higher secondary", "higher_secondary"},
                         {"graduate", "graduate"},
                         {"post graduate", "post_graduate"},
                         {"doctorate", "doctorate"}},
                        "others");
}

// "Below 1L" is lowered to "below 1l" for the search, and the right column brings the capital back
// as "below_1L".
QString formatMonthlyIncome(const QString& displayText) {
  // Explicit table: the wire names keep an upper-case L that no case rule restores.
  return mapDisplayText(displayText,
                        {{"below 1l", "below_1L"},
                         {"between 1l and 5l", "between_1L_and_5L"},
                         {"between 5l and 10l", "between_5L_and_10L"},
                         {"between 10l and 20l", "between_10L_and_20L"},
                         {"above 20l", "above_20L"}},
                        "not_declared");
}

QString formatMaritalStatus(const QString& displayText) {
  return mapDisplayText(displayText,
                        {{"single", "single"},
                         {"married", "married"},
                         {"divorced", "divorced"},
                         {"widowed", "widowed"},
                         {"separated", "separated"}},
                        "others");
}

QString snakeToSpace(const QString& text) {
  QString result = text;
  // Replaces every underscore, so the swap can't always be undone: "a_b c" becomes "a b c", which
  // spaceToSnake turns into "a_b_c".
  return result.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString spaceToSnake(const QString& text) {
  QString result = text;
  return result.replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString formatDateTimeToSimpleDate(const QDateTime& dateTime) {
  return formatDate(dateTime, QStringLiteral("yyyy-MM-dd"));
}

QString formatDateTimeToEEE(const QDateTime& dateTime) {
  // Four d's give the full day name, not a shortened one.
  return formatDate(dateTime, QStringLiteral("dddd"));
}

QString formatDateTimeToMMDDYYYY(const QDateTime& dateTime) {
  return formatDate(dateTime, QStringLiteral("MMMM dd, yyyy"));
}

QString formatDateTimeToDDMMYY(const QDateTime& dateTime) {
  return formatDate(dateTime, QStringLiteral("dd/MM/yy"));
}

QString formatDateTimeToDate(const QDateTime& dateTime) {
  return formatDate(dateTime, QStringLiteral("dd/MM/yyyy"));
}

QString formatSecondToMMSS(qint64 seconds) {
  // Minutes truncate toward zero; seconds stay in 0..59 even for negative input.
  const qint64 minutes = seconds / 60;
  const qint64 remainder = ((seconds % 60) + 60) % 60;
  QString minuteText = QString::number(minutes);
  // Pads by hand to at least two digits and leaves longer counts whole: 125 seconds give 2 and 5,
  // so "02:05", while 6000 give "100:00".
  if (minuteText.size() < 2) minuteText.prepend(QLatin1Char('0'));
  return minuteText + QLatin1Char(':') + QStringLiteral("%1").arg(remainder, 2, 10, QLatin1Char('0'));
}

QString initialsFrom(const QString& firstName, const QString& lastName) {
  if (firstName.isEmpty() && lastName.isEmpty()) return QStringLiteral("?");
  // An empty name adds nothing, so a person with one name gets a single initial.
  return (firstCharacter(firstName) + firstCharacter(lastName)).toUpper();
}

bool deviceReportsConnected(const QString& status) {
  // Asked of every card every second: compared in place rather than lowered into a new text.
  return sameIgnoringCase(status, QLatin1StringView("ready")) ||
         sameIgnoringCase(status, QLatin1StringView("connected"));
}
