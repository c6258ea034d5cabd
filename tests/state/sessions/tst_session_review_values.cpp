// What the review pages show, from the records alone.
#include <QTest>

#include "core/constants/theme.h"
#include "core/utils/session_day.h"
#include "state/sessions/session_review_values.h"

using nlohmann::json;
// Checks the texts, colours and numbers that the review pages show, by passing literal values to
// free functions and comparing the results. Small builders make the plans, protocols and session
// instances that the numbering tests look through. The time zone is fixed for the whole process
// before the first test, so expected clock times and days are written for that zone. Missing or
// unreadable input is tested beside the good cases, and mostly ends in a dash or in no value. The
// declaration here lets an optional string be a test table column.
Q_DECLARE_METATYPE(std::optional<QString>)
namespace V = SessionReviewValues;

namespace {
// One entry of a protocol's plan. A null instanceId leaves session_instance as JSON null, which is
// how an entry without a session record is made.
json plan(const char* date, const char* status, const char* instanceId) {
  json instance = nullptr;
  if (instanceId != nullptr) instance = {{"_id", instanceId}};
  return {{"date", date}, {"status", status}, {"session_instance", instance}};
}
// Goes through Datum::fromJson, so the numbering tests also depend on the field names being
// parsed. The total follows the number of plans passed in; the other fields are the same for every
// protocol.
PastSessionModel::Datum protocol(const char* id, json sessions) {
  return PastSessionModel::Datum::fromJson({{"_id", id}, {"total_sessions", sessions.size()}, {"totalDays", 3},
                                            {"session_plan", sessions}, {"sessionType", "OVRA"},
                                            {"setDate", "2024-11-01T10:00:00.000Z"},
                                            {"createdAt", "2024-11-01T10:00:00.000Z"}});
}
// A number of 0 means the instance carries none of its own, which makes pastSessionNo work it out
// from the plans.
SessionInstance instance(const char* id, qint64 number) {
  SessionInstance s;
  s.id = QString::fromLatin1(id);
  s.sessionNumber = number;
  return s;
}
}  // namespace

// Qt Test runs initTestCase first and then the other slots, calling each slot that has a matching
// _data slot once per row. The zone set at the start stays in force, so a new test with UTC times
// must reckon with 5:30 hours ahead.
class TestSessionReviewValues : public QObject {
  Q_OBJECT

 private slots:
  // The sign in a POSIX TZ value is reversed: -5:30 means east of Greenwich, ahead of UTC.
  void initTestCase() {
    // India: the time of day differs from UTC by a half hour.
    qputenv("TZ", "IST-5:30");
    // Makes the C library read the changed TZ; setting the variable alone need not affect local
    // time conversions.
    tzset();
  }

  // Known statuses match in any case. Completed, partially completed and in progress have colours
  // of their own; the rest share one, as do the empty and the unknown status.
  void statusTitlesAndColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<uint>("colour");
    QTest::newRow("empty") << "" << "Unknown" << uint(0xFF9E9E9E);
    QTest::newRow("completed lower") << "completed" << "Completed" << uint(0xFF64C564);
    QTest::newRow("partial") << "PARTIALLY_COMPLETED" << "Partially Completed" << uint(0xFFB3CDA0);
    QTest::newRow("in progress") << "InProgress" << "In Progress" << uint(0xE62196F3);
    QTest::newRow("incompleted") << "INCOMPLETED" << "Incompleted" << uint(0xFF9E9E9E);
    QTest::newRow("missed") << "MISSED" << "Missed" << uint(0xFF9E9E9E);
    QTest::newRow("scheduled") << "scheduled" << "Scheduled" << uint(0xFF9E9E9E);
    QTest::newRow("other as received") << "PAUSED" << "PAUSED" << uint(0xFF9E9E9E);
  }
  void statusTitlesAndColours() {
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(uint, colour);
    // The second argument is the title for an empty status only, so passing it for every row also
    // shows that it does not replace a real one.
    QCOMPARE(V::statusTitle(status, QStringLiteral("Unknown")), title);
    QCOMPARE(uint(V::statusColor(status)), colour);
    // The review page names an empty status with a dash.
    if (status.isEmpty()) QCOMPARE(V::statusTitle(status, QStringLiteral("-")), QStringLiteral("-"));
  }

  void currentAndTimes() {
    QCOMPARE(V::currentText(2), QStringLiteral("2.0mA"));
    QCOMPARE(V::currentText(1.5), QStringLiteral("1.5mA"));
    QCOMPARE(V::currentText(0), QStringLiteral("0.0mA"));
    // The current is not rounded: 0.1 + 0.2 is not exactly 0.3 in a double, and the text keeps
    // every digit needed to read the same number back. Whole numbers still get one decimal, as in
    // 2.0mA.
    QCOMPARE(V::currentText(0.1 + 0.2), QStringLiteral("0.30000000000000004mA"));
    // 23:30 UTC on 1 March is 5:00 AM on 2 March here: the day and the clock agree.
    const json ended = "2024-03-01T23:30:00Z";
    QCOMPARE(V::clockText(V::timeOf(ended)), QStringLiteral("5:00 AM"));
    QCOMPARE(V::dayText(SessionDay::held(std::nullopt, std::nullopt, V::wireTimeOf(ended))), QStringLiteral("02/03/2024"));
    // Without a Z the time is already local, so 23:30 stays on 1 March. Adding 5:30 here too would
    // give 2 March.
    QCOMPARE(V::dayText(SessionDay::held(std::nullopt, std::nullopt, V::wireTimeOf("2024-03-01T23:30:00"))),
             QStringLiteral("01/03/2024"));
    QVERIFY(!V::wireTimeOf("yesterday"));
    QVERIFY(!V::wireTimeOf(nullptr));
    QCOMPARE(V::dayText(std::nullopt), QStringLiteral("-"));
    QCOMPARE(V::clockText(V::timeOf("  ")), QStringLiteral("-"));
    // A JSON number is not taken for a time; it ends in the same dash as blank text.
    QCOMPARE(V::clockText(V::timeOf(12)), QStringLiteral("-"));
    QCOMPARE(V::clockText(std::nullopt), QStringLiteral("-"));
  }

  // The past page writes age and gender together, the other with a space between. A missing gender
  // takes the space with it, and a missing first name leaves no space before the last.
  void namesAndAges() {
    QCOMPARE(V::pastAgeGender(34, QStringLiteral("male")), QStringLiteral("34M"));
    QCOMPARE(V::pastAgeGender(34, QString()), QStringLiteral("34"));
    QCOMPARE(V::ageGender(34, QStringLiteral("female")), QStringLiteral("34 F"));
    QCOMPARE(V::ageGender(34, QString()), QStringLiteral("34"));
    QCOMPARE(V::capitalisedName(QStringLiteral("aVA"), QStringLiteral("stone")), QStringLiteral("Ava Stone"));
    QCOMPARE(V::capitalisedName(QString(), QStringLiteral("stone")), QStringLiteral("Stone"));
    QCOMPARE(V::capitalisedName(QString(), QString()), QStringLiteral("-"));
  }

  // No answer is no rating, and an answer that is no star count is not made
  // into one: the one rule both review pages read a rating by.
  void feedbackRating_data() {
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("stars");  // 0: none
    QTest::newRow("no answer") << std::optional<QString>() << false << 0;
    QTest::newRow("blank") << std::optional<QString>("  ") << false << 0;
    QTest::newRow("three") << std::optional<QString>(" 3 ") << true << 3;
    QTest::newRow("a leading number") << std::optional<QString>("4 - good") << true << 4;
    QTest::newRow("five") << std::optional<QString>("5 - great") << true << 5;
    QTest::newRow("seven is out of range") << std::optional<QString>("7") << true << 0;
    // Read as a whole number, not digit by digit, or it would pass as one star.
    QTest::newRow("ten is out of range") << std::optional<QString>("10") << true << 0;
    // Not cut down to 4: the leading number must be a whole one, as in "4 - good".
    QTest::newRow("a fraction") << std::optional<QString>("4.5") << true << 0;
    QTest::newRow("zero") << std::optional<QString>("0") << true << 0;
    QTest::newRow("a word") << std::optional<QString>("Calmer") << true << 0;
  }
  void feedbackRating() {
    QFETCH(std::optional<QString>, answer);
    QFETCH(int, stars);
    const V::FeedbackRating rating = V::feedbackRating(answer);
    QTEST(rating.answered, "answered");
    QCOMPARE(rating.stars.value_or(0), stars);
  }

  // The past page reads the first question's answer, of any JSON kind, by that rule.
  void pastFeedbackRating_data() {
    QTest::addColumn<json>("questions");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("stars");  // 0: none
    QTest::newRow("no questions") << json::array() << false << 0;
    // The outer braces list the array's elements, the middle ones make one question object and the
    // inner ones its key and value pairs.
    QTest::newRow("null") << json::array({{{"title", "q"}, {"response", nullptr}}}) << false << 0;
    QTest::newRow("a number") << json::array({{{"title", "q"}, {"response", 3}}}) << true << 3;
    QTest::newRow("seven") << json::array({{{"title", "q"}, {"response", 7}}}) << true << 0;
    // The second answer would give two stars, so a result of none shows that it is not used as a
    // fallback.
    QTest::newRow("only the first question") << json::array({{{"title", "q"}, {"response", "x"}},
                                                              {{"title", "r"}, {"response", "2"}}})
                                             << true << 0;
  }
  void pastFeedbackRating() {
    QFETCH(json, questions);
    QFETCH(int, stars);
    QList<SessionInstance::Question> list;
    for (const json& q : questions) list << SessionInstance::Question::fromJson(q);
    const V::FeedbackRating rating = V::pastFeedbackRating(list);
    QTEST(rating.answered, "answered");
    QCOMPARE(rating.stars.value_or(0), stars);
  }

  void pastSessionNumber() {
    // Protocol b is listed out of date order on purpose. By date it runs si-b0 (scheduled), the
    // missed one, si-b2, si-b3, and the missed one counts although it has no instance. Protocol
    // a's session of 4 November precedes si-b2 but must not add to its number.
    const QList<PastSessionModel::Datum> past = {
        protocol("a", json::array({plan("2024-11-04T09:00:00Z", "COMPLETED", "si-a1")})),
        protocol("b", json::array({plan("2024-11-07T09:00:00Z", "COMPLETED", "si-b3"),
                                   plan("2024-11-03T09:00:00Z", "SCHEDULED", "si-b0"),
                                   plan("2024-11-05T09:00:00Z", "missed", nullptr),
                                   plan("2024-11-06T09:00:00Z", "PARTIALLY_COMPLETED", " si-b2 ")})),
    };
    // A number carried by the instance wins over the counted place, which would be 2.
    QCOMPARE(V::pastSessionNo(instance("si-b2", 3), past), QStringLiteral("3"));
    // Second among the run sessions of its protocol; the scheduled one before it does not count.
    QCOMPARE(V::pastSessionNo(instance(" si-b2", 0), past), QStringLiteral("2"));
    // Listed first in its protocol but third by date, after the missed session and si-b2.
    QCOMPARE(V::pastSessionNo(instance("si-b3", 0), past), QStringLiteral("3"));
    QCOMPARE(V::pastSessionNo(instance("si-b0", 0), past), QStringLiteral("-"));
    QCOMPARE(V::pastSessionNo(instance("si-z", 0), past), QStringLiteral("-"));
    QCOMPARE(V::pastSessionNo(instance("  ", 0), past), QStringLiteral("-"));
  }

  void reviewSessionNumber() {
    // Null pointers leave the id fields at their defaults, so an entry can lack either one.
    const auto session = [](const char* id, const char* instanceId, int number) {
      PatientCalendarNewSession s;
      if (id != nullptr) s.id = QString::fromLatin1(id);
      if (instanceId != nullptr) s.sessionInstanceId = QString::fromLatin1(instanceId);
      s.number = number;
      return s;
    };
    const QList<PatientCalendarNewSession> calendar = {session("c1", "si-1", 1), session("c2", nullptr, 0),
                                                       session("si-3", nullptr, 0), session("c4", " si-4 ", 7)};
    QCOMPARE(V::sessionNo(5, QStringLiteral("si-3"), calendar), QStringLiteral("5"));
    // No number here or in the calendar entry, so its place in the list is used: third. This entry
    // is found by its own id, as it has no instance id.
    QCOMPARE(V::sessionNo(0, QStringLiteral("si-3"), calendar), QStringLiteral("3"));
    // Matched despite the spaces around the id, and the entry's number 7 wins over its place, the
    // fourth.
    QCOMPARE(V::sessionNo(0, QStringLiteral("si-4"), calendar), QStringLiteral("7"));
    QCOMPARE(V::sessionNo(0, QStringLiteral("si-9"), calendar), QStringLiteral("-"));
    QCOMPARE(V::sessionNo(0, QStringLiteral("si-1"), {}), QStringLiteral("-"));
  }
};

QTEST_GUILESS_MAIN(TestSessionReviewValues)
#include "tst_session_review_values.moc"
