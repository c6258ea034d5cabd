/*
 * Holds the form field validators to their exact messages. One table drives them all: a row names
 * a validator, gives its input and the message expected, and the slot looks the function up by
 * name, calls it and compares. A validator returns no value when the input is accepted and the
 * message otherwise, so the table uses two marker texts for what a plain string cannot say. The
 * digit filter for phone numbers has a small table of its own.
 */
#include <QTest>

#include "core/utils/validation.h"

namespace {

using Validator = std::optional<QString> (*)(const std::optional<QString>&);

// Turns the name in a table row into the function to call, so that one slot can serve validators
// sharing a signature. A new validator needs an entry here before a row can name it.
Validator validatorNamed(const QString& name) {
  static const QHash<QString, Validator> validators{
      {"validateField", &Validation::validateField},
      {"validateEmail", &Validation::validateEmail},
      {"validateSex", &Validation::validateSex},
      {"validateHandedness", &Validation::validateHandedness},
      {"validateMandatoryDropdown", &Validation::validateMandatoryDropdown},
      {"validateAge", &Validation::validateAge},
      {"validatePhoneNumber", &Validation::validatePhoneNumber},
      {"validateFirstNameField", &Validation::validateFirstNameField},
      {"validateLastNameField", &Validation::validateLastNameField},
  };
  // QHash::value gives a default-constructed value for an unknown key, here a null pointer, which
  // the caller must check before calling.
  return validators.value(name);
}

// Table cells are plain QStrings, which cannot hold std::nullopt apart from an empty text. No row
// may use these markers as real input or as a real message.
const QString kNone = QStringLiteral("<none>");
const QString kValid = QStringLiteral("<valid>");

}  // namespace

class TestValidation : public QObject {
  Q_OBJECT

 private slots:
  void validators_data();
  void validators();
  void cleanPhoneNumber_data();
  void cleanPhoneNumber();
};

// Input kNone stands for a field with no text; expected kValid for no message.
void TestValidation::validators_data() {
  QTest::addColumn<QString>("validator");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  // Blanks alone count as missing, yet blanks around a text are accepted.
  const QString required = QStringLiteral("Field is required");
  QTest::newRow("field/none") << "validateField" << kNone << required;
  QTest::newRow("field/empty") << "validateField" << "" << required;
  QTest::newRow("field/blanks") << "validateField" << " \t\n" << required;
  QTest::newRow("field/text") << "validateField" << " x " << kValid;

  // The email is optional, so no text and empty text pass, but a single blank is already judged as
  // an address. Nothing is trimmed before the check.
  const QString badEmail = QStringLiteral("Please enter a valid email address");
  QTest::newRow("email/none") << "validateEmail" << kNone << kValid;
  QTest::newRow("email/empty") << "validateEmail" << "" << kValid;
  QTest::newRow("email/plain") << "validateEmail" << "doctor@clinic.com" << kValid;
  QTest::newRow("email/symbols and subdomain") << "validateEmail" << "a.b_c%d+e-f@mail.clinic-x.co.in" << kValid;
  QTest::newRow("email/leading blank") << "validateEmail" << " doctor@clinic.com" << badEmail;
  QTest::newRow("email/trailing blank") << "validateEmail" << "doctor@clinic.com " << badEmail;
  // In a regular expression a closing $ also matches before a final newline, so this row requires
  // the whole text to be checked.
  QTest::newRow("email/trailing newline") << "validateEmail" << "doctor@clinic.com\n" << badEmail;
  QTest::newRow("email/blank only") << "validateEmail" << " " << badEmail;
  QTest::newRow("email/one-letter tld") << "validateEmail" << "doctor@clinic.c" << badEmail;
  QTest::newRow("email/digit tld") << "validateEmail" << "doctor@clinic.c0m" << badEmail;
  QTest::newRow("email/no at") << "validateEmail" << "doctor.clinic.com" << badEmail;
  QTest::newRow("email/no domain dot") << "validateEmail" << "doctor@clinic" << badEmail;
  QTest::newRow("email/two ats") << "validateEmail" << "a@b@clinic.com" << badEmail;
  QTest::newRow("email/accented local part") << "validateEmail" << "jos\u00e9@clinic.com" << badEmail;

  QTest::newRow("sex/none") << "validateSex" << kNone << "Sex is required";
  QTest::newRow("sex/blanks") << "validateSex" << "  " << "Sex is required";
  QTest::newRow("sex/value") << "validateSex" << "Male" << kValid;

  const QString handedness = QStringLiteral("Handedness is required");
  QTest::newRow("handedness/none") << "validateHandedness" << kNone << handedness;
  QTest::newRow("handedness/blanks") << "validateHandedness" << " " << handedness;
  QTest::newRow("handedness/value") << "validateHandedness" << "Left" << kValid;
  // The general dropdown validator answers with the handedness message too, so both groups share
  // one expected text.
  QTest::newRow("dropdown/none") << "validateMandatoryDropdown" << kNone << handedness;
  QTest::newRow("dropdown/blanks") << "validateMandatoryDropdown" << "\t" << handedness;
  QTest::newRow("dropdown/value") << "validateMandatoryDropdown" << "Right" << kValid;

  // Only ASCII digits get as far as the range check of 1 to 100; a sign, a point or a blank beside
  // the digits ends in this message.
  const QString numbersOnly = QStringLiteral("Please enter numbers only");
  QTest::newRow("age/none") << "validateAge" << kNone << "Age is required";
  QTest::newRow("age/blanks") << "validateAge" << "   " << "Age is required";
  QTest::newRow("age/zero") << "validateAge" << "0" << "Age must be at least 1";
  // The number is judged, not its spelling: "000" is 0 and too low, while "07" below is 7 and
  // passes.
  QTest::newRow("age/zeros") << "validateAge" << "000" << "Age must be at least 1";
  QTest::newRow("age/one") << "validateAge" << "1" << kValid;
  QTest::newRow("age/leading zero") << "validateAge" << "07" << kValid;
  QTest::newRow("age/hundred") << "validateAge" << "100" << kValid;
  QTest::newRow("age/hundred and one") << "validateAge" << "101" << "Age cannot be more than 100";
  QTest::newRow("age/negative") << "validateAge" << "-5" << numbersOnly;
  QTest::newRow("age/plus sign") << "validateAge" << "+5" << numbersOnly;
  QTest::newRow("age/decimal") << "validateAge" << "2.5" << numbersOnly;
  QTest::newRow("age/leading blank") << "validateAge" << " 25" << numbersOnly;
  QTest::newRow("age/trailing newline") << "validateAge" << "25\n" << numbersOnly;
  QTest::newRow("age/arabic-indic digits") << "validateAge" << "\u0662\u0665" << numbersOnly;
  // 2^63 - 1 still fits a signed 64-bit integer and fails as over 100. One more no longer fits,
  // and that gets a message of its own.
  QTest::newRow("age/largest 64-bit") << "validateAge" << "9223372036854775807" << "Age cannot be more than 100";
  QTest::newRow("age/one past 64-bit") << "validateAge" << "9223372036854775808" << "Please enter a valid age";
  QTest::newRow("age/twenty nines") << "validateAge" << QString(20, QLatin1Char('9')) << "Please enter a valid age";

  const QString tenDigits = QStringLiteral("Contact number must be exactly 10 digits");
  QTest::newRow("phone/none") << "validatePhoneNumber" << kNone << "Contact number is required";
  QTest::newRow("phone/empty") << "validatePhoneNumber" << "" << "Contact number is required";
  // Unlike the age, a blank here is not a missing value: it holds zero digits and fails the count.
  QTest::newRow("phone/blank is not empty") << "validatePhoneNumber" << " " << tenDigits;
  QTest::newRow("phone/ten digits") << "validatePhoneNumber" << "9876543210" << kValid;
  QTest::newRow("phone/formatted") << "validatePhoneNumber" << "(987) 654-3210" << kValid;
  QTest::newRow("phone/nine digits") << "validatePhoneNumber" << "987654321" << tenDigits;
  QTest::newRow("phone/eleven digits") << "validatePhoneNumber" << "98765432101" << tenDigits;
  // The country code is counted, not stripped: 2 + 10 = 12 digits.
  QTest::newRow("phone/country code") << "validatePhoneNumber" << "+91 9876543210" << tenDigits;
  QTest::newRow("phone/leading zero") << "validatePhoneNumber" << "0876543210" << "Contact number must start with digit 1-9";
  // The first digit is looked for after the formatting is removed: "(087) 654-3210" becomes
  // 0876543210, which has ten digits but starts with 0.
  QTest::newRow("phone/zero after brackets")
      << "validatePhoneNumber" << "(087) 654-3210" << "Contact number must start with digit 1-9";
  // Nine ASCII digits and one Arabic-Indic digit count as nine.
  QTest::newRow("phone/non-ascii digits ignored") << "validatePhoneNumber" << "987654321\u0665" << tenDigits;

  const QString tooShort = QStringLiteral("Name must be at least 2 characters long");
  QTest::newRow("first/none") << "validateFirstNameField" << kNone << "First name is required";
  QTest::newRow("first/empty") << "validateFirstNameField" << "" << "First name is required";
  QTest::newRow("first/one letter") << "validateFirstNameField" << "A" << tooShort;
  // The length is checked before the characters, so one blank is too short, while two blanks
  // further down are refused as a character.
  QTest::newRow("first/one blank") << "validateFirstNameField" << " " << tooShort;
  QTest::newRow("first/two letters") << "validateFirstNameField" << "Al" << kValid;
  // Blanks, hyphens and apostrophes are accepted between letters. A name made only of them is
  // refused, and the message quotes its first character.
  const QString blankRefused = QStringLiteral("Special character not allowed: \" \"");
  QTest::newRow("first/two words") << "validateFirstNameField" << "Mary Ann" << kValid;
  QTest::newRow("first/apostrophe") << "validateFirstNameField" << "O'Neil" << kValid;
  QTest::newRow("first/typographic apostrophe") << "validateFirstNameField" << "O\u2019Neil" << kValid;
  QTest::newRow("first/hyphen") << "validateFirstNameField" << "Jean-Luc" << kValid;
  QTest::newRow("first/accented") << "validateFirstNameField" << "Jos\u00e9" << kValid;
  // The accent is a separate code point here, a combining mark and not a letter, so marks have to
  // be accepted beside letters. The vowel signs in the Devanagari row need the same.
  QTest::newRow("first/accent as combining mark") << "validateFirstNameField" << "Jose\u0301" << kValid;
  QTest::newRow("first/greek") << "validateFirstNameField" << "\u0395\u03bb\u03ad\u03bd\u03b7" << kValid;
  QTest::newRow("first/devanagari with vowel signs") << "validateFirstNameField" << "\u092a\u094d\u0930\u093f\u092f\u093e" << kValid;
  QTest::newRow("first/han") << "validateFirstNameField" << "\u674e\u660e" << kValid;
  // U+20000 takes two UTF-16 units in a QString, and neither half is a letter alone, so the name
  // must be read by code point.
  QTest::newRow("first/han outside the basic plane") << "validateFirstNameField" << "\U00020000\u660e" << kValid;
  QTest::newRow("first/two blanks") << "validateFirstNameField" << "  " << blankRefused;
  QTest::newRow("first/only joiners") << "validateFirstNameField" << "-'" << "Special character not allowed: \"-\"";
  QTest::newRow("first/digit") << "validateFirstNameField" << "Ann3" << "Special character not allowed: \"3\"";
  QTest::newRow("first/non-ascii digit") << "validateFirstNameField" << "Ann\u0663" << "Special character not allowed: \"\u0663\"";
  QTest::newRow("first/hyphen then digit")
      << "validateFirstNameField" << "Jean-Luc2" << "Special character not allowed: \"2\"";
  // Several characters are wrong here; the message quotes the first.
  QTest::newRow("first/markup") << "validateFirstNameField" << "<b>Ann</b>" << "Special character not allowed: \"<\"";
  QTest::newRow("first/ampersand") << "validateFirstNameField" << "Ann&amp" << "Special character not allowed: \"&\"";
  QTest::newRow("first/tab") << "validateFirstNameField" << "Mary\tAnn" << "Special character not allowed: \"\t\"";
  // The quoted character must keep both of its UTF-16 units, or the message would hold half an
  // emoji.
  QTest::newRow("first/emoji quoted whole")
      << "validateFirstNameField" << "Al\U0001F600" << "Special character not allowed: \"\U0001F600\"";

  // The last name is optional, but once given it follows the same length and character rules as
  // the first name.
  QTest::newRow("last/none") << "validateLastNameField" << kNone << kValid;
  QTest::newRow("last/empty") << "validateLastNameField" << "" << kValid;
  QTest::newRow("last/one letter") << "validateLastNameField" << "B" << tooShort;
  QTest::newRow("last/valid") << "validateLastNameField" << "Smith" << kValid;
  QTest::newRow("last/blank inside") << "validateLastNameField" << "De Souza" << kValid;
  QTest::newRow("last/only blanks") << "validateLastNameField" << "   " << blankRefused;
  QTest::newRow("last/digit") << "validateLastNameField" << "Smith2" << "Special character not allowed: \"2\"";
}

void TestValidation::validators() {
  QFETCH(QString, validator);
  QFETCH(QString, input);
  QFETCH(QString, expected);

  const Validator validate = validatorNamed(validator);
  // Calling a null pointer would crash the run; this fails the row instead and prints the mistyped
  // name.
  QVERIFY2(validate != nullptr, qPrintable(validator));
  const std::optional<QString> text = input == kNone ? std::nullopt : std::optional<QString>(input);
  const std::optional<QString> message = validate(text);
  // Mapping no message to kValid lets one comparison cover both outcomes, and a failure prints the
  // message that came back.
  QCOMPARE(message.value_or(kValid), expected);
}

void TestValidation::cleanPhoneNumber_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  QTest::newRow("empty") << "" << "";
  QTest::newRow("digits untouched") << "9876543210" << "9876543210";
  // The digits of the country code stay, giving 12 digits, which is why validatePhoneNumber
  // refuses such a number.
  QTest::newRow("formatting removed") << "+91 (987) 654-3210" << "919876543210";
  QTest::newRow("no digits") << "abc - ()" << "";
  QTest::newRow("non-ascii digits removed") << "12\u0663" << "12";
}

void TestValidation::cleanPhoneNumber() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(Validation::cleanPhoneNumber(input), expected);
}

// No application object is created, so code tested here must not rely on one or on an event loop.
QTEST_APPLESS_MAIN(TestValidation)
#include "tst_validation.moc"
