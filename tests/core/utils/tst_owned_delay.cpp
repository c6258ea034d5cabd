#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/utils/owned_delay.h"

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

  // The owner going must end the wait then and there: there may be no later turn.
  void resumesWithFalseAtOnceWhenTheOwnerGoesFirst() {
    auto owner = std::make_unique<QObject>();
    auto outcome = std::make_shared<Outcome>();
    waitOn(owner.get(), std::chrono::hours(1), outcome);
    owner.reset();
    QCOMPARE(outcome->resumes, 1);
    QCOMPARE(outcome->passed, std::optional<bool>(false));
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
