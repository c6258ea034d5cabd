// Trailing keyed debounces: one run per burst, per tag, and cancellation.
#include <QElapsedTimer>
#include <QTest>

#include "core/utils/keyed_debounce.h"

class TestKeyedDebounce : public QObject {
  Q_OBJECT
  static constexpr int kQuietMs = 60;

 private slots:
  void aBurstRunsOnceAfterTheLastCall() {
    KeyedDebounce debounce;
    QStringList ran;
    QElapsedTimer clock;
    clock.start();
    qint64 lastCall = 0;
    for (int i = 0; i < 3; ++i) {
      debounce.debounce(QStringLiteral("a"), kQuietMs, [&ran, i] { ran << QStringLiteral("a%1").arg(i); });
      lastCall = clock.elapsed();
      QTest::qWait(kQuietMs / 3);
    }
    QVERIFY(debounce.isPending(QStringLiteral("a")));
    QTRY_COMPARE(ran.size(), 1);
    // The last call's action, not before the quiet time after that call.
    QCOMPARE(ran.first(), QStringLiteral("a2"));
    QVERIFY(clock.elapsed() - lastCall >= kQuietMs - 5);
    QVERIFY(!debounce.isPending(QStringLiteral("a")));
    QTest::qWait(kQuietMs * 2);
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
    QTest::qWait(kQuietMs * 2);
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
