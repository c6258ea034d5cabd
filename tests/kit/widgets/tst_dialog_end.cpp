#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

#include "core/utils/wake_latch.h"
#include "kit/widgets/dialog_end.h"
#include "support/timer_sentinel.h"

namespace {

struct Outcome {
  bool resumed = false;
  int resumes = 0;
  std::optional<int> result;
  // Whether the dialog was gone, as its QPointer read, when the waiter resumed.
  bool dialogGone = false;
};

QCoro::Task<> waitFor(QDialog* dialog, std::shared_ptr<Outcome> outcome) {
  const QPointer<QDialog> watched(dialog);
  DialogEnd end(dialog);
  outcome->result = co_await end;
  outcome->dialogGone = watched.isNull();
  outcome->resumed = true;
  ++outcome->resumes;
}

// An open dialog in its window, and a coroutine waiting on it.
std::shared_ptr<Outcome> awaitOpened(QDialog* dialog) {
  dialog->open();
  auto outcome = std::make_shared<Outcome>();
  waitFor(dialog, outcome);
  return outcome;
}

}  // namespace

class TestDialogEnd final : public QObject {
  Q_OBJECT

 private slots:
  void aFinishResumesOnALaterTurnWithTheResult() {
    QWidget window;
    auto* dialog = new QDialog(&window);
    const auto outcome = awaitOpened(dialog);
    dialog->done(QDialog::Accepted);
    // Not inside done(): the waiter runs outside the dialog's own call.
    QVERIFY(!outcome->resumed);
    QTRY_VERIFY(outcome->resumed);
    QCOMPARE(outcome->result, std::optional<int>(QDialog::Accepted));
  }

  // The window going (a sign-out) neither strands the waiter nor runs it inside
  // the dialog's destruction: it resumes after it, and finds the dialog gone.
  void aDialogThatGoesUnfinishedResumesAfterItWithNothing() {
    auto window = std::make_unique<QWidget>();
    auto* dialog = new QDialog(window.get());
    const auto outcome = awaitOpened(dialog);
    window.reset();
    QVERIFY(!outcome->resumed);
    QTRY_VERIFY(outcome->resumed);
    QCOMPARE(outcome->result, std::nullopt);
    QVERIFY(outcome->dialogGone);
  }

  // A finish still waiting for its turn when the window goes: the waiter must not touch the dialog.
  void aFinishFollowedByTheWindowGoingResumesOnceWithNothing() {
    auto window = std::make_unique<QWidget>();
    auto* dialog = new QDialog(window.get());
    const auto outcome = awaitOpened(dialog);
    dialog->done(QDialog::Rejected);
    window.reset();
    QVERIFY(!outcome->resumed);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(outcome->resumes, 1);
    QCOMPARE(outcome->result, std::nullopt);
    QVERIFY(outcome->dialogGone);
  }

  // The program's end, with no turn of the loop left: the waiter still goes on, after the dialog.
  void aWaiterLeftWhenTheLoopStopsGoesOnAtTheEnd() {
    auto window = std::make_unique<QWidget>();
    const auto outcome = awaitOpened(new QDialog(window.get()));
    window.reset();
    QVERIFY(!outcome->resumed);
    WakeLatch::wakePendingNow();
    QCOMPARE(outcome->resumes, 1);
    QCOMPARE(outcome->result, std::nullopt);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(outcome->resumes, 1);
  }

  void aDialogAlreadyGoneDoesNotWait() {
    auto outcome = std::make_shared<Outcome>();
    waitFor(nullptr, outcome);
    QVERIFY(outcome->resumed);
    QCOMPARE(outcome->result, std::nullopt);
  }
};

QTEST_MAIN(TestDialogEnd)
#include "tst_dialog_end.moc"
