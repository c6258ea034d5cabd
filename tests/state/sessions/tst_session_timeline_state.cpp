/*
 * Checks the state behind a session timeline: the texts it builds, the whole numbers it accepts,
 * and how it groups and filters events. Events are placed by seconds after one fixed local start,
 * so expected clocks can be worked out by hand and a list can be handed over out of time order.
 * The tests build their own state from such a list, adding start, end and update times where the
 * range label needs them.
 */
#include <QTest>
#include <limits>

#include "state/sessions/session_timeline_state.h"

namespace {

// Local time, because the labels show local clocks: 09:05 here must read "09:05 AM" whatever zone
// the machine uses.
const QDateTime kStart = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime);

SessionTimelineEvent timelineEvent(const QString& type, int atSecond, ordered_json data = ordered_json::object()) {
  SessionTimelineEvent e;
  e.eventType = type;
  e.timestamp = WireTime::fromDateTime(kStart.addSecs(atSecond));
  e.data = std::move(data);
  return e;
}

SessionTimelineState state(QList<SessionTimelineEvent> events, std::optional<QDateTime> start = std::nullopt,
                           std::optional<QDateTime> end = std::nullopt, std::optional<QDateTime> updated = std::nullopt) {
  return SessionTimelineState(std::move(events), std::nullopt, start, end, updated);
}

}  // namespace

// Lets QTest carry lists of events as a table column. The macro has to stand outside the unnamed
// namespace and before the type is first used in addColumn.
Q_DECLARE_METATYPE(SessionTimelineEvent)

class TestSessionTimelineState : public QObject {
  Q_OBJECT

 private slots:
  void formatDuration_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("59") << qint64(59) << "59 s";
    QTest::newRow("60") << qint64(60) << "1 min";
    QTest::newRow("61") << qint64(61) << "1 min 1 s";
    // A seconds part of zero is left out: 120 gives "2 min", while 95 = 60 + 35 gives both parts.
    QTest::newRow("120") << qint64(120) << "2 min";
    QTest::newRow("95") << qint64(95) << "1 min 35 s";
    QTest::newRow("negative") << qint64(-5) << "-5 s";
  }
  void formatDuration() {
    QFETCH(qint64, seconds);
    QTEST(SessionTimelineState::formatDuration(seconds), "expected");
  }

  void summaryLine_data() {
    QTest::addColumn<QList<SessionTimelineEvent>>("events");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no events") << QList<SessionTimelineEvent>{} << "0/0 tasks done  ·  no upload failures";
    QTest::newRow("one disconnect, no drop")
        << QList<SessionTimelineEvent>{timelineEvent("device.disconnected", 1)} << "0/0 tasks done  ·  1 disconnect  ·  no upload failures";
    // The count comes from the disconnect events and the time from the drops: 40 + 25 = 65 s,
    // shown as "1 min 5 s". The third drop carries no duration and adds nothing.
    QTest::newRow("two disconnects and their drops")
        << QList<SessionTimelineEvent>{timelineEvent("device.disconnected", 1), timelineEvent("device.disconnected", 2),
                                       timelineEvent("error.connection_drop", 3, {{"durationSeconds", 40}}),
                                       timelineEvent("error.connection_drop", 4, {{"durationSeconds", 25}}),
                                       timelineEvent("error.connection_drop", 5)}
        << "0/0 tasks done  ·  2 disconnects (1 min 5 s)  ·  no upload failures";
    // 1e300 does not fit a qint64, so the total stays at zero and the brackets are left out, as
    // when there is no drop at all.
    QTest::newRow("a drop no whole number holds counts nothing")
        << QList<SessionTimelineEvent>{timelineEvent("device.disconnected", 1),
                                       timelineEvent("error.connection_drop", 2, {{"durationSeconds", 1e300}})}
        << "0/0 tasks done  ·  1 disconnect  ·  no upload failures";
    QTest::newRow("upload failures only")
        << QList<SessionTimelineEvent>{timelineEvent("error.data_upload_failed", 1)} << "0/0 tasks done  ·  1 upload fail";
    // Two tasks started and one completed give 1/2; the skipped task has a part of its own and
    // does not count as done.
    QTest::newRow("everything")
        << QList<SessionTimelineEvent>{timelineEvent("task.started", 1), timelineEvent("task.started", 2), timelineEvent("task.completed", 3),
                                       timelineEvent("task.skipped", 4), timelineEvent("error.data_upload_failed", 5),
                                       timelineEvent("error.data_upload_failed", 6), timelineEvent("error.data_upload_failed", 7),
                                       timelineEvent("device.battery_low", 8)}
        << "1/2 tasks done  ·  1 skipped  ·  3 upload fails  ·  low battery";
  }
  void summaryLine() {
    QFETCH(QList<SessionTimelineEvent>, events);
    QTEST(state(events).summaryLine(), "expected");
  }

  void wholeNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("cut toward zero") << 42.9 << true << qint64(42);
    QTest::newRow("negative") << -3.7 << true << qint64(-3);
    QTest::newRow("largest below 2^63") << 9.2e18 << true << qint64(9200000000000000000LL);
    // The largest qint64 is 2^63 - 1, so this is the first positive double that must be refused.
    // Casting it would be undefined behaviour, so the range has to be checked before the
    // conversion.
    QTest::newRow("2^63") << 9223372036854775808.0 << false << qint64(0);
    QTest::newRow("far too large") << 1e300 << false << qint64(0);
    QTest::newRow("far too small") << -1e300 << false << qint64(0);
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false << qint64(0);
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << qint64(0);
  }
  void wholeNumber() {
    QFETCH(double, value);
    QFETCH(bool, fits);
    const std::optional<qint64> number = SessionTimelineState::wholeNumber(value);
    QCOMPARE(number.has_value(), fits);
    // In the rows that do not fit, the expected 0 is never compared; an empty result is all they
    // ask for.
    if (fits) QTEST(*number, "expected");
  }

  void timeRangeLabel() {
    QVERIFY(!state({}).sessionTimeRangeLabel());
    QCOMPARE(state({}, kStart).sessionTimeRangeLabel().value_or(QString()), QStringLiteral("StartedAt: 09:05 AM - Last Updated At: In progress"));
    QCOMPARE(state({}, kStart, std::nullopt, kStart.addSecs(3600)).sessionTimeRangeLabel().value_or(QString()),
             QStringLiteral("StartedAt: 09:05 AM - Last Updated At: 10:05 AM"));
    // No end time is passed: the completion event 1800 s after 09:05 supplies 09:35 and turns the
    // label from "Last Updated At" to "EndedAt".
    QCOMPARE(state({timelineEvent("session.auto_completed", 1800)}, kStart).sessionTimeRangeLabel().value_or(QString()),
             QStringLiteral("StartedAt: 09:05 AM - EndedAt: 09:35 AM"));
    // Without a given start the session.started event supplies it, 60 s after 09:05. The day comes
    // from the argument, 8 March, although the event itself is on 7 March.
    QCOMPARE(state({timelineEvent("session.started", 60)}).subtitle(QDate(2025, 3, 8)),
             QStringLiteral("08 Mar 2025  •  StartedAt: 09:06 AM - Last Updated At: In progress"));
  }

  void scoresAreGroupedByTaskInTimeOrder() {
    const SessionTimelineState s = state({timelineEvent("task.score", 20, {{"taskId", "t1"}, {"score", 2}}),
                                          timelineEvent("task.score", 10, {{"taskId", "t1"}, {"score", 1}}),
                                          timelineEvent("task.score", 5, {{"score", 9}})});
    // The score without a taskId belongs to no group and is left out, so "t1" is the sole key.
    QCOMPARE(s.scoreMap().keys(), QStringList{QStringLiteral("t1")});
    QCOMPARE(s.scoreMap().value(QStringLiteral("t1")).at(0).data.at("score").get<int>(), 1);
    QCOMPARE(s.scoreMap().value(QStringLiteral("t1")).at(1).data.at("score").get<int>(), 2);
  }

  void filtersLeaveOtherNamespacesAndNeverScores() {
    SessionTimelineState s = state({timelineEvent("task.started", 1), timelineEvent("device.connected", 2), timelineEvent("task.score", 3),
                                    timelineEvent("custom", 4), timelineEvent("session.started", 0)});
    QVERIFY(s.isAllMode());
    // Five events give four rows, as a score has no row of its own. The session start was handed
    // over last but has the earliest time, so it comes first.
    QCOMPARE(s.visibleRows().size(), 4);
    QCOMPARE(s.visibleRows().first().event.eventType, QStringLiteral("session.started"));

    // From all mode, a tap narrows the view to that chip alone. "custom" belongs to no chip and
    // therefore stays visible.
    s.tapChip(SessionTimelineState::Filter::tasks);
    QVERIFY(!s.isAllMode());
    QVERIFY(s.chipSelected(SessionTimelineState::Filter::tasks));
    QStringList types;
    for (const auto& row : s.visibleRows()) types << row.event.eventType;
    QCOMPARE(types, QStringList({"task.started", "custom"}));
    // The index is the place in the full time order, counted from 0 with hidden events and scores
    // included: "custom" is 4 there, though it is the second visible row and was handed over at
    // place 3.
    QCOMPARE(s.visibleRows().last().index, 4);

    s.tapAll();
    QVERIFY(s.isAllMode());
    // A second tap on All switches every chip off. From this empty selection, unlike from all
    // mode, a tap adds a chip to those already chosen, so all mode returns once the sixth one is
    // on.
    s.tapAll();
    QCOMPARE(s.visibleRows().size(), 1);  // only "custom"
    for (auto f : {SessionTimelineState::Filter::device, SessionTimelineState::Filter::tasks, SessionTimelineState::Filter::tdcs,
                   SessionTimelineState::Filter::eeg, SessionTimelineState::Filter::errors}) {
      s.tapChip(f);
    }
    QVERIFY(!s.isAllMode());
    s.tapChip(SessionTimelineState::Filter::session);
    QVERIFY(s.isAllMode());
  }
};

QTEST_GUILESS_MAIN(TestSessionTimelineState)

#include "tst_session_timeline_state.moc"
