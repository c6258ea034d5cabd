#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

#include "kit/widgets/dialog_end.h"
#include "support/timer_sentinel.h"

namespace {

struct Outcome {
  bool resumed = false;
  int resumes = 0;
  std::optional<int> result;
};

QCoro::Task<> waitFor(QDialog* dialog, std::shared_ptr<Outcome> outcome) {
  DialogEnd end(dialog);
  outcome->result = co_await end;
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

  // The window going (a sign-out, the program ending) must not strand the waiter:
  // there may be no later turn.
  void aDialogThatGoesUnfinishedResumesAtOnceWithNothing() {
    auto window = std::make_unique<QWidget>();
    auto* dialog = new QDialog(window.get());
    const auto outcome = awaitOpened(dialog);
    window.reset();
    QVERIFY(outcome->resumed);
    QCOMPARE(outcome->result, std::nullopt);
  }

  // Resumed while the dialog is being destroyed: the waiter must not touch it.
  void aFinishFollowedByTheWindowGoingResumesOnceWithNothing() {
    auto window = std::make_unique<QWidget>();
    auto* dialog = new QDialog(window.get());
    const auto outcome = awaitOpened(dialog);
    dialog->done(QDialog::Rejected);
    window.reset();
    QVERIFY(outcome->resumed);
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
