// The console's shared question and the caller waiting on it: whatever ends
// the question (an answer, Escape, its window going, the program's end), the
// caller goes on only after the card and its barrier are gone, and may then
// touch the window as the report screen does (a progress message, placed
// among the window's children).
#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTest>
#include <memory>
#include <optional>

#include "core/utils/snackbar.h"
#include "core/utils/wake_latch.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/modal_barrier.h"
#include "support/snack_window.h"
#include "support/timer_sentinel.h"

namespace {
const QString kName = QStringLiteral("test_question");

struct Caller {
  bool resumed = false;
  int resumes = 0;
  std::optional<bool> answer;
  // What the caller found when it went on.
  bool cardGone = false;
  bool barrierGone = false;
  bool windowAlive = false;
};

// Asks over window and, once answered, touches the window the way the report
// screen does: a progress message, which the snack host places by walking
// the window's children.
QCoro::Task<> ask(QWidget* window, std::shared_ptr<Caller> caller) {
  const QPointer<QWidget> page(window);
  QCoro::Task<std::optional<bool>> question = askConfirm(window, kName, QStringLiteral("Go on?"),
                                                         QStringLiteral("Really?"), QStringLiteral("No"),
                                                         QStringLiteral("Yes"));
  const std::optional<bool> answer = co_await std::move(question);
  caller->answer = answer;
  caller->resumed = true;
  ++caller->resumes;
  caller->windowAlive = !page.isNull();
  caller->cardGone = page.isNull() || page->findChild<ConfirmCard*>(kName) == nullptr;
  caller->barrierGone = page.isNull() || page->findChild<ModalBarrier*>() == nullptr;
  if (page) showProgressSnack(QStringLiteral("Working…"));
}
}  // namespace

class TestConfirmBox final : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> _window;

 private slots:
  void init() {
    openSnackWindow(_window);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    _window.reset();
    setSnackPresenter(nullptr);
  }

  void theCallerGoesOnAfterTheQuestionIsGone_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<std::optional<bool>>("answer");
    QTest::newRow("yes clicked") << "yes" << std::optional<bool>(true);
    QTest::newRow("no clicked") << "no" << std::optional<bool>(false);
    QTest::newRow("enter") << "enter" << std::optional<bool>(false);
    QTest::newRow("escape") << "escape" << std::optional<bool>();
    QTest::newRow("window gone") << "window" << std::optional<bool>();
    QTest::newRow("window gone, loop stopped") << "program" << std::optional<bool>();
  }
  void theCallerGoesOnAfterTheQuestionIsGone() {
    QFETCH(QString, end);
    QFETCH(std::optional<bool>, answer);
    auto caller = std::make_shared<Caller>();
    ask(_window.get(), caller);
    auto* card = _window->findChild<ConfirmCard*>(kName);
    QVERIFY(card != nullptr);
    const QPointer<QWidget> barrier = card->parentWidget();
    QVERIFY(qobject_cast<ModalBarrier*>(barrier.data()) != nullptr);

    if (end == QLatin1String("yes")) {
      QTest::mouseClick(card->yesButton(), Qt::LeftButton);
    } else if (end == QLatin1String("no")) {
      QTest::mouseClick(card->noButton(), Qt::LeftButton);
    } else if (end == QLatin1String("enter")) {
      QTest::keyClick(card, Qt::Key_Return);
    } else if (end == QLatin1String("escape")) {
      QTest::keyClick(card, Qt::Key_Escape);
    } else {
      _window.reset();
    }
    // Not inside the click, the key or the window's destruction.
    QVERIFY(!caller->resumed);
    if (end == QLatin1String("program")) {
      WakeLatch::wakePendingNow();
      QVERIFY(caller->resumed);
    }
    // Whichever runs first, the barrier's deferred delete or the wake.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(caller->resumed);
    QCOMPARE(caller->answer, answer);
    QVERIFY(barrier.isNull());
    QVERIFY(caller->cardGone);
    QVERIFY(caller->barrierGone);
    QCOMPARE(caller->windowAlive, _window != nullptr);
    if (_window) QTRY_COMPARE(visibleSnackFrames(*_window).size(), 1);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(caller->resumes, 1);
  }
};

QTEST_MAIN(TestConfirmBox)
#include "tst_confirm_box.moc"
