#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/utils/later_queue.h"

namespace {
struct Owner : QObject {
  QList<int> seen;
  std::function<void(int)> onItem;
  LaterQueue<int> queue{this, [this](int& item) {
                          seen.append(item);
                          if (onItem) onItem(item);
                        }};
};

// Every later turn asked for before now has run: zero-interval timers fire in
// the order they were started, and a queue pushed to now has delivered.
bool earlierTurnsRan() {
  QObject owner;
  bool ran = false;
  LaterQueue<int> marker{&owner, [&ran](int&) { ran = true; }};
  marker.push(0);
  return QTest::qWaitFor([&ran] { return ran; }, 5000);
}
}  // namespace

class TestLaterQueue : public QObject {
  Q_OBJECT
 private slots:
  void deliversInALaterTurnInOrder() {
    Owner owner;
    owner.queue.push(1);
    owner.queue.push(2);
    QVERIFY(owner.seen.isEmpty());
    owner.queue.push(3);
    QTRY_COMPARE(owner.seen, (QList<int>{1, 2, 3}));
  }

  // A listener that runs a nested loop (a modal question, say) while more
  // items arrive must not see a later item before an earlier one.
  void aNestedLoopKeepsTheOrder() {
    Owner owner;
    owner.onItem = [&owner](int item) {
      if (item != 1) return;
      QEventLoop nested;
      QTimer::singleShot(0, &owner, [&owner] { owner.queue.push(4); });
      QTimer::singleShot(30, &nested, &QEventLoop::quit);
      nested.exec();
    };
    for (int i = 1; i <= 3; ++i) owner.queue.push(i);
    QTRY_COMPARE(owner.seen, (QList<int>{1, 2, 3, 4}));
  }

  void theOwnerMayGoInADelivery() {
    auto* owner = new Owner;
    int after = 0;
    owner->onItem = [owner, &after](int item) {
      if (item == 1) delete owner;
      else ++after;
    };
    const QPointer<Owner> guard(owner);
    owner->queue.push(1);
    owner->queue.push(2);
    QTRY_VERIFY(guard.isNull());
    QVERIFY(earlierTurnsRan());
    QCOMPARE(after, 0);
  }

  void afterBurstRunsOnceWhenABurstIsDone() {
    QList<int> seen;
    QList<int> seenAtBurstEnds;
    QObject owner;
    LaterQueue<int> queue{&owner, [&](int& item) { seen.append(item); },
                          [&] { seenAtBurstEnds.append(int(seen.size())); }};
    queue.push(1);
    queue.push(2);
    queue.push(3);
    QTRY_COMPARE(seenAtBurstEnds, (QList<int>{3}));
    queue.push(4);
    QTRY_COMPARE(seenAtBurstEnds, (QList<int>{3, 4}));
    QVERIFY(earlierTurnsRan());
    QCOMPARE(seenAtBurstEnds, (QList<int>{3, 4}));
  }

  // Work queued while a turn is open runs as the turn closes, without the
  // loop turning: what one queue's listener queues on another runs there too.
  void aTurnRunsWhatItQueuedAsItCloses() {
    Owner first;
    Owner second;
    first.onItem = [&second](int item) { second.queue.push(item * 10); };
    {
      const LoopTurn turn;
      first.queue.push(1);
      first.queue.push(2);
      QVERIFY(first.seen.isEmpty());
    }
    QCOMPARE(first.seen, (QList<int>{1, 2}));
    QCOMPARE(second.seen, (QList<int>{10, 20}));
    QVERIFY(!LoopTurn::isOpen());
    QVERIFY(earlierTurnsRan());
    QCOMPARE(second.seen, (QList<int>{10, 20}));
  }

  void anInnerTurnLeavesTheWorkToTheOuter() {
    Owner owner;
    {
      const LoopTurn outer;
      {
        const LoopTurn inner;
        owner.queue.push(1);
      }
      QVERIFY(owner.seen.isEmpty());
    }
    QCOMPARE(owner.seen, (QList<int>{1}));
  }

  // Two listeners that keep feeding each other's queues must not hold the
  // loop in one closing turn; the rest still runs, in later turns.
  void aChainThatFeedsItselfIsBounded() {
    Owner ping;
    Owner pong;
    ping.onItem = [&pong](int item) { pong.queue.push(item + 1); };
    pong.onItem = [&ping](int item) {
      if (item < 1000) ping.queue.push(item + 1);
    };
    {
      const LoopTurn turn;
      ping.queue.push(1);
    }
    QVERIFY(pong.seen.size() < 500);
    QTRY_COMPARE(pong.seen.size(), 500);
  }

  // Queued during a turn, then handled by a nested loop a listener runs (a
  // modal question, say): nothing waits for the turn to close.
  void aNestedLoopInATurnStillGetsItsWork() {
    Owner first;
    Owner second;
    first.onItem = [&second](int) {
      QTimer::singleShot(0, &second, [&second] { second.queue.push(7); });
      QTRY_COMPARE(second.seen, (QList<int>{7}));
    };
    {
      const LoopTurn turn;
      first.queue.push(1);
    }
    QCOMPARE(first.seen, (QList<int>{1}));
    QCOMPARE(second.seen, (QList<int>{7}));
  }

  void aQueueMayGoBeforeItsTurnCloses() {
    auto* owner = new Owner;
    Owner other;
    {
      const LoopTurn turn;
      owner->queue.push(1);
      other.queue.push(2);
      delete owner;
    }
    QCOMPARE(other.seen, (QList<int>{2}));
  }

  void clearDropsWhatWaits() {
    Owner owner;
    owner.queue.push(1);
    owner.queue.clear();
    owner.queue.push(2);
    QVERIFY(earlierTurnsRan());
    QCOMPARE(owner.seen, (QList<int>{2}));
  }
};

QTEST_GUILESS_MAIN(TestLaterQueue)
#include "tst_later_queue.moc"
