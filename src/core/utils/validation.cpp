/*
 * Checks form fields one at a time, each validator returning nullopt for acceptable text or the
 * message to show. Required fields refuse absent or empty text first, while optional ones (email,
 * last name, address, dosage) accept it before looking at the content. Both name fields share
 * validateName, and the phone check counts the digits that cleanPhoneNumber leaves. The functions
 * keep no state between calls apart from constant patterns, so they can be called in any order.
 */
#include "core/utils/validation.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace {

bool isBlank(const std::optional<QString>& text) {
  return !text || text->trimmed().isEmpty();
}

// Unlike isBlank, this lets text made only of blanks through, so such text goes on to the field's
// own format check.
bool isEmpty(const std::optional<QString>& text) {
  return !text || text->isEmpty();
}

// QChar::isDigit would also accept the decimal digits of other scripts; only 0-9 count here.
bool isAsciiDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// People write their names in every script, some as two words, some with an
// apostrophe or a hyphen ("O'Neil", "Jean-Luc"). Combining marks count with
// their letter, so a decomposed "José" or a Devanagari vowel sign passes.
bool isNameLetter(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

// U+2019 is the curly apostrophe that many keyboards and editors put in place of the straight one.
bool isNameJoiner(char32_t c) {
  return c == U' ' || c == U'\'' || c == U'\u2019' || c == U'-';
}

// Shared by both name fields once the field is known to be non-empty.
std::optional<QString> validateName(const QString& name) {
  if (name.size() < 2) return QStringLiteral("Name must be at least 2 characters long");
  const auto refuse = [&name](qsizetype i) {
    // Quote a whole character, not half of a surrogate pair.
    const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate() ? 2 : 1;
    return QStringLiteral("Special character not allowed: \"%1\"").arg(name.mid(i, length));
  };
  bool hasLetter = false;
  for (qsizetype i = 0; i < name.size();) {
    // A character outside the 16-bit range takes two QChars and must be joined before its category
    // is looked up. An unpaired surrogate is taken alone, is neither letter nor joiner, and is
    // refused.
    const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1)) : name.at(i).unicode();
    if (isNameLetter(c)) {
      hasLetter = true;
    } else if (!isNameJoiner(c)) {
      // Digits and punctuation end here too: "Ann3" is refused at index 3 and the message quotes
      // "3".
      return refuse(i);
    }
    i += pair ? 2 : 1;
  }
  // Blanks, apostrophes and hyphens alone are no name.
  if (!hasLetter) return refuse(0);
  return std::nullopt;
}

}  // namespace

std::optional<QString> Validation::validateField(const std::optional<QString>& text) {
  if (isBlank(text)) return QStringLiteral("Field is required");
  return std::nullopt;
}

std::optional<QString> Validation::validateEmail(const std::optional<QString>& text) {
  if (isEmpty(text)) return std::nullopt;
  // \A and \z rather than ^ and $: "$" would also accept a trailing newline.
  static const QRegularExpression pattern(
      QStringLiteral("\\A[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}\\z"));
  if (!pattern.match(*text).hasMatch()) return QStringLiteral("Please enter a valid email address");
  return std::nullopt;
}

std::optional<QString> Validation::validateSex(const std::optional<QString>& text) {
  if (isBlank(text)) return QStringLiteral("Sex is required");
  return std::nullopt;
}

std::optional<QString> Validation::validateHandedness(const std::optional<QString>& text) {
  if (isBlank(text)) return QStringLiteral("Handedness is required");
  return std::nullopt;
}

std::optional<QString> Validation::validateMandatoryDropdown(const std::optional<QString>& text) {
  return validateHandedness(text);
}

std::optional<QString> Validation::validateAge(const std::optional<QString>& text) {
  if (isBlank(text)) return QStringLiteral("Age is required");
  const QString& digits = *text;
  // Checked before parsing because toLongLong would accept a sign and surrounding blanks; here
  // "+5" and " 5" get the numbers-only message.
  for (const QChar c : digits) {
    if (!isAsciiDigit(c)) return QStringLiteral("Please enter numbers only");
  }
  bool fits = false;
  const qlonglong age = digits.toLongLong(&fits, 10);
  // Only digits are left by now, so this fails when the number is too large for 64 bits, such as
  // one of twenty nines. Leading zeros do no harm: "007" parses as 7.
  if (!fits) return QStringLiteral("Please enter a valid age");
  if (age < 1) return QStringLiteral("Age must be at least 1");
  if (age > 100) return QStringLiteral("Age cannot be more than 100");
  return std::nullopt;
}

std::optional<QString> Validation::validatePhoneNumber(const std::optional<QString>& text) {
  if (isEmpty(text)) return QStringLiteral("Contact number is required");
  // Punctuation and blanks are dropped before counting: "(555) 123-4567" leaves ten digits and
  // passes, while "+1 555 123 4567" leaves eleven and is refused.
  const QString digits = cleanPhoneNumber(*text);
  if (digits.size() != 10) return QStringLiteral("Contact number must be exactly 10 digits");
  // Must follow the length check, since front() needs a non-empty string.
  if (digits.front() == QLatin1Char('0')) return QStringLiteral("Contact number must start with digit 1-9");
  return std::nullopt;
}

std::optional<QString> Validation::validateFirstNameField(const std::optional<QString>& text) {
  if (isEmpty(text)) return QStringLiteral("First name is required");
  return validateName(*text);
}

std::optional<QString> Validation::validateLastNameField(const std::optional<QString>& text) {
  if (isEmpty(text)) return std::nullopt;
  return validateName(*text);
}

std::optional<QString> Validation::validateNewPassword(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return QStringLiteral("Password is required");
  static const QString kSpecial = QStringLiteral("!@#$%^&*(),.?\":{}|<>");
  const auto any = [&text](const std::function<bool(QChar)>& test) {
    return std::any_of(text->cbegin(), text->cend(), test);
  };
  // Unmet rules are collected rather than returned one by one, so "abc" is told at once about
  // length, capital letter, digit and special character. The order of the checks is the order in
  // the message.
  QStringList missing;
  if (text->size() < 8) missing << QStringLiteral("at least 8 characters");
  if (text->contains(QLatin1Char(' '))) missing << QStringLiteral("no spaces");
  // Only A to Z count, so a password whose sole capital is "É" still lacks one.
  if (!any([](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }))
    missing << QStringLiteral("one capital letter");
  if (!any([](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) missing << QStringLiteral("one digit");
  if (!any([](QChar c) { return kSpecial.contains(c); })) missing << QStringLiteral("one special character");
  if (missing.isEmpty()) return std::nullopt;
  return QStringLiteral("Password must have: ") + missing.join(QStringLiteral(", "));
}

std::optional<QString> Validation::validateConfirmPassword(const std::optional<QString>& text,
                                                             const QString& newPassword) {
  if (!text || text->isEmpty()) return QStringLiteral("Please confirm your password");
  // An exact comparison: case and blanks matter, and the new password's own rules are not checked
  // again here.
  if (*text != newPassword) return QStringLiteral("Passwords do not match");
  return std::nullopt;
}

std::optional<QString> Validation::validateAddress(const std::optional<QString>& text) {
  if (isBlank(text)) return std::nullopt;
  // Counted as typed: surrounding blanks count toward the five.
  if (text->size() < 5) return QStringLiteral("Address must be at least 5 characters");
  return std::nullopt;
}

std::optional<QString> Validation::validateDosage(const std::optional<QString>& text) {
  if (isBlank(text)) return std::nullopt;
  QString kept;
  for (const QChar c : *text) {
    // Units and blanks are dropped, so "2.5 mg" is read as 2.5.
    if (isAsciiDigit(c) || c == QLatin1Char('.')) kept.append(c);
  }
  bool parsed = false;
  const double mg = kept.trimmed().toDouble(&parsed);
  // Text without digits, such as "mg", leaves nothing to parse, and "1.2.3" keeps both dots and
  // fails as well. Zero parses but is refused by the comparison.
  if (!parsed || !(mg > 0)) return QStringLiteral("Enter a valid dosage");
  return std::nullopt;
}

QString Validation::cleanPhoneNumber(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (const QChar c : text) {
    if (isAsciiDigit(c)) digits.append(c);
  }
  return digits;
}
