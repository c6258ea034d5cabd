#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/utils/owned_delay.h"
#include "core/utils/wake_latch.h"
#include "support/timer_sentinel.h"

namespace {

struct Outcome {
  int resumes = 0;
  std::optional<bool> passed;
};

QCoro::Task<> waitOn(QObject* owner, std::chrono::milliseconds delay, std::shared_ptr<Outcome> outcome) {
  OwnedDelay wait(owner, delay);
  outcome->passed = co_await wait;
  ++outcome->resumes;
}

}  // namespace

class TestOwnedDelay final : public QObject {
  Q_OBJECT

 private slots:
  void resumesWithTrueOnceTheDelayPassed() {
    QObject owner;
    auto outcome = std::make_shared<Outcome>();
    waitOn(&owner, std::chrono::milliseconds(0), outcome);
    QCOMPARE(outcome->resumes, 0);
    QTRY_COMPARE(outcome->resumes, 1);
    QCOMPARE(outcome->passed, std::optional<bool>(true));
  }

  // The owner going ends the wait on the next turn, outside the owner's
  // destruction; with the loop stopped, as the program ends.
  void resumesWithFalseAfterTheOwnerWentFirst_data() {
    QTest::addColumn<bool>("loopStopped");
    QTest::newRow("next turn") << false;
    QTest::newRow("program's end") << true;
  }
  void resumesWithFalseAfterTheOwnerWentFirst() {
    QFETCH(bool, loopStopped);
    auto owner = std::make_unique<QObject>();
    auto outcome = std::make_shared<Outcome>();
    // Even with its time up before the next turn.
    waitOn(owner.get(), std::chrono::milliseconds(0), outcome);
    owner.reset();
    QCOMPARE(outcome->resumes, 0);
    if (loopStopped) {
      WakeLatch::wakePendingNow();
      QCOMPARE(outcome->resumes, 1);
    }
    QTRY_COMPARE(outcome->resumes, 1);
    QCOMPARE(outcome->passed, std::optional<bool>(false));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(outcome->resumes, 1);
  }

  void aGoneOwnerDoesNotWaitAndAnEndedWaitIsNotResumedAgain() {
    auto none = std::make_shared<Outcome>();
    waitOn(nullptr, std::chrono::milliseconds(0), none);
    QCOMPARE(none->passed, std::optional<bool>(false));

    auto owner = std::make_unique<QObject>();
    auto outcome = std::make_shared<Outcome>();
    waitOn(owner.get(), std::chrono::milliseconds(0), outcome);
    QTRY_COMPARE(outcome->resumes, 1);
    owner.reset();
    // Whatever the owner's going asked the loop for has run: a zero timer started after it has fired.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(outcome->resumes, 1);
  }
};

QTEST_MAIN(TestOwnedDelay)
#include "tst_owned_delay.moc"
