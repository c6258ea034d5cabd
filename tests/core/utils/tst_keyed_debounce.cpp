// Trailing keyed debounces: one run per burst, per tag, and cancellation.
#include <QElapsedTimer>
#include <QTest>

#include "core/utils/keyed_debounce.h"

class TestKeyedDebounce : public QObject {
  Q_OBJECT
  static constexpr int kQuietMs = 60;

  // Every wait of quietMs started before now has run out: one started now,
  // under a tag of its own, runs after them.
  static bool earlierWaitsRanOut(KeyedDebounce& debounce, int quietMs = kQuietMs) {
    bool ran = false;
    debounce.debounce(QStringLiteral("marker"), quietMs, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, 5 * quietMs + 5000);
  }

 private slots:
  void aBurstRunsOnceAfterTheLastCall() {
    // Calls far closer together than the quiet time, however slow the machine.
    constexpr int quietMs = 1000;
    KeyedDebounce debounce;
    QStringList ran;
    QElapsedTimer clock;
    clock.start();
    qint64 lastCall = 0;
    for (int i = 0; i < 3; ++i) {
      debounce.debounce(QStringLiteral("a"), quietMs, [&ran, i] { ran << QStringLiteral("a%1").arg(i); });
      lastCall = clock.elapsed();
      QTest::qWait(50);
    }
    QVERIFY(debounce.isPending(QStringLiteral("a")));
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 1, 5 * quietMs);
    // The last call's action, not before the quiet time after that call.
    QCOMPARE(ran.first(), QStringLiteral("a2"));
    // A timer this long may end up to 5 % early.
    QVERIFY(clock.elapsed() - lastCall >= quietMs - quietMs / 20 - 5);
    QVERIFY(!debounce.isPending(QStringLiteral("a")));
    QVERIFY(earlierWaitsRanOut(debounce, quietMs));
    QCOMPARE(ran.size(), 1);
  }

  void tagsAreIndependentAndCancelDropsOnlyItsOwn() {
    KeyedDebounce debounce;
    QStringList ran;
    debounce.debounce(QStringLiteral("pre"), kQuietMs, [&ran] { ran << QStringLiteral("pre"); });
    debounce.debounce(QStringLiteral("post"), kQuietMs, [&ran] { ran << QStringLiteral("post"); });
    debounce.cancel(QStringLiteral("pre"));
    debounce.cancel(QStringLiteral("never-used"));
    QVERIFY(!debounce.isPending(QStringLiteral("pre")));
    QTRY_COMPARE(ran, QStringList{QStringLiteral("post")});
    QVERIFY(earlierWaitsRanOut(debounce));
    QCOMPARE(ran, QStringList{QStringLiteral("post")});
  }

  // An action may start a new wait under its own tag.
  void anActionMayDebounceItsOwnTagAgain() {
    KeyedDebounce debounce;
    int runs = 0;
    std::function<void()> again = [&] {
      if (++runs < 2) debounce.debounce(QStringLiteral("t"), kQuietMs, again);
    };
    debounce.debounce(QStringLiteral("t"), kQuietMs, again);
    QTRY_COMPARE(runs, 2);
    QVERIFY(!debounce.isPending(QStringLiteral("t")));
  }
};

QTEST_GUILESS_MAIN(TestKeyedDebounce)
#include "tst_keyed_debounce.moc"
