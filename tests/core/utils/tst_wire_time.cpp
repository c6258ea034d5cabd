/*
 * Drives WireTime, a timestamp held as microseconds since the epoch with a UTC-or-local flag and
 * its own text, through tables of accepted and refused spellings. Accepted text is parsed,
 * compared field by field, written with toIso and parsed again, while refused text must throw
 * JsonReadError. Further tests cover comparison between zones, conversion to and from QDateTime,
 * and the JsonRead functions that fetch a time from a JSON object. initTestCase fixes the process
 * time zone first, because the expected numbers for text without a zone hold only at UTC+05:30.
 */
#include <QTest>
#include <ctime>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

namespace {
// 2024-01-15T10:30:00Z
constexpr qint64 kBase = 1705314600000000;
constexpr qint64 kSecond = 1000000;
constexpr qint64 kHour = 3600 * kSecond;
}  // namespace

// Qt Test runs the private slots in declaration order, with initTestCase before the others. A slot
// whose name ends in _data is not a test itself: it fills the table that the slot of the same stem
// then runs through, once per row.
class TestWireTime : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void parse_data();
  void parse();
  void refuses_data();
  void refuses();
  void comparesInstantsAcrossZones();
  void convertsToAndFromDateTime();
  void readers_data();
  void readers();
};

// Local-time cases are written for a fixed zone five and a half hours ahead
// of UTC with no daylight saving (a POSIX rule, so no zone database needed).
void TestWireTime::initTestCase() {
  // POSIX offsets count westwards, so the minus sign puts the zone ahead of UTC. tzset then makes
  // the C library take in the changed variable.
  qputenv("TZ", "XST-5:30");
  tzset();
  // Stops the run if the zone did not take effect: a failure in initTestCase skips the test
  // functions, so the local cases do not report misleading mismatches. The expected offset is
  // 19800 seconds.
  QCOMPARE(QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::LocalTime).offsetFromUtc(), 5 * 3600 + 1800);
}

void TestWireTime::parse_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("micros");
  QTest::addColumn<bool>("isUtc");
  QTest::addColumn<QString>("iso");

  QTest::newRow("utc, whole seconds") << "2024-01-15T10:30:00Z" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("milliseconds") << "2024-01-15T10:30:00.123Z" << kBase + 123000 << true
                                << "2024-01-15T10:30:00.123Z";
  QTest::newRow("one fraction digit") << "2024-01-15T10:30:00.1Z" << kBase + 100000 << true
                                      << "2024-01-15T10:30:00.100Z";
  QTest::newRow("microseconds written only when set")
      << "2024-01-15T10:30:00.123456Z" << kBase + 123456 << true << "2024-01-15T10:30:00.123456Z";
  QTest::newRow("one microsecond") << "2024-01-15T10:30:00.000001Z" << kBase + 1 << true
                                   << "2024-01-15T10:30:00.000001Z";
  // Rounding .9999999 would carry into the next second, 10:30:01; cutting keeps the moment within
  // the second that was written.
  QTest::newRow("seventh digit cut, not rounded")
      << "2024-01-15T10:30:00.9999999Z" << kBase + 999999 << true << "2024-01-15T10:30:00.999999Z";
  QTest::newRow("nine digits") << "2024-01-15T10:30:00.123456789Z" << kBase + 123456 << true
                               << "2024-01-15T10:30:00.123456Z";
  QTest::newRow("comma fraction") << "2024-01-15T10:30:00,5Z" << kBase + 500000 << true
                                  << "2024-01-15T10:30:00.500Z";
  QTest::newRow("lower-case designators") << "2024-01-15t10:30:00z" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("no seconds") << "2024-01-15T10:30Z" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("hour only") << "2024-01-15T10Z" << kBase - 30 * 60 * kSecond << true
                             << "2024-01-15T10:00:00.000Z";
  QTest::newRow("basic format") << "20240115T103000Z" << kBase << true << "2024-01-15T10:30:00.000Z";

  // An offset names the instant; the value is written back in UTC.
  QTest::newRow("offset +05:30") << "2024-01-15T16:00:00+05:30" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("offset -05:00") << "2024-01-15T05:30:00-05:00" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("offset +0530") << "2024-01-15T16:00:00+0530" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("offset hours only") << "2024-01-15T11:30:00+01" << kBase << true << "2024-01-15T10:30:00.000Z";
  QTest::newRow("offset -00:00") << "2024-01-15T10:30:00-00:00" << kBase << true << "2024-01-15T10:30:00.000Z";
  // 00:30 on the 16th less fourteen hours is 10:30 on the 15th, so the offset has to be applied to
  // date and time together, not to the clock part alone.
  QTest::newRow("offset moves the date back")
      << "2024-01-16T00:30:00.250+14:00" << kBase + 250000 << true << "2024-01-15T10:30:00.250Z";

  // No zone: the system's local time (here UTC+05:30), written back without a zone.
  QTest::newRow("local") << "2024-01-15T10:30:00" << kBase - 5 * kHour - 1800 * kSecond << false
                         << "2024-01-15T10:30:00.000";
  QTest::newRow("local, blank separator, micros")
      << "2024-01-15 10:30:00.000250" << kBase - 5 * kHour - 1800 * kSecond + 250 << false
      << "2024-01-15T10:30:00.000250";
  // Local midnight is 18:30 UTC on the 14th, sixteen hours before kBase: 1705314600 - 57600 =
  // 1705257000 seconds. The qint64 cast gives the cell the column's exact type, since a bare
  // literal may be a long, which Qt Test treats as a different type.
  QTest::newRow("date only is local midnight")
      << "2024-01-15" << qint64(1705257000000000) << false << "2024-01-15T00:00:00.000";

  // Hour 24 becomes 00:00 of the next day. It is accepted for the exact end of a day; 24:00:01 and
  // 24:00:00.001 are among the refused texts.
  QTest::newRow("24:00 ends the day") << "2024-01-15T24:00:00Z" << qint64(1705363200000000) << true
                                      << "2024-01-16T00:00:00.000Z";
  QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800000000) << true
                            << "2024-02-29T00:00:00.000Z";
  // The value -1 splits into second -1 and fraction 999999, not into second 0 and fraction -1,
  // which could not be written as digits.
  QTest::newRow("before the epoch keeps the fraction positive")
      << "1969-12-31T23:59:59.999999Z" << qint64(-1) << true << "1969-12-31T23:59:59.999999Z";
  QTest::newRow("year zero") << "0000-01-01T00:00:00Z" << qint64(-62167219200000000) << true
                             << "0000-01-01T00:00:00.000Z";
  QTest::newRow("last representable four-digit moment")
      << "9999-12-31T23:59:59.999999Z" << qint64(253402300799999999) << true << "9999-12-31T23:59:59.999999Z";
  // A year beyond four digits carries a sign and six digits, in reading and in writing. Ten
  // thousand years are 25 Gregorian cycles of 146097 days, or 315569520000 seconds; added to
  // 1705314600 that gives 317274834600.
  QTest::newRow("expanded year") << "+012024-01-15T10:30:00Z" << qint64(317274834600000000) << true
                                 << "+012024-01-15T10:30:00.000Z";
}

void TestWireTime::parse() {
  QFETCH(QString, text);
  QFETCH(qint64, micros);
  QFETCH(bool, isUtc);
  QFETCH(QString, iso);

  const WireTime time = WireTime::parse(text);
  QCOMPARE(time.microsSinceEpoch(), micros);
  QCOMPARE(time.isUtc(), isUtc);
  QCOMPARE(time.text(), text);
  QCOMPARE(time.toIso(), iso);

  // What is written reads back as the same value.
  const WireTime again = WireTime::parse(time.toIso());
  // The text is not compared this time, since the second value was parsed from the ISO form and
  // need not share the first spelling.
  QCOMPARE(again.microsSinceEpoch(), micros);
  QCOMPARE(again.isUtc(), isUtc);
}

void TestWireTime::refuses_data() {
  QTest::addColumn<QString>("text");

  QTest::newRow("empty") << "";
  QTest::newRow("words") << "yesterday";
  QTest::newRow("month 13") << "2024-13-01T00:00:00Z";
  QTest::newRow("month 0") << "2024-00-10T00:00:00Z";
  QTest::newRow("day 32") << "2024-01-32";
  QTest::newRow("29 February of a common year") << "2023-02-29T00:00:00Z";
  QTest::newRow("31 April") << "2024-04-31";
  QTest::newRow("hour 25") << "2024-01-15T25:00:00Z";
  QTest::newRow("minute 60") << "2024-01-15T10:60:00Z";
  QTest::newRow("leap second") << "2024-01-15T10:30:60Z";
  QTest::newRow("past 24:00") << "2024-01-15T24:00:01Z";
  QTest::newRow("24:00 with fraction") << "2024-01-15T24:00:00.001Z";
  QTest::newRow("dot without digits") << "2024-01-15T10:30:00.Z";
  QTest::newRow("fraction of a minute") << "2024-01-15T10:30.5Z";
  QTest::newRow("offset hour 24") << "2024-01-15T10:30:00+24:00";
  QTest::newRow("offset minute 60") << "2024-01-15T10:30:00+05:60";
  QTest::newRow("offset with two signs") << "2024-01-15T10:30:00-+05:00";
  QTest::newRow("blank before offset") << "2024-01-15T10:30:00 +05:00";
  QTest::newRow("trailing blank") << "2024-01-15T10:30:00Z ";
  QTest::newRow("leading blank") << " 2024-01-15T10:30:00Z";
  QTest::newRow("nothing after T") << "2024-01-15T";
  QTest::newRow("one-digit month and day") << "2024-1-5";
  QTest::newRow("two-digit year") << "24-01-15";
  QTest::newRow("other separator") << "2024-01-15X10:30:00Z";
  QTest::newRow("slashes") << "2024/01/15";
  QTest::newRow("two zones") << "2024-01-15T10:30:00ZZ";
  QTest::newRow("expanded year needs six digits") << "+2024-01-15";
  // The form is right but the number is not: 999999 years are roughly 3.2e19 microseconds, beyond
  // the 9.2e18 a qint64 can hold.
  QTest::newRow("expanded year beyond range") << "+999999-01-01T00:00:00Z";
  // These are Arabic-Indic digits spelling 2024. QChar::isDigit accepts such digits, so a parser
  // relying on it would let this row through.
  QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0662\u0660\u0662\u0664-01-15");
}

void TestWireTime::refuses() {
  QFETCH(QString, text);
  QVERIFY_THROWS_EXCEPTION(JsonReadError, WireTime::parse(text));
}

void TestWireTime::comparesInstantsAcrossZones() {
  const WireTime utc = WireTime::parse("2024-01-15T10:30:00Z");
  const WireTime offset = WireTime::parse("2024-01-15T16:00:00+05:30");
  const WireTime local = WireTime::parse("2024-01-15T16:00:00");  // same instant in UTC+05:30
  const WireTime later = WireTime::parse("2024-01-15T10:30:00.000001Z");

  // Comparison goes by the instant and not by text or zone flag: 16:00 at +05:30, 16:00 local and
  // 10:30 UTC are one moment.
  QVERIFY(utc == offset);
  QVERIFY(utc == local);
  QVERIFY(utc != later);
  QVERIFY(utc < later);
  QVERIFY(later > offset);
  QVERIFY(local <= utc && local >= utc);
  // Equal instants still keep their own texts.
  QCOMPARE(offset.text(), QStringLiteral("2024-01-15T16:00:00+05:30"));
}

void TestWireTime::convertsToAndFromDateTime() {
  const QDateTime utc = WireTime::parse("2024-01-15T10:30:00.123456Z").toDateTime();
  QCOMPARE(utc.timeSpec(), Qt::UTC);
  // QDateTime resolves milliseconds, so .123456 arrives as .123 and the last 456 microseconds are
  // lost in this direction.
  QCOMPARE(utc, QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0, 123), Qt::UTC));

  const QDateTime local = WireTime::parse("2024-01-15T10:30:00").toDateTime();
  QCOMPARE(local.timeSpec(), Qt::LocalTime);
  QCOMPARE(local.time(), QTime(10, 30));

  // Before the epoch the milliseconds round down, not towards zero.
  QCOMPARE(WireTime::fromMicros(-1, true).toDateTime().toMSecsSinceEpoch(), qint64(-1));

  // A QDateTime with a fixed offset becomes a UTC value: 16:00 less 19800 seconds is 10:30. With
  // no source text to keep, text() gives the ISO form.
  const WireTime fromUtc = WireTime::fromDateTime(QDateTime(QDate(2024, 1, 15), QTime(16, 0), Qt::OffsetFromUTC, 19800));
  QVERIFY(fromUtc.isUtc());
  QCOMPARE(fromUtc.microsSinceEpoch(), kBase);
  QCOMPARE(fromUtc.text(), QStringLiteral("2024-01-15T10:30:00.000Z"));

  const WireTime fromLocal = WireTime::fromDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::LocalTime));
  QVERIFY(!fromLocal.isUtc());
  QCOMPARE(fromLocal.toIso(), QStringLiteral("2024-01-15T10:30:00.000"));
}

void TestWireTime::readers_data() {
  QTest::addColumn<QByteArray>("object");
  QTest::addColumn<QString>("required");  // toIso, or "throws"
  QTest::addColumn<QString>("optional");  // toIso, "none" or "throws"

  const QString t = QStringLiteral("throws");
  QTest::newRow("text") << QByteArray(R"({"at": "2024-01-15T10:30:00Z"})") << "2024-01-15T10:30:00.000Z"
                        << "2024-01-15T10:30:00.000Z";
  QTest::newRow("absent") << QByteArray(R"({})") << t << "none";
  QTest::newRow("null") << QByteArray(R"({"at": null})") << t << "none";
  QTest::newRow("unparsable text") << QByteArray(R"({"at": "soon"})") << t << t;
  QTest::newRow("number") << QByteArray(R"({"at": 1705314600000})") << t << t;
  QTest::newRow("object") << QByteArray(R"({"at": {}})") << t << t;
}

void TestWireTime::readers() {
  QFETCH(QByteArray, object);
  QFETCH(QString, required);
  QFETCH(QString, optional);

  const json value = json::parse(object.toStdString());
  // Runs one read and turns its outcome into text, so that a thrown JsonReadError can be compared
  // like a value. Other exceptions pass through and fail the test.
  const auto describe = [](auto read) -> QString {
    try {
      return read();
    } catch (const JsonReadError&) {
      return QStringLiteral("throws");
    }
  };
  QCOMPARE(describe([&] { return JsonRead::requiredTime(value, "at").toIso(); }), required);
  QCOMPARE(describe([&] {
             const auto time = JsonRead::optionalTime(value, "at");
             return time ? time->toIso() : QStringLiteral("none");
           }),
           optional);
  const WireTime fallback = WireTime::fromMicros(0, true);
  // timeOr uses the fallback just where optionalTime yields nothing. For text such as "soon" it
  // must throw, not hide the bad value behind 1970-01-01T00:00:00.000Z.
  const QString orExpected = optional == "none" ? fallback.toIso() : optional;
  QCOMPARE(describe([&] { return JsonRead::timeOr(value, "at", fallback).toIso(); }), orExpected);
}

// The Q_OBJECT class is defined in a source file, so the moc output has to be included after it to
// supply the meta-object code.
QTEST_GUILESS_MAIN(TestWireTime)
#include "tst_wire_time.moc"
