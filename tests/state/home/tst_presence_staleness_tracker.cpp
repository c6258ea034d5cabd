/*
 * Feeds a tracker fixed times instead of a running clock and asks it which patients have been
 * silent for longer than ten seconds, covering the exact limit, a renewed presence, the order of
 * the answer and a forgotten patient.
 */
#include <QTest>

#include "state/home/presence_staleness_tracker.h"

class TestPresenceStalenessTracker : public QObject {
  Q_OBJECT

  const QDateTime t0 = QDateTime(QDate(2025, 3, 4), QTime(9, 30));

 private slots:
  void staleOnlyPastTheLimit_data() {
    QTest::addColumn<int>("silentMs");
    QTest::addColumn<bool>("stale");
    QTest::newRow("just heard") << 0 << false;
    QTest::newRow("exactly 10 s") << 10000 << false;
    QTest::newRow("10.001 s") << 10001 << true;
    QTest::newRow("a minute") << 60000 << true;
  }
  void staleOnlyPastTheLimit() {
    QFETCH(int, silentMs);
    QFETCH(bool, stale);
    PresenceStalenessTracker tracker(std::chrono::seconds(10));
    tracker.touch(QStringLiteral("P1"), t0);
    QCOMPARE(tracker.staleAsOf(t0.addMSecs(silentMs)).contains(QStringLiteral("P1")), stale);
  }

  void aNewPresenceRestartsTheSilenceButKeepsThePlace() {
    PresenceStalenessTracker tracker(std::chrono::seconds(10));
    tracker.touch(QStringLiteral("P1"), t0);
    tracker.touch(QStringLiteral("P2"), t0.addSecs(1));
    tracker.touch(QStringLiteral("P3"), t0.addSecs(2));
    tracker.touch(QStringLiteral("P1"), t0.addSecs(3));
    // At 12 s P2 has been silent for 11 s, P3 for exactly 10 s and P1, heard again at 3 s, for 9
    // s, so P2 alone is past the limit.
    QCOMPARE(tracker.staleAsOf(t0.addSecs(12)), QStringList{"P2"});
    QCOMPARE(tracker.staleAsOf(t0.addSecs(20)), (QStringList{"P1", "P2", "P3"}));
  }

  void aForgottenPatientIsNeverStaleAndComesBackLast() {
    PresenceStalenessTracker tracker(std::chrono::seconds(10));
    tracker.touch(QStringLiteral("P1"), t0);
    tracker.touch(QStringLiteral("P2"), t0);
    tracker.forget(QStringLiteral("P1"));
    QCOMPARE(tracker.staleAsOf(t0.addSecs(60)), QStringList{"P2"});
    QVERIFY(!tracker.lastSeen(QStringLiteral("P1")));
    // P1 returns with the same time as P2, so its place at the end comes from having been
    // forgotten and not from a later time.
    tracker.touch(QStringLiteral("P1"), t0);
    QCOMPARE(tracker.staleAsOf(t0.addSecs(60)), (QStringList{"P2", "P1"}));
  }
};

QTEST_GUILESS_MAIN(TestPresenceStalenessTracker)
#include "tst_presence_staleness_tracker.moc"
