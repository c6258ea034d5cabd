#include <QTest>
#include <ctime>
#include <functional>

#include "data/dto/cp_session_enums.h"
#include "data/dto/create_protocol_dto.h"
#include "data/dto/protocol_wizard_body.h"
#include "data/models/past_session_model.h"
#include "data/models/patient_calendar_new_model.h"
#include "support/protocol_routes.h"
#include "support/stand_in_backend.h"

// Test tables store their cells by meta type, so these types are declared before the first column
// or fetch that uses them.
Q_DECLARE_METATYPE(CPSessionStatus)
Q_DECLARE_METATYPE(CPSessionType)
Q_DECLARE_METATYPE(std::optional<CPSessionType>)

#include "support/model_cases.h"

using namespace ModelCases;

namespace {

// Complete answers, keys in the order toJson writes them.
const char* const kCalendar =
    R"({"data":{"totalSessions":2,"totalDays":2,"type":"OVRA","setDate":"2025-02-24T08:15:00.000Z","sessions":[)"
    R"({"sessionInstanceId":"si-1","id":"ps-1","scheduledAt":"2025-03-03T09:00:00.000Z","status":"COMPLETED",)"
    R"("tdcsCurrent":2.5,"duration":20,"preEEG":true,"postEEG":true,"metadata":{"room":"A"},"sessionReportId":"rep-1"},)"
    R"({"sessionInstanceId":null,"id":"ps-2","scheduledAt":"2025-03-04T09:00:00.000Z","status":"SCHEDULED",)"
    R"("tdcsCurrent":2.0,"duration":20,"preEEG":false,"postEEG":true,"metadata":null,"sessionReportId":null}]},)"
    R"("statusCode":200,"error":false,"message":"Success"})";

// The plan dates carry a time here but are written back as dates alone, so this answer is not what
// toJson() returns; the round trip has its own expected text.
const char* const kPast =
    R"({"data":[{"_id":"proto-1","total_sessions":2,"totalDays":2,"session_plan":[)"
    R"({"date":"2024-11-04T09:00:00.000Z","status":"COMPLETED","session_instance":{"_id":"si-11","status":"COMPLETED"}},)"
    R"({"date":"2024-11-05T09:00:00.000Z","status":"MISSED","session_instance":null}],)"
    R"("sessionType":"CUSTOM","setDate":"2024-11-01T10:20:00.000Z","createdAt":"2024-11-01T10:20:00.000Z"}],)"
    R"("statusCode":200,"error":false,"message":"Success"})";


// Sets no scheduledAtText, unlike a session that was read from JSON, and that makes toJson() write
// the date alone. status and postEEG keep their defaults, which the wizard test relies on.
PatientCalendarNewSession madeInCode(const QDateTime& at) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::fromDateTime(at);
  s.tdcsCurrent = 2.0;
  s.duration = 20;
  s.preEEG = true;
  return s;
}

// Gives a wall-clock time in 2025 in the process's zone, so it must be called after initTestCase()
// has set that zone, not from a static initialiser.
QDateTime local(int month, int day, int hour, int minute = 0) {
  return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::LocalTime);
}

}  // namespace

// The calendar's rows are split over two tables that run the same check on the same answer, one
// for a session's fields and one for what surrounds them.
class TestProtocolModels : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void calendarSession_data();
  void calendarSession() { checkCase(parserOf<PatientCalendarNewModel>(), kCalendar); }
  void calendarEnvelope_data();
  void calendarEnvelope() { checkCase(parserOf<PatientCalendarNewModel>(), kCalendar); }
  void pastProtocols_data();
  void pastProtocols() { checkCase(parserOf<PastSessionModel>(), kPast); }
  void roundTrip_data();
  void roundTrip();
  void dayNumbering_data();
  void dayNumbering();
  void calendarMadeInCodeIsNumbered();
  void copyingASession();
  void planDateWithoutUsableShapeIsNow_data();
  void planDateWithoutUsableShapeIsNow();
  void pastAnswerText();
  void sessionStatusFromText_data();
  void sessionStatusFromText();
  void sessionTypeFromText_data();
  void sessionTypeFromText();
  void sessionPlanDto_data();
  void sessionPlanDto();
  void protocolDto();
  void wizardBody();
  void treatmentDuration_data();
  void treatmentDuration();
  void demoDataReadsAsModels();
};

// A zone with daylight saving (switching on 30 March 2025, 02:00) and an
// hour ahead of UTC, so UTC and local dates can differ around midnight.
void TestProtocolModels::initTestCase() {
  // CET-1 is an hour ahead of UTC, as POSIX counts west as positive. M3.5.0 means the last Sunday
  // of March, at 02:00 when no time is given, and M10.5.0/3 the last Sunday of October at 03:00.
  // tzset() makes the C library take it up.
  qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  tzset();
}

// The rows change a session of kCalendar, nearly always the first. Missing or null flags, numbers
// and status get a default and a wrong JSON kind throws. A time is required: without scheduledAt
// the session could not be sorted or numbered.
void TestProtocolModels::calendarSession_data() {
  addCaseColumns();
  const QString s = QStringLiteral("/data/sessions/0");
  row("status absent is SCHEDULED", s + "/status", kAbsent, R"("SCHEDULED")");
  row("status null is SCHEDULED", s + "/status", "null", R"("SCHEDULED")");
  row("status as number fails", s + "/status", "3", kThrows);
  row("current absent is 0.0", s + "/tdcsCurrent", kAbsent, "0.0");
  // An integer is accepted where a real number is wanted and comes back as 2.0. The reverse is
  // refused below: 20.0 and 2e1 both equal 20, but the parser holds them as floating-point
  // numbers.
  row("current as integer reads as real", s + "/tdcsCurrent", "2", "2.0");
  row("current as text fails", s + "/tdcsCurrent", R"("2.0")", kThrows);
  row("duration null is 0", s + "/duration", "null", "0");
  row("duration with fraction fails", s + "/duration", "20.0", kThrows);
  row("duration with exponent fails", s + "/duration", "2e1", kThrows);
  row("pre EEG absent is false", s + "/preEEG", kAbsent, "false");
  row("post EEG null is false", s + "/postEEG", "null", "false");
  row("EEG flag as text fails", s + "/preEEG", R"("true")", kThrows);
  row("instance id null stays null", s + "/sessionInstanceId", "null", "null");
  row("instance id as number fails", s + "/sessionInstanceId", "7", kThrows);
  row("id absent is null", s + "/id", kAbsent, "null");
  row("metadata kept as received", s + "/metadata", R"({"room":"B"})", R"({"room":"B"})");
  row("metadata as list fails", s + "/metadata", "[1]", kThrows);
  // The report id takes text or a number and loses the blanks around it, whereas sessionInstanceId
  // is refused as a number in the row further up.
  row("report id trimmed", s + "/sessionReportId", R"(" r1 ")", R"("r1")");
  row("report id number becomes text", s + "/sessionReportId", "12", R"("12")");
  row("report id absent is null", s + "/sessionReportId", kAbsent, "null");
  row("scheduled time absent fails the calendar", s + "/scheduledAt", kAbsent, kThrows);
  row("scheduled time null fails", s + "/scheduledAt", "null", kThrows);
  row("scheduled time not a date fails", s + "/scheduledAt", R"("next Tuesday")", kThrows);
  row("scheduled time as boolean fails", s + "/scheduledAt", "true", kThrows);
  // A number is read through its text form, and not being text it is not kept.
  row("scheduled time as number reads its text", s + "/scheduledAt", "20250302", R"("2025-03-02")");
  // The text is returned as sent, without added milliseconds, because the session keeps the
  // received text beside the parsed time. setDate, in the envelope table, is written from the
  // parsed time and does gain them.
  row("received text kept as sent", s + "/scheduledAt", R"("2025-03-03T09:00:00Z")", R"("2025-03-03T09:00:00Z")");
  // A day in the answer is ignored: the first session in time order is of day 1, so the 7 is
  // overwritten.
  row("received day is recomputed", s + "/day", "7", "1");
  row("bad second session fails the calendar", "/data/sessions/1/duration", R"("20")", kThrows);
}

void TestProtocolModels::calendarEnvelope_data() {
  addCaseColumns();
  row("set date written with milliseconds", "/data/setDate", R"("2025-02-24T08:15:00Z")",
      R"("2025-02-24T08:15:00.000Z")");
  row("set date absent fails", "/data/setDate", kAbsent, kThrows);
  row("set date not a date fails", "/data/setDate", R"("soon")", kThrows);
  row("total sessions absent fails", "/data/totalSessions", kAbsent, kThrows);
  row("total sessions with fraction fails", "/data/totalSessions", "2.0", kThrows);
  row("total days null fails", "/data/totalDays", "null", kThrows);
  row("type absent fails", "/data/type", kAbsent, kThrows);
  row("type as number fails", "/data/type", "1", kThrows);
  // The last argument names another place to read the result from. The totals are the received
  // ones and not a count of the sessions, so totalSessions is still 2 with no sessions left.
  row("empty sessions are valid and keep the totals", "/data/sessions", "[]", "2", "/data/totalSessions");
  row("sessions absent fails", "/data/sessions", kAbsent, kThrows);
  row("sessions as object fails", "/data/sessions", "{}", kThrows);
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data as list fails", "/data", "[]", kThrows);
  row("statusCode absent fails", "/statusCode", kAbsent, kThrows);
  row("error null fails", "/error", "null", kThrows);
  row("message absent fails", "/message", kAbsent, kThrows);
}

// Here ids, counts, type, setDate and createdAt are required, and a single unreadable plan entry
// or instance rejects the whole list. Inside a plan entry the status may be missing and becomes
// empty text, not SCHEDULED as in the calendar.
void TestProtocolModels::pastProtocols_data() {
  addCaseColumns();
  const QString p = QStringLiteral("/data/0");
  row("id absent fails", p + "/_id", kAbsent, kThrows);
  row("id as number fails", p + "/_id", "5", kThrows);
  row("total sessions as text fails", p + "/total_sessions", R"("2")", kThrows);
  row("total days absent fails", p + "/totalDays", kAbsent, kThrows);
  row("plan absent fails", p + "/session_plan", kAbsent, kThrows);
  row("plan empty is valid", p + "/session_plan", "[]", "[]");
  row("type null fails", p + "/sessionType", "null", kThrows);
  row("set date absent fails", p + "/setDate", kAbsent, kThrows);
  row("created at absent fails the whole list", p + "/createdAt", kAbsent, kThrows);
  row("created at not a date fails", p + "/createdAt", R"("2024-11-01 noon")", kThrows);
  row("entry status null is empty", p + "/session_plan/1/status", "null", R"("")");
  row("entry status absent is empty", p + "/session_plan/1/status", kAbsent, R"("")");
  row("entry status as number fails", p + "/session_plan/1/status", "2", kThrows);
  row("entry date written without time", p + "/session_plan/1/date", R"("2024-11-05T09:00:00.000Z")",
      R"("2024-11-05")");
  // 23:30 UTC is already the next day here; the date stays the one received.
  row("entry date keeps its UTC date", p + "/session_plan/1/date", R"("2024-11-05T23:30:00Z")", R"("2024-11-05")");
  // The date part before the T is padded, 2025-3-4 to 2025-03-04, and then parsed. Padding
  // 2025-123-4 gives no valid date, and 99:00 is no valid time, so the two rows below throw
  // instead of falling back to the current time.
  row("entry date unpadded is padded", p + "/session_plan/1/date", R"("2025-3-4T09:00:00")", R"("2025-03-04")");
  row("entry date padded still bad fails", p + "/session_plan/1/date", R"("2025-123-4T09:00:00")", kThrows);
  row("entry date unpadded bad time fails", p + "/session_plan/1/date", R"("2025-3-4T99:00")", kThrows);
  row("instance read", p + "/session_plan/0/session_instance/_id", R"("si-99")", R"("si-99")");
  row("instance absent is null", p + "/session_plan/0/session_instance", kAbsent, "null");
  row("instance as text fails", p + "/session_plan/0/session_instance", R"("si-11")", kThrows);
  // The tasks are read together with the instance, so a bad task deep inside one plan entry still
  // rejects the whole list.
  row("bad instance task fails the whole list", p + "/session_plan/0/session_instance/tasks",
      R"([{"sessionTaskId":{},"status":"x","title":"t","startedAt":"2024-11-04T09:00:00Z","endedAt":"2024-11-04T09:10:00Z"}])",
      kThrows);
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data as object fails", "/data", "{}", kThrows);
  row("statusCode as text fails", "/statusCode", R"("200")", kThrows);
}

// In the calendar row 15:00+01:00 is 14:00 UTC, later than 09:30 UTC, so the session received
// first is written second. Both fall on 4 March local time and share day 1 with numbers 1 and 2.
// Fields that were not sent appear with their defaults, and the report id loses its blanks.
void TestProtocolModels::roundTrip_data() {
  QTest::addColumn<bool>("isCalendar");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("written");
  // Sorted, numbered, received time texts kept, day and number appended.
  QTest::newRow("calendar")
      << true
      << QByteArray(
             R"({"message":"ok","statusCode":200,"error":false,"data":{"sessions":[)"
             R"({"id":"ps-2","scheduledAt":"2025-03-04T15:00:00+01:00","status":"MISSED","metadata":{"k":[1,2]}},)"
             R"({"scheduledAt":"2025-03-04T09:30:00.000Z","sessionReportId":" r9 ","tdcsCurrent":1.25}],)"
             R"("setDate":"2025-02-24T08:15:00Z","type":"ENTIRE","totalDays":1,"totalSessions":2}})")
      << QByteArray(
             R"({"data":{"totalSessions":2,"totalDays":1,"type":"ENTIRE","setDate":"2025-02-24T08:15:00.000Z","sessions":[)"
             R"({"sessionInstanceId":null,"id":null,"scheduledAt":"2025-03-04T09:30:00.000Z","status":"SCHEDULED",)"
             R"("tdcsCurrent":1.25,"duration":0,"preEEG":false,"postEEG":false,"metadata":null,"sessionReportId":"r9",)"
             R"("day":1,"number":1},)"
             R"({"sessionInstanceId":null,"id":"ps-2","scheduledAt":"2025-03-04T15:00:00+01:00","status":"MISSED",)"
             R"("tdcsCurrent":0.0,"duration":0,"preEEG":false,"postEEG":false,"metadata":{"k":[1,2]},"sessionReportId":null,)"
             R"("day":1,"number":2}]},)"
             R"("statusCode":200,"error":false,"message":"ok"})");
  // The half second .5 is written as .500, a setDate without a zone stays without one, and the
  // missing session_instance is written as null.
  QTest::newRow("past protocols")
      << false
      << QByteArray(R"({"statusCode":200,"error":false,"message":"ok","data":[{"createdAt":"2024-11-01T10:20:00.5Z",)"
                    R"("setDate":"2024-11-01T10:20:00","sessionType":"CUSTOM","session_plan":[{"status":"MISSED",)"
                    R"("date":"2024-11-06T09:00:00.000Z"}],"totalDays":1,"total_sessions":1,"_id":"proto-1"}]})")
      << QByteArray(R"({"data":[{"_id":"proto-1","total_sessions":1,"totalDays":1,"session_plan":[)"
                    R"({"date":"2024-11-06","status":"MISSED","session_instance":null}],"sessionType":"CUSTOM",)"
                    R"("setDate":"2024-11-01T10:20:00.000","createdAt":"2024-11-01T10:20:00.500Z"}],)"
                    R"("statusCode":200,"error":false,"message":"ok"})");
}

void TestProtocolModels::roundTrip() {
  QFETCH(bool, isCalendar);
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, written);
  const json decoded = json::parse(input.constBegin(), input.constEnd());
  const QByteArray out =
      QByteArray::fromStdString(isCalendar ? PatientCalendarNewModel::fromJson(decoded).toJson().dump()
                                           : PastSessionModel::fromJson(decoded).toJson().dump());
  QCOMPARE(out, written);
}

void TestProtocolModels::dayNumbering_data() {
  QTest::addColumn<QStringList>("received");  // scheduledAt texts in received order
  QTest::addColumn<QStringList>("sorted");    // scheduledAt texts after making the calendar
  QTest::addColumn<QList<int>>("days");
  QTest::newRow("out of order is sorted")
      << QStringList{"2025-03-03T09:00:00Z", "2025-03-01T09:00:00Z", "2025-03-02T09:00:00Z"}
      << QStringList{"2025-03-01T09:00:00Z", "2025-03-02T09:00:00Z", "2025-03-03T09:00:00Z"} << QList<int>{1, 2, 3};
  // Both sessions of 4 March get day 1 and the one on the 5th gets day 2. The received order also
  // shows that sessions of one date are sorted by time.
  QTest::newRow("two on one date share a day")
      << QStringList{"2025-03-04T15:00:00Z", "2025-03-04T09:00:00Z", "2025-03-05T09:00:00Z"}
      << QStringList{"2025-03-04T09:00:00Z", "2025-03-04T15:00:00Z", "2025-03-05T09:00:00Z"} << QList<int>{1, 1, 2};
  // Days are ranks among the dates that have a session: 5 March is day 3 here, not day 5, as the
  // empty 3rd and 4th are passed over.
  QTest::newRow("days count only dates with sessions")
      << QStringList{"2025-03-01T09:00:00Z", "2025-03-02T09:00:00Z", "2025-03-05T09:00:00Z"}
      << QStringList{"2025-03-01T09:00:00Z", "2025-03-02T09:00:00Z", "2025-03-05T09:00:00Z"} << QList<int>{1, 2, 3};
  // The local 00:10 on 2 March comes first (23:10 UTC on 1 March); 23:30 UTC on
  // 1 March is 00:30 on 2 March here: both are of the clinic's 2 March.
  QTest::newRow("times count by the clinic's day")
      << QStringList{"2025-03-01T23:30:00Z", "2025-03-02T00:10:00"}
      << QStringList{"2025-03-02T00:10:00", "2025-03-01T23:30:00Z"} << QList<int>{1, 1};
  QTest::newRow("no sessions") << QStringList{} << QStringList{} << QList<int>{};
}

void TestProtocolModels::dayNumbering() {
  QFETCH(QStringList, received);
  QFETCH(QStringList, sorted);
  QFETCH(QList<int>, days);
  json sessions = json::array();
  for (const QString& at : received) sessions.push_back({{"scheduledAt", at.toStdString()}});
  // The totals of 9 match none of the session lists, so the last check shows they are kept as
  // received and not recomputed.
  const auto data = PatientCalendarNewData::fromJson({{"totalSessions", 9},
                                                      {"totalDays", 9},
                                                      {"type", "OVRA"},
                                                      {"setDate", "2025-02-01T00:00:00Z"},
                                                      {"sessions", sessions}});
  QStringList gotSorted;
  QList<int> gotDays;
  QList<int> gotNumbers;
  QList<int> numbers;
  for (const auto& session : data.sessions) {
    gotSorted << session.scheduledAtText.value_or(QString());
    gotDays << session.day;
    gotNumbers << session.number;
    // The right side is worked out before the append, so the list grows as 1, 2, 3, which is the
    // numbering expected: no gaps and no restart on a new day.
    numbers << static_cast<int>(numbers.size()) + 1;
  }
  QCOMPARE(gotSorted, sorted);
  QCOMPARE(gotDays, days);
  QCOMPARE(gotNumbers, numbers);
  QCOMPARE(data.totalSessions, qint64(9));
}

void TestProtocolModels::calendarMadeInCodeIsNumbered() {
  // The constructor sorts and numbers just as reading does. 5 March 23:59 and 6 March 10:00 lie
  // about ten hours apart but on two dates, so they are days 1 and 2.
  const PatientCalendarNewData data(2, 2, QStringLiteral("CUSTOM"), WireTime::fromDateTime(local(3, 1, 8)),
                                    {madeInCode(local(3, 6, 10)), madeInCode(local(3, 5, 23, 59))});
  QCOMPARE(data.sessions[0].scheduledAt, WireTime::fromDateTime(local(3, 5, 23, 59)));
  QCOMPARE(data.sessions[0].day, 1);
  QCOMPARE(data.sessions[1].day, 2);
  QCOMPARE(data.sessions[1].number, 2);
}

void TestProtocolModels::copyingASession() {
  // Made in code: sent as its date alone, so the copy moves to local midnight.
  PatientCalendarNewSession made = madeInCode(local(3, 4, 9, 30));
  // Set so that the copy can be seen to drop them: day and number belong to a session's place in a
  // calendar, and fromJson() on a lone session leaves both at 0.
  made.day = 2;
  made.number = 3;
  QCOMPARE(QString::fromStdString(made.toJson()["scheduledAt"].get<std::string>()), QStringLiteral("2025-03-04"));
  const auto copy = PatientCalendarNewSession::fromJson(made.toJson());
  QCOMPARE(copy.scheduledAt, WireTime::fromDateTime(local(3, 4, 0)));
  QCOMPARE(copy.scheduledAtText, std::optional<QString>(QStringLiteral("2025-03-04")));
  QCOMPARE(copy.day, 0);
  QCOMPARE(copy.number, 0);
  QCOMPARE(copy.tdcsCurrent, 2.0);
  QCOMPARE(copy.duration, qint64(20));
  QVERIFY(copy.preEEG);

  // Received: the copy keeps the exact instant and text, ids and report.
  const auto received = PatientCalendarNewSession::fromJson({{"sessionInstanceId", "si-1"},
                                                             {"id", "ps-1"},
                                                             {"scheduledAt", "2025-03-04T09:30:00.000Z"},
                                                             {"status", "COMPLETED"},
                                                             {"metadata", {{"room", "A"}}},
                                                             {"sessionReportId", "rep-1"}});
  const auto kept = PatientCalendarNewSession::fromJson(received.toJson());
  QCOMPARE(kept.scheduledAt, received.scheduledAt);
  QCOMPARE(kept.toJson().dump(), received.toJson().dump());
}

// These shapes give the time of reading instead of throwing. Padding needs one T and three date
// parts, so 2025-3-4 without a time, a second T and the two-part 2025-3 all miss it. A text that
// has the shape but a bad value throws, as the table of past protocols shows.
void TestProtocolModels::planDateWithoutUsableShapeIsNow_data() {
  QTest::addColumn<QString>("date");
  QTest::newRow("absent") << kAbsent;
  QTest::newRow("null") << "null";
  QTest::newRow("unpadded date without time") << R"("2025-3-4")";
  QTest::newRow("two T's") << R"("2025-3-4T09:00T10")";
  QTest::newRow("two date parts") << R"("2025-3T09:00:00")";
  QTest::newRow("a number") << "5";
}

void TestProtocolModels::planDateWithoutUsableShapeIsNow() {
  QFETCH(QString, date);
  json entry = {{"status", "SCHEDULED"}};
  if (date != kAbsent) entry["date"] = json::parse(date.toStdString());
  // Clock samples in milliseconds are brought to microseconds. The sample taken afterwards may
  // have lost up to 999 microseconds to truncation, so they are added to the upper bound; without
  // them a reading in that same millisecond could fail.
  const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
  const auto plan = AllSessionPlan::fromJson(entry);
  const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000;
  QVERIFY(plan.date.microsSinceEpoch() >= before);
  QVERIFY(plan.date.microsSinceEpoch() <= after + 999);
  QVERIFY(!plan.date.isUtc());
}

void TestProtocolModels::pastAnswerText() {
  const auto model = pastSessionModelFromJson(kPast);
  QCOMPARE(model.data.size(), 1);
  QCOMPARE(model.data[0].sessionPlan[0].sessionInstance->id, QStringLiteral("si-11"));
  QVERIFY(!model.data[0].sessionPlan[1].sessionInstance.has_value());
  QVERIFY_THROWS_EXCEPTION(JsonReadError, pastSessionModelFromJson("[]"));
  QVERIFY_THROWS_EXCEPTION(JsonReadError, pastSessionModelFromJson("not json"));
}

// Unknown text does not throw: case is ignored, dashes become underscores, and what then matches
// no name gives SCHEDULED. INPROGRESS has no underscore in its name, so "in progress" and
// IN_PROGRESS do not match it and also end as SCHEDULED.
void TestProtocolModels::sessionStatusFromText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<CPSessionStatus>("expected");
  QTest::newRow("empty") << "" << CPSessionStatus::SCHEDULED;
  QTest::newRow("lower case") << "missed" << CPSessionStatus::MISSED;
  QTest::newRow("completed") << "completed" << CPSessionStatus::COMPLETED;
  QTest::newRow("dashes read as underscores") << "partially-completed" << CPSessionStatus::PARTIALLY_COMPLETED;
  QTest::newRow("mixed case") << "Partially_Completed" << CPSessionStatus::PARTIALLY_COMPLETED;
  QTest::newRow("in progress, one word") << "inprogress" << CPSessionStatus::INPROGRESS;
  QTest::newRow("in progress with blank is unknown") << "in progress" << CPSessionStatus::SCHEDULED;
  QTest::newRow("in progress with underscore is unknown") << "IN_PROGRESS" << CPSessionStatus::SCHEDULED;
  QTest::newRow("unknown") << "cancelled" << CPSessionStatus::SCHEDULED;
  QTest::newRow("surrounding blanks are not trimmed") << " MISSED" << CPSessionStatus::SCHEDULED;
}

void TestProtocolModels::sessionStatusFromText() {
  QFETCH(QString, text);
  QTEST(cpSessionStatusFromJson(text), "expected");
}

// Stricter than the status: case is ignored, but empty or unknown text and text with a trailing
// blank throw, as there is no default type to fall back on.
void TestProtocolModels::sessionTypeFromText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::optional<CPSessionType>>("expected");  // none: throws
  QTest::newRow("lower case") << "entire" << std::optional(CPSessionType::ENTIRE);
  QTest::newRow("capitalised") << "Custom" << std::optional(CPSessionType::CUSTOM);
  QTest::newRow("exact") << "NORMAL" << std::optional(CPSessionType::NORMAL);
  QTest::newRow("ovra") << "ovra" << std::optional(CPSessionType::OVRA);
  QTest::newRow("empty throws") << "" << std::optional<CPSessionType>();
  QTest::newRow("trailing blank throws") << "custom " << std::optional<CPSessionType>();
  QTest::newRow("unknown throws") << "PARTIAL" << std::optional<CPSessionType>();
}

void TestProtocolModels::sessionTypeFromText() {
  QFETCH(QString, text);
  QFETCH(std::optional<CPSessionType>, expected);
  if (expected) {
    QCOMPARE(cpSessionTypeFromJson(text), *expected);
  } else {
    QVERIFY_THROWS_EXCEPTION(JsonReadError, cpSessionTypeFromJson(text));
  }
}

void TestProtocolModels::sessionPlanDto_data() {
  QTest::addColumn<bool>("useDateText");
  QTest::addColumn<QDateTime>("date");
  QTest::addColumn<QString>("id");
  QTest::addColumn<CPSessionStatus>("status");
  QTest::addColumn<QByteArray>("written");
  // The date column is 1 January and the text says 4 March, so the expected output can come from
  // the text alone.
  QTest::newRow("received date text wins over the date")
      << true << local(1, 1, 0) << "ps-1" << CPSessionStatus::COMPLETED
      << QByteArray(R"({"isAssessment":false,"date":"2025-03-04T09:30:00.000Z","status":"COMPLETED","current":2.0,)"
                    R"("preEEG":true,"postEEG":false,"protocol_duration":20,"id":"ps-1","sessionInstanceId":"si-1"})");
  QTest::newRow("local date without zone")
      << false << local(3, 4, 9, 30) << "ps-1" << CPSessionStatus::PARTIALLY_COMPLETED
      << QByteArray(
             R"({"isAssessment":false,"date":"2025-03-04T09:30:00.000","status":"PARTIALLY_COMPLETED",)"
             R"("current":2.0,"preEEG":true,"postEEG":false,"protocol_duration":20,"id":"ps-1","sessionInstanceId":"si-1"})");
  QTest::newRow("UTC date with designator")
      << false << QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0, 5), Qt::UTC) << "ps-1" << CPSessionStatus::MISSED
      << QByteArray(R"({"isAssessment":false,"date":"2025-03-04T09:30:00.005Z","status":"MISSED","current":2.0,)"
                    R"("preEEG":true,"postEEG":false,"protocol_duration":20,"id":"ps-1","sessionInstanceId":"si-1"})");
  // Empty text in either id is sent as null, not as an empty string.
  QTest::newRow("new session sends null ids")
      << false << local(3, 4, 9, 30) << "" << CPSessionStatus::SCHEDULED
      << QByteArray(R"({"isAssessment":false,"date":"2025-03-04T09:30:00.000","status":"SCHEDULED","current":2.0,)"
                    R"("preEEG":true,"postEEG":false,"protocol_duration":20,"id":null,"sessionInstanceId":null})");
}

void TestProtocolModels::sessionPlanDto() {
  QFETCH(bool, useDateText);
  QFETCH(QDateTime, date);
  QFETCH(QString, id);
  QFETCH(CPSessionStatus, status);
  CreateSessionPlanDTO dto;
  dto.date = WireTime::fromDateTime(date);
  if (useDateText) dto.dateText = QStringLiteral("2025-03-04T09:30:00.000Z");
  dto.status = status;
  dto.current = 2.0;
  dto.preEEG = true;
  dto.protocolDuration = 20;
  dto.id = id;
  dto.sessionInstanceId = id.isEmpty() ? QString() : QStringLiteral("si-1");
  QTEST(QByteArray::fromStdString(dto.toJson().dump()), "written");
}

void TestProtocolModels::protocolDto() {
  CreateSessionPlanDTO first;
  first.isAssessment = true;
  first.date = WireTime::fromDateTime(QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::UTC));
  // This text has no milliseconds and is sent unchanged, while toString() below prints the date
  // field, with .000. The two outputs thus show which source each one uses.
  first.dateText = QStringLiteral("2025-03-03T09:00:00Z");
  first.status = CPSessionStatus::COMPLETED;
  first.current = 2.0;
  first.preEEG = true;
  first.postEEG = true;
  first.protocolDuration = 20;
  first.id = QStringLiteral("ps-1");
  first.sessionInstanceId = QStringLiteral("si-1");
  CreateSessionPlanDTO second;
  second.date = WireTime::fromDateTime(local(3, 4, 14, 5));
  second.current = 1.5;
  second.protocolDuration = 15;

  CreateProtocolDTO dto;
  dto.userId = QStringLiteral("p1");
  dto.skipAssessmentDay5 = true;
  dto.totalDays = 2;
  dto.totalSession = 2;
  dto.sessionType = CPSessionType::OVRA;
  dto.treatmentDuration = 2;
  dto.sessionPlan = {first, second};

  QCOMPARE(
      QByteArray::fromStdString(dto.toJson().dump()),
      QByteArray(R"({"userId":"p1","skip_assessment_day_0":false,"skip_assessment_day_5":true,)"
                 R"("skip_assessment_day_10":false,"total_days":2,"total_session":2,"sessionType":"OVRA",)"
                 R"("treatment_duration":2,"session_plan":[)"
                 R"({"isAssessment":true,"date":"2025-03-03T09:00:00Z","status":"COMPLETED","current":2.0,)"
                 R"("preEEG":true,"postEEG":true,"protocol_duration":20,"id":"ps-1","sessionInstanceId":"si-1"},)"
                 R"({"isAssessment":false,"date":"2025-03-04T14:05:00.000","status":"SCHEDULED","current":1.5,)"
                 R"("preEEG":false,"postEEG":false,"protocol_duration":15,"id":null,"sessionInstanceId":null}]})"));
  // The printed form differs from the JSON in more than layout: enum values carry their type name,
  // dates have a blank in place of the T, and the ids are left out.
  QCOMPARE(dto.toString(),
           QStringLiteral("CreateProtocolDTO(userId: p1, skipAssessmentDay0: false, skipAssessmentDay5: true, "
                          "skipAssessmentDay10: false, totalDays: 2, totalSession: 2, sessionType: CPSessionType.OVRA, "
                          "treatmentDuration: 2, sessionPlan: ["
                          "CreateSessionPlanDTO( isAssessment: true, date: 2025-03-03 09:00:00.000Z, "
                          "status: CPSessionStatus.COMPLETED, current: 2.0, preEEG: true, postEEG: true, "
                          "protocolDuration: 20), "
                          "CreateSessionPlanDTO( isAssessment: false, date: 2025-03-04 14:05:00.000, "
                          "status: CPSessionStatus.SCHEDULED, current: 1.5, preEEG: false, postEEG: false, "
                          "protocolDuration: 15)])"));
}

// treatment_duration is counted from the plan: 1 to 12 March with both ends makes 12. The body's
// own protocol_duration is a text, "12 day", whereas inside an entry the same key holds the
// session's duration as a number, 20. The empty entry in the middle stays in the list as null, so
// positions are kept.
void TestProtocolModels::wizardBody() {
  PatientCalendarNewSession last = madeInCode(local(3, 12, 9));
  last.day = 12;
  last.number = 3;
  last.status = QStringLiteral("SCHEDULED");
  PatientCalendarNewSession first = madeInCode(local(3, 1, 9));
  first.day = 1;
  first.number = 1;
  first.postEEG = true;
  // Differs from the body's current of 2.0, so the output shows that an entry sends its own value.
  first.tdcsCurrent = 1.75;

  ProtocolWizardBody body;
  body.userId = QStringLiteral("p2");
  body.skipAssessmentDay10 = true;
  body.totalDays = 12;
  body.totalSession = 3;
  body.current = 2.0;
  body.sessionType = EnumSessionType::CUSTOM;
  body.sessionPlan = {first, std::nullopt, last};

  QCOMPARE(QByteArray::fromStdString(body.toJson().dump()),
           QByteArray(R"({"userId":"p2","skip_assessment_day_0":false,"skip_assessment_day_5":false,)"
                      R"("skip_assessment_day_10":true,"total_days":12,"total_session":3,"current":2.0,)"
                      R"("treatment_duration":12,"protocol_duration":"12 day","sessionType":"CUSTOM","session_plan":[)"
                      R"({"date":"2025-03-01","session":1,"session_day":1,"status":"SCHEDULED","current":1.75,)"
                      R"("preEEG":true,"postEEG":true,"protocol_duration":20},null,)"
                      R"({"date":"2025-03-12","session":3,"session_day":12,"status":"SCHEDULED","current":2.0,)"
                      R"("preEEG":true,"postEEG":false,"protocol_duration":20}]})"));

  // There is no span to send for a plan without entries: the wizard reports its failure instead.
  body.sessionPlan.clear();
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, body.toJson());
}

// Both end dates count: 1 to 10 March is 10 days, and a single date is 1. Noon on 29 March to noon
// on 31 March is 47 hours in this zone, just one whole day of elapsed time, so the count has to go
// by dates to give 3.
void TestProtocolModels::treatmentDuration_data() {
  QTest::addColumn<QDateTime>("first");  // invalid: an empty entry
  QTest::addColumn<QDateTime>("last");
  QTest::addColumn<qint64>("expected");
  QTest::newRow("same time of day") << local(3, 1, 9) << local(3, 10, 9) << qint64(10);
  // Whole calendar days: an earlier time on the last day does not drop a day.
  QTest::newRow("earlier time on the last day") << local(3, 1, 9) << local(3, 10, 8, 59) << qint64(10);
  // The night of 29 to 30 March is an hour short here.
  QTest::newRow("across the daylight-saving change") << local(3, 29, 12) << local(3, 31, 12) << qint64(3);
  QTest::newRow("one entry") << local(3, 1, 9) << local(3, 1, 9) << qint64(1);
  // An empty entry at either end leaves no span to measure, and the result is 0 rather than an
  // exception.
  QTest::newRow("first entry empty") << QDateTime() << local(3, 10, 9) << qint64(0);
  QTest::newRow("last entry empty") << local(3, 1, 9) << QDateTime() << qint64(0);
}

void TestProtocolModels::treatmentDuration() {
  QFETCH(QDateTime, first);
  QFETCH(QDateTime, last);
  const auto entry = [](const QDateTime& at) {
    return at.isValid() ? std::optional(madeInCode(at)) : std::optional<PatientCalendarNewSession>();
  };
  // The middle entry, 5 March, lies outside the span in some rows, such as 29 to 31 March, so the
  // expected numbers hold if the first and last entries alone decide.
  const QList<std::optional<PatientCalendarNewSession>> plan{entry(first), madeInCode(local(3, 5, 9)), entry(last)};
  QTEST(ProtocolWizardBody::treatmentDuration(plan), "expected");
}

// The stand-in backend's protocols must read as the console reads real ones.
void TestProtocolModels::demoDataReadsAsModels() {
  const ProtocolDemoData demo = ProtocolDemoData::standard();
  json calendar = demo.current.value(QStringLiteral("p1"));
  calendar.erase("_id");
  const auto model = PatientCalendarNewModel::fromJson(json::parse(StandInBackend::envelope(calendar).toStdString()));
  QStringList statuses;
  for (const auto& session : model.data.sessions) statuses << session.status;
  // The demo calendar must have a session in each status listed by enumValues, so a status added
  // there needs a demo session too.
  for (const CPSessionStatus status : enumValues<CPSessionStatus>()) QVERIFY(statuses.contains(toWire(status)));
  QCOMPARE(cpSessionTypeFromJson(model.data.type), CPSessionType::OVRA);

  for (const QString& patient : demo.past.keys()) {
    const auto past =
        PastSessionModel::fromJson(json::parse(StandInBackend::envelope(demo.past[patient]).toStdString()));
    // On failure QVERIFY leaves the slot, so index 0 of the protocols is not used on an empty
    // list.
    QVERIFY(!past.data.isEmpty());
    QVERIFY(past.data[0].sessionPlan[0].sessionInstance.has_value());
    QVERIFY(!past.data[0].sessionPlan[0].sessionInstance->tasks.isEmpty());
  }
}

// Runs on a QCoreApplication, as no widget is used. The .moc include below it is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestProtocolModels)
#include "tst_protocol_models.moc"
