// The whole-protocol bodies of schedule changes and the small rules the schedule screens share.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>

#include "data/dto/create_protocol_dto.h"
#include "state/patients/schedule_change.h"

using nlohmann::json;

namespace {
// The plan the tests start from: three sessions on two dates, one on 5 May and two on 6 May, so a
// count of sessions and a count of days can never be confused. The type is given in lower case
// because a body must send it as OVRA.
PatientCalendarNewData _protocol(const QString& type = QStringLiteral("ovra")) {
  json sessions = json::array();
  const auto add = [&](const char* id, const char* at, const char* status, int minutes) {
    sessions.push_back({{"sessionInstanceId", nullptr}, {"id", id},         {"scheduledAt", at},
                        {"status", status},             {"tdcsCurrent", 2.0}, {"duration", minutes},
                        {"preEEG", true},               {"postEEG", false}, {"metadata", nullptr},
                        {"sessionReportId", nullptr}});
  };
  // The only session of 25 minutes. An expected treatment_duration of 25 therefore cannot come
  // from the 20 of the other two or from the 30 of an edited one.
  add("ps-1", "2024-05-05T09:00:00Z", "completed", 25);
  add("ps-2", "2024-05-06T09:00:00Z", "PAUSED", 20);
  add("ps-3", "2024-05-06T14:00:00.000Z", "SCHEDULED", 20);
  return PatientCalendarNewData::fromJson(
      {{"totalSessions", 3}, {"totalDays", 2}, {"type", type.toStdString()}, {"setDate", "2024-05-01T00:00:00Z"},
       {"sessions", sessions}});
}
}  // namespace

// Each test turns the fixture plan, or a changed copy of it, into a request body and reads the
// totals and entries back. No server or controller takes part: ScheduleChange is called through
// its static functions, and the tests share nothing but the time zone set at the start.
class TestScheduleChange : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A rule for central European time written out in full, so the result depends neither on the
    // machine's zone nor on its zone files. tzset makes the C library take up the new value before
    // a time is converted.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }

  // Known statuses go by their name; anything the console cannot name goes back as it came.
  void statusOfAPlanEntry_data() {
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("sent");
    QTest::newRow("lower case") << "completed" << "COMPLETED";
    QTest::newRow("hyphenated") << "partially-completed" << "PARTIALLY_COMPLETED";
    // An empty status is the one value that is filled in instead of being sent back as it came.
    QTest::newRow("empty") << "" << "SCHEDULED";
    QTest::newRow("unknown") << "PAUSED" << "PAUSED";
    // Hyphens are not simply turned into underscores: partially-completed is a known spelling,
    // in-progress is not, so it must leave exactly as it arrived.
    QTest::newRow("unknown spelling of a known one") << "in-progress" << "in-progress";
  }
  void statusOfAPlanEntry() {
    QFETCH(QString, received);
    QFETCH(QString, sent);
    PatientCalendarNewSession session;
    // The session holds nothing but a status, so an entry must also be buildable from one without
    // a time or an id.
    session.status = received;
    const ordered_json entry = ScheduleChange::planEntryFromSession(session).toJson();
    QCOMPARE(QString::fromStdString(entry["status"].get<std::string>()), sent);
  }

  void detailsSaveSendsTheWholeProtocol() {
    const PatientCalendarNewData current = _protocol();
    // A copy that keeps the id ps-3. Only this session is handed over as edited; the other two
    // entries of the body have to come from the current protocol.
    PatientCalendarNewSession edited = current.sessions[2];
    edited.tdcsCurrent = 1.0;
    edited.duration = 30;
    edited.preEEG = edited.postEEG = false;
    // Writing the body out and parsing it again gives plain json, where the order of keys plays no
    // part in a comparison.
    const json body = json::parse(ScheduleChange::sessionDetailsBody(current, QStringLiteral("r1"), {edited}).toJson().dump());
    QCOMPARE(body["userId"], json("r1"));
    QCOMPARE(body["total_days"], json(2));
    QCOMPARE(body["total_session"], json(3));
    QCOMPARE(body["sessionType"], json("OVRA"));
    QCOMPARE(body["treatment_duration"], json(25));
    QCOMPARE(body["skip_assessment_day_0"], json(false));
    const json plan = body["session_plan"];
    QCOMPARE(plan.size(), std::size_t(3));
    // The time goes back in the text it arrived in, without added milliseconds.
    QCOMPARE(plan[0]["date"], json("2024-05-05T09:00:00Z"));
    QCOMPARE(plan[0]["status"], json("COMPLETED"));
    QCOMPARE(plan[0]["postEEG"], json(false));
    QCOMPARE(plan[1]["status"], json("PAUSED"));
    QCOMPARE(plan[1]["isAssessment"], json(false));
    QCOMPARE(plan[2]["current"], json(1.0));
    QCOMPARE(plan[2]["protocol_duration"], json(30));
    QCOMPARE(plan[2]["preEEG"], json(false));
    QCOMPARE(plan[2]["id"], json("ps-3"));
    QCOMPARE(plan[2]["sessionInstanceId"], json(nullptr));
  }

  void anUnknownProtocolTypeBuildsNoBody() {
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
                             ScheduleChange::sessionDetailsBody(_protocol(QStringLiteral("TRIAL")), "r1", {}));
  }

  void addingOneSession_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("days");
    // The day total counts dates: a day that already holds a session adds none.
    QTest::newRow("day with sessions: after the latest") << QDate(2024, 5, 6) << "2024-05-06T14:00:01.000Z" << 2;
    // No session on 7 May has to be followed, so no time is sent, and the total rises from 2 to 3.
    // On 6 May the latest session is at 14:00:00, so the new one is put one second later.
    QTest::newRow("free day: the bare date") << QDate(2024, 5, 7) << "2024-05-07" << 3;
  }
  void addingOneSession() {
    QFETCH(QDate, day);
    QFETCH(QString, date);
    QFETCH(int, days);
    const json body = json::parse(
        ScheduleChange::addOneSessionBody(_protocol(), "r1", 1.5, 15, true, day).toJson().dump());
    QCOMPARE(body["total_days"], json(days));
    QCOMPARE(body["total_session"], json(4));
    // Adding one session sends the new session's 15 minutes here, while addSessionsBody keeps the
    // 25.
    QCOMPARE(body["treatment_duration"], json(15));
    const json added = body["session_plan"][3];
    QCOMPARE(QString::fromStdString(added["date"].get<std::string>()), date);
    QCOMPARE(added["status"], json("SCHEDULED"));
    QCOMPARE(added["preEEG"], json(true));
    QCOMPARE(added["postEEG"], json(true));
    // A new session has no id to send; a stored one carries its own, as ps-3 does in the details
    // test.
    QCOMPARE(added["id"], json(nullptr));
  }

  void addingCountsDates() {
    CreateSessionPlanDTO entry;
    entry.dateText = QStringLiteral("2024-05-09");
    // An entry holds its date twice, as text and as a parsed time. Whoever changes one must change
    // the other, as the rescheduling test does too.
    entry.date = WireTime::parse(*entry.dateText);
    CreateSessionPlanDTO besideOne = entry;
    besideOne.dateText = QStringLiteral("2024-05-06T14:00:01.000Z");
    besideOne.date = WireTime::parse(*besideOne.dateText);
    // 5, 6 and 9 May: two new sessions on a new date, one beside a stored one.
    const auto several = ScheduleChange::addSessionsBody(_protocol(), "r1", {entry, entry, besideOne});
    QCOMPARE(several.totalDays, 3);
    // The same entry given twice counts as two sessions: 3 stored and 3 new make 6, though 9 May
    // adds only one day.
    QCOMPARE(several.totalSession, 6);
    QCOMPARE(several.treatmentDuration, 25);
    QCOMPARE(several.sessionPlan.size(), 6);
  }

  // A move counts the days of the plan it sends; the number of sessions stays.
  void reschedulingCountsTheMovedPlansDays_data() {
    QTest::addColumn<int>("moved");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("days");
    // With ps-1 moved from 5 to 6 May all three sessions share one date. In the next row ps-3
    // leaves 6 May, where ps-2 stays, so 5, 6 and 8 May make three.
    QTest::newRow("onto a day that holds a session: two days merge") << 0 << "2024-05-06T08:00:00Z" << 1;
    QTest::newRow("out of a shared day to a free one") << 2 << "2024-05-08T09:00:00Z" << 3;
    QTest::newRow("one free day for another") << 0 << "2024-05-04T09:00:00Z" << 2;
  }
  void reschedulingCountsTheMovedPlansDays() {
    QFETCH(int, moved);
    QFETCH(QString, to);
    QFETCH(int, days);
    const PatientCalendarNewData current = _protocol();
    QList<CreateSessionPlanDTO> plan;
    for (const PatientCalendarNewSession& session : current.sessions)
      plan << ScheduleChange::planEntryFromSession(session);
    plan[moved].dateText = to;
    plan[moved].date = WireTime::parse(to);
    const json body = json::parse(ScheduleChange::rescheduleBody(current, "r1", plan, 20).toJson().dump());
    QCOMPARE(body["total_days"], json(days));
    QCOMPARE(body["total_session"], json(3));
    QCOMPARE(body["session_plan"].size(), std::size_t(3));
  }

  void currentTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // A whole number loses its decimals, while 1.5 and 0.5 keep the one they need.
    QTest::newRow("2.0") << 2.0 << "2mA";
    QTest::newRow("1.5") << 1.5 << "1.5mA";
    QTest::newRow("0.5") << 0.5 << "0.5mA";
    QTest::newRow("0") << 0.0 << "0mA";
  }
  void currentTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ScheduleChange::currentText(value), text);
  }
};

QTEST_GUILESS_MAIN(TestScheduleChange)
#include "tst_schedule_change.moc"
