/*
 * Checks the text, date, duration, initials and device status formatters, and the UI lookup keys,
 * against exact strings held in tables of rows. Text and date rows carry the name of the function
 * to run; the test turns that name into a function pointer through a lookup table, calls it and
 * compares the result. Durations, initials and statuses are passed straight to their function,
 * while key rows hold texts already built. The default locale is German for the whole run and is
 * put back at the end, so all tests here share it.
 */
#include <QTimeZone>
#include <QTest>

#include "core/extensions/string_extension.h"
#include "core/utils/driver_keys.h"
#include "core/utils/formatters.h"

namespace {

using Formatter = QString (*)(const QString&);

// Lets a data row name its function as plain text, so one test body serves every formatter with
// this signature. A new formatter needs an entry here before a row can use it.
Formatter formatterNamed(const QString& name) {
  static const QHash<QString, Formatter> formatters{
      {"formatGender", &formatGender},
      {"formatOccupation", &formatOccupation},
      {"formatEducation", &formatEducation},
      {"formatMonthlyIncome", &formatMonthlyIncome},
      {"formatMaritalStatus", &formatMaritalStatus},
      {"snakeToSpace", &snakeToSpace},
      {"spaceToSnake", &spaceToSnake},
      {"toPascalCase", &StringExtension::toPascalCase},
  };
  // An unknown name gives a default-constructed value, which for a function pointer is null;
  // textFormatters() checks for that before calling.
  return formatters.value(name);
}

using DateFormatter = QString (*)(const QDateTime&);

// Same lookup as formatterNamed(), kept apart because these functions take a QDateTime and so have
// another pointer type.
DateFormatter dateFormatterNamed(const QString& name) {
  static const QHash<QString, DateFormatter> formatters{
      {"formatDateTimeToSimpleDate", &formatDateTimeToSimpleDate},
      {"formatDateTimeToEEE", &formatDateTimeToEEE},
      {"formatDateTimeToMMDDYYYY", &formatDateTimeToMMDDYYYY},
      {"formatDateTimeToDDMMYY", &formatDateTimeToDDMMYY},
      {"formatDateTimeToDate", &formatDateTimeToDate},
  };
  return formatters.value(name);
}

}  // namespace

// Qt Test calls initTestCase() first and cleanupTestCase() last. For each test it runs the
// matching _data() slot to build the rows, then the test slot once per row, so the two names must
// stay in step.
class TestFormatters : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void textFormatters_data();
  void textFormatters();
  void dates_data();
  void dates();
  void secondsToMinutes_data();
  void secondsToMinutes();
  void initials_data();
  void initials();
  void connectedStatus_data();
  void connectedStatus();
  void driverKeys_data();
  void driverKeys();

 private:
  // The locale found at the start, kept so that cleanupTestCase() can restore it.
  QLocale _previousDefault;
};

// A non-English default proves the date formatters do not follow the system locale.
void TestFormatters::initTestCase() {
  // A default-constructed QLocale is a copy of the current default, so it has to be taken before
  // setDefault() replaces it.
  _previousDefault = QLocale();
  // A formatter that followed this default would write "Donnerstag" and "März" where the rows in
  // dates_data() expect "Thursday" and "March".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestFormatters::cleanupTestCase() {
  QLocale::setDefault(_previousDefault);
}

void TestFormatters::textFormatters_data() {
  // String literals streamed into a row are stored as QString, decoded from UTF-8, which is why
  // the columns are declared as QString.
  QTest::addColumn<QString>("function");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  QTest::newRow("gender/Male") << "formatGender" << "Male" << "male";
  QTest::newRow("gender/FEMALE") << "formatGender" << "FEMALE" << "female";
  QTest::newRow("gender/Others") << "formatGender" << "Others" << "others";
  // The input is matched whole, without trimming: the leading blank makes " Male" an unknown
  // value, and unknown values become "others".
  QTest::newRow("gender/untrimmed") << "formatGender" << " Male" << "others";
  QTest::newRow("gender/empty") << "formatGender" << "" << "others";

  QTest::newRow("occupation/Business") << "formatOccupation" << "Business" << "business";
  QTest::newRow("occupation/Unemployed") << "formatOccupation" << "Unemployed" << "unemployed";
  QTest::newRow("occupation/unknown") << "formatOccupation" << "Retired" << "others";

  QTest::newRow("education/Higher Secondary") << "formatEducation" << "Higher Secondary" << "higher_secondary";
  QTest::newRow("education/POST GRADUATE") << "formatEducation" << "POST GRADUATE" << "post_graduate";
  QTest::newRow("education/Doctorate") << "formatEducation" << "Doctorate" << "doctorate";
  // Only the display label is recognised. A value that already has its underscore does not match
  // "Higher Secondary", so formatting twice loses the value.
  QTest::newRow("education/wire value") << "formatEducation" << "higher_secondary" << "others";

  // Case is ignored on input, but the result has a fixed spelling: the small l of "1l" comes out
  // as the capital of "below_1L".
  QTest::newRow("income/Below 1l") << "formatMonthlyIncome" << "Below 1l" << "below_1L";
  QTest::newRow("income/Between 1l And 5l") << "formatMonthlyIncome" << "Between 1l And 5l" << "between_1L_and_5L";
  QTest::newRow("income/between 5L and 10L") << "formatMonthlyIncome" << "between 5L and 10L" << "between_5L_and_10L";
  QTest::newRow("income/Between 10l And 20l")
      << "formatMonthlyIncome" << "Between 10l And 20l" << "between_10L_and_20L";
  QTest::newRow("income/Above 20l") << "formatMonthlyIncome" << "Above 20l" << "above_20L";
  // Income falls back to "not_declared", unlike the other categories, which fall back to "others".
  QTest::newRow("income/wire value") << "formatMonthlyIncome" << "between_1L_and_5L" << "not_declared";
  QTest::newRow("income/Not Declared") << "formatMonthlyIncome" << "Not Declared" << "not_declared";

  QTest::newRow("marital/Widowed") << "formatMaritalStatus" << "Widowed" << "widowed";
  QTest::newRow("marital/Separated") << "formatMaritalStatus" << "Separated" << "separated";
  QTest::newRow("marital/unknown") << "formatMaritalStatus" << "Engaged" << "others";

  // Each underscore is replaced by one blank and runs are not merged: six characters go in and six
  // come out, the outer ones included.
  QTest::newRow("snakeToSpace/every underscore") << "snakeToSpace" << "_a__b_" << " a  b ";
  QTest::newRow("snakeToSpace/case kept") << "snakeToSpace" << "below_1L" << "below 1L";
  QTest::newRow("spaceToSnake/every blank") << "spaceToSnake" << " a  b " << "_a__b_";
  // Only the plain blank is replaced; other white space such as the tab passes through.
  QTest::newRow("spaceToSnake/tab kept") << "spaceToSnake" << "a\tb c" << "a\tb_c";

  QTest::newRow("pascal/empty") << "toPascalCase" << "" << "";
  QTest::newRow("pascal/screaming snake") << "toPascalCase" << "PARTIALLY_COMPLETED" << "Partially Completed";
  QTest::newRow("pascal/kebab") << "toPascalCase" << "in-progress" << "In Progress";
  // A run of mixed separators counts as a single word break, and separators at either end leave no
  // blank behind.
  QTest::newRow("pascal/mixed run of separators") << "toPascalCase" << "  not_-_ started\t\n" << "Not Started";
  // A capital inside a word does not start a new one; all letters after the first are lowered, so
  // "inSession" becomes "Insession".
  QTest::newRow("pascal/camel lowered") << "toPascalCase" << "inSession" << "Insession";
  QTest::newRow("pascal/separators only") << "toPascalCase" << "_- _" << "";
  // The non-breaking space also separates words, and the result has an ordinary blank in its
  // place.
  QTest::newRow("pascal/non-breaking space") << "toPascalCase" << "a\u00a0b" << "A B";
  // A digit takes the place of the word's first letter, so the B after it is lowered: "2B" gives
  // "2b".
  QTest::newRow("pascal/digits") << "toPascalCase" << "level_2B" << "Level 2b";
}

void TestFormatters::textFormatters() {
  QFETCH(QString, function);
  QFETCH(QString, input);
  QFETCH(QString, expected);

  const Formatter format = formatterNamed(function);
  // A failed check leaves the test function here, so a misspelt name is reported with its text
  // instead of calling through a null pointer.
  QVERIFY2(format != nullptr, qPrintable(function));
  QCOMPARE(format(input), expected);
}

void TestFormatters::dates_data() {
  QTest::addColumn<QString>("function");
  QTest::addColumn<QDateTime>("dateTime");
  QTest::addColumn<QString>("expected");

  // Made in local time and read back in local time, so the expected texts hold in whatever zone
  // the machine uses. Day, month, hour and minute have one digit each, which shows up missing zero
  // padding.
  const QDateTime morning(QDate(2024, 3, 7), QTime(9, 5, 3));
  QTest::newRow("simple date") << "formatDateTimeToSimpleDate" << morning << "2024-03-07";
  QTest::newRow("weekday") << "formatDateTimeToEEE" << morning << "Thursday";
  QTest::newRow("month name") << "formatDateTimeToMMDDYYYY" << morning << "March 07, 2024";
  QTest::newRow("short year") << "formatDateTimeToDDMMYY" << morning << "07/03/24";
  QTest::newRow("full year") << "formatDateTimeToDate" << morning << "07/03/2024";

  // Late on the 31st at UTC-10: converting to any zone east of it would change the day.
  const QDateTime lateWest(QDate(2023, 12, 31), QTime(23, 30), QTimeZone(-10 * 3600));
  // The offset is -36000 seconds, so 23:30 on 31 December is already 09:30 on 1 January 2024 in
  // UTC. A conversion would change the day, month and year together.
  QTest::newRow("own zone/simple date") << "formatDateTimeToSimpleDate" << lateWest << "2023-12-31";
  QTest::newRow("own zone/weekday") << "formatDateTimeToEEE" << lateWest << "Sunday";
  QTest::newRow("own zone/month name") << "formatDateTimeToMMDDYYYY" << lateWest << "December 31, 2023";
  QTest::newRow("own zone/short year") << "formatDateTimeToDDMMYY" << lateWest << "31/12/23";

  // The opposite edge: 00:15 UTC is still 31 December 2024 in zones that lie an hour or more to
  // the west.
  const QDateTime earlyUtc(QDate(2025, 1, 1), QTime(0, 15), QTimeZone::utc());
  QTest::newRow("utc/full year") << "formatDateTimeToDate" << earlyUtc << "01/01/2025";
  QTest::newRow("utc/weekday") << "formatDateTimeToEEE" << earlyUtc << "Wednesday";
}

void TestFormatters::dates() {
  QFETCH(QString, function);
  QFETCH(QDateTime, dateTime);
  QFETCH(QString, expected);

  const DateFormatter format = dateFormatterNamed(function);
  QVERIFY2(format != nullptr, qPrintable(function));
  QCOMPARE(format(dateTime), expected);
}

void TestFormatters::secondsToMinutes_data() {
  QTest::addColumn<qint64>("seconds");
  QTest::addColumn<QString>("expected");

  // The casts matter: Qt Test checks the type of streamed data against the column, and a plain int
  // is not a qint64.
  QTest::newRow("zero") << qint64(0) << "00:00";
  QTest::newRow("59") << qint64(59) << "00:59";
  QTest::newRow("60") << qint64(60) << "01:00";
  QTest::newRow("65") << qint64(65) << "01:05";
  QTest::newRow("3599") << qint64(3599) << "59:59";
  // Minutes never roll over into hours, so 3600 / 60 is shown as 60.
  QTest::newRow("one hour not capped") << qint64(3600) << "60:00";
  QTest::newRow("6000") << qint64(6000) << "100:00";
  // Minutes are cut towards zero while seconds wrap into 0 to 59: -5 gives 0 minutes and -5 + 60 =
  // 55 seconds, so the sign disappears.
  QTest::newRow("-5") << qint64(-5) << "00:55";
  QTest::newRow("-60") << qint64(-60) << "-1:00";
  // -65 / 60 is cut to -1 and the remainder -5 wraps to 55. The minus sign counts towards the
  // two-character width, hence "-1" and not "-01".
  QTest::newRow("-65") << qint64(-65) << "-1:55";
  QTest::newRow("-600") << qint64(-600) << "-10:00";
  QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "153722867280912930:07";
  // The remainder here is -8, which wraps to 52. Negating the smallest qint64 would overflow, so
  // the result has to come about without taking its absolute value in that type.
  QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-153722867280912930:52";
}

void TestFormatters::secondsToMinutes() {
  QFETCH(qint64, seconds);
  QFETCH(QString, expected);
  QCOMPARE(formatSecondToMMSS(seconds), expected);
}

void TestFormatters::initials_data() {
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("expected");

  QTest::newRow("both") << "mary" << "smith" << "MS";
  QTest::newRow("first only") << "ann" << "" << "A";
  QTest::newRow("last only") << "" << "lee" << "L";
  // The question mark stands in only when both names are empty; one name alone gives a single
  // letter.
  QTest::newRow("neither") << "" << "" << "?";
  QTest::newRow("not trimmed") << " ann" << "lee" << " L";
  // A blank is a character like any other, so this name is not empty and no question mark appears.
  QTest::newRow("blank first counts") << " " << "" << " ";
  QTest::newRow("accented") << "\u00e9lise" << "\u00f8ye" << "\u00c9\u00d8";
  // The first character takes two UTF-16 units. Taking just the first QChar would leave half a
  // pair, which is not valid text.
  QTest::newRow("surrogate pair kept whole") << "\U0001D4D0bc" << "d" << "\U0001D4D0D";
}

void TestFormatters::initials() {
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, expected);
  QCOMPARE(initialsFrom(first, last), expected);
}

void TestFormatters::connectedStatus_data() {
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("connected");

  // Two words count as connected, "ready" and "connected", compared whole and without regard to
  // case.
  QTest::newRow("ready") << "ready" << true;
  QTest::newRow("READY") << "READY" << true;
  QTest::newRow("Connected") << "Connected" << true;
  QTest::newRow("connecting") << "connecting" << false;
  // "disconnected" contains "connected", so a substring search would wrongly report true.
  QTest::newRow("disconnected") << "disconnected" << false;
  QTest::newRow("mixed case") << "cOnNeCtEd" << true;
  QTest::newRow("padded") << " ready" << false;
  QTest::newRow("longer") << "readyx" << false;
  QTest::newRow("empty") << "" << false;
}

void TestFormatters::connectedStatus() {
  QFETCH(QString, status);
  QFETCH(bool, connected);
  QCOMPARE(deviceReportsConnected(status), connected);
}

// Automated UI runs look these exact texts up.
void TestFormatters::driverKeys_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");

  // Identifiers go into the key unchanged, with their case and hyphen kept.
  QTest::newRow("patient tile") << DriverKeys::patientTile("P-0042") << "patient_tile_P-0042";
  QTest::newRow("duration") << DriverKeys::durationOption(30) << "duration_30";
  QTest::newRow("report download") << DriverKeys::reportDownload("65f1c") << "report_download_65f1c";
  // The row number is used as given, counting from 0.
  QTest::newRow("session row report") << DriverKeys::sessionRowReport(0) << "session_row_report_0";
  QTest::newRow("session row view") << DriverKeys::sessionRowView(12) << "session_row_view_12";
  QTest::newRow("task raw") << DriverKeys::taskEyeRaw("t7") << "task_eye_raw_t7";
  QTest::newRow("task final") << DriverKeys::taskEyeFinal("t7") << "task_eye_final_t7";
  // Fixed keys are converted explicitly so that the streamed value has the column's type.
  QTest::newRow("login email") << QString(DriverKeys::loginEmail) << "login_email";
  QTest::newRow("login password") << QString(DriverKeys::loginPassword) << "login_password";
  QTest::newRow("login submit") << QString(DriverKeys::loginSubmit) << "login_submit";
  QTest::newRow("add session menu") << QString(DriverKeys::addSessionMenu) << "add_session_menu";
  QTest::newRow("add single session") << QString(DriverKeys::addSingleSession) << "add_single_session";
  QTest::newRow("add session submit") << QString(DriverKeys::addSessionSubmit) << "add_session_submit";
  QTest::newRow("report generate") << QString(DriverKeys::reportGenerate) << "report_generate";
}

// The work is done while the rows are built; only the comparison is left.
void TestFormatters::driverKeys() {
  QFETCH(QString, key);
  QFETCH(QString, expected);
  QCOMPARE(key, expected);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
