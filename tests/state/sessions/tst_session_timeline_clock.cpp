// The timeline's clocks read the doctor's own time, whatever zone the clinic
// is in: the backend sends every time in UTC ("Z"), and a clock left in UTC
// is hours off and, near midnight, on another day.
#include <QTest>

#include "data/models/session_timeline_model.h"
#include "state/sessions/session_timeline_state.h"
#include "state/sessions/timeline_event_row.h"
#include "support/clinic_zones.h"

namespace {

SessionTimelineEvent sent(const char* type, const char* at, json data = json::object()) {
  return SessionTimelineEvent::fromJson({{"eventType", type}, {"timestamp", at}, {"data", std::move(data)}});
}

QDateTime sentTime(const char* at) { return WireTime::parse(QString::fromLatin1(at)).toDateTime(); }

// A morning session in Auckland (UTC+13 in March), the afternoon before in Los Angeles (UTC-8).
QList<SessionTimelineEvent> session() {
  return {sent("session.started", "2025-03-07T20:05:10Z"),
          sent("task.started", "2025-03-07T20:06:30Z", {{"taskId", "t1"}, {"taskName", "Recall"}}),
          sent("task.score", "2025-03-07T20:07:45Z", {{"taskId", "t1"}, {"score", 3}}),
          sent("session.auto_completed", "2025-03-07T20:40:00Z")};
}

}  // namespace

class TestSessionTimelineClock final : public QObject {
  Q_OBJECT

 private slots:
  void clocksAreLocal_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("rowClocks");
    QTest::addColumn<QString>("scoreLine");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("inProgress");
    QTest::newRow("Pacific/Auckland") << QByteArray("Pacific/Auckland")
                                      << QStringList{"09:05:10", "09:06:30", "09:40:00"}
                                      << QStringLiteral("09:07:45  Score 3")
                                      << QStringLiteral("StartedAt: 09:05 AM - EndedAt: 09:40 AM")
                                      << QStringLiteral("StartedAt: 09:05 AM - Last Updated At: 09:20 AM");
    QTest::newRow("America/Los_Angeles") << QByteArray("America/Los_Angeles")
                                         << QStringList{"12:05:10", "12:06:30", "12:40:00"}
                                         << QStringLiteral("12:07:45  Score 3")
                                         << QStringLiteral("StartedAt: 12:05 PM - EndedAt: 12:40 PM")
                                         << QStringLiteral("StartedAt: 12:05 PM - Last Updated At: 12:20 PM");
  }
  void clocksAreLocal() {
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, rowClocks);
    QFETCH(QString, scoreLine);
    QFETCH(QString, range);
    QFETCH(QString, inProgress);
    const ClinicZones::Scope inZone(zone);

    // The rows (a score is no row of its own), and a task's unfolded scores.
    SessionTimelineState state(session(), QDate(2025, 3, 8), std::nullopt, std::nullopt, std::nullopt);
    state.expandedTaskIds.insert(QStringLiteral("t1"));
    const QList<SessionTimelineState::Row> rows = state.visibleRows();
    QStringList clocks;
    for (const SessionTimelineState::Row& row : rows) clocks << TimelineEventRow::build(state, row, false).time;
    QCOMPARE(clocks, rowClocks);
    const TimelineEventRow task = TimelineEventRow::build(state, rows.at(1), false);
    QVERIFY(!task.scoreLines.isEmpty());
    QCOMPARE(task.scoreLines.first().time + QStringLiteral("  ") + task.scoreLines.first().score, scoreLine);

    // The header's range, from the events and from the session's own times as the review passes them.
    QCOMPARE(state.sessionTimeRangeLabel().value_or(QString()), range);
    const SessionTimelineState given({}, QDate(2025, 3, 8), sentTime("2025-03-07T20:05:00Z"),
                                     sentTime("2025-03-07T20:40:00Z"), std::nullopt);
    QCOMPARE(given.sessionTimeRangeLabel().value_or(QString()), range);
    const SessionTimelineState underWay({}, QDate(2025, 3, 8), sentTime("2025-03-07T20:05:00Z"), std::nullopt,
                                        sentTime("2025-03-07T20:20:00Z"));
    QCOMPARE(underWay.sessionTimeRangeLabel().value_or(QString()), inProgress);
  }
};

QTEST_GUILESS_MAIN(TestSessionTimelineClock)
#include "tst_session_timeline_clock.moc"
