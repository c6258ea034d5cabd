#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "support/snack_window.h"

#include "core/utils/snackbar.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/snack_host.h"
#include "kit/widgets/snackbar_content.h"

Q_DECLARE_METATYPE(SnackType)

namespace {
// The message of each kind the host shows, once it is up.
QWidget* showKind(SnackHost& host, const QString& kind) {
  if (kind == QLatin1String("error")) {
    host.showSnack({SnackType::error, 600000, QStringLiteral("Network down")});
    return host.current();
  }
  if (kind == QLatin1String("update ready")) {
    host.showActionSnack({600000, QStringLiteral("v1.1.0 ready — relaunch to install"), QStringLiteral("Relaunch Now"), {}});
    return host.current();
  }
  if (kind == QLatin1String("plain")) {
    host.showPlainSnack(QStringLiteral("Issue submitted successfully"), 600000);
    return host.currentPlain();
  }
  if (kind == QLatin1String("alert")) {
    host.showAlertSnack(QStringLiteral("Device error"), QStringLiteral("Electrode contact lost"), 600000);
    return host.currentPlain();
  }
  host.showTitledSnack({QStringLiteral("Command sent"), QStringLiteral("Resume command sent to patient."), 600000, {}, {}});
  return host.currentTitled();
}
}  // namespace

class TestSnackHost : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QWidget> _window;
  SnackHost* _host = nullptr;

  QList<SnackBarFrame*> visibleSnacks() const { return visibleSnackFrames(*_window); }

 private slots:
  void init() {
    _host = openSnackWindow(_window);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() { _window.reset(); }

  void kinds_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<SnackType>("type");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("progress");
    QTest::newRow("error default title") << 0 << SnackType::error << 6000 << "Error! Saved nothing" << false;
    QTest::newRow("error own title") << 1 << SnackType::error << 6000 << "Error Saved nothing" << false;
    QTest::newRow("error empty title") << 2 << SnackType::error << 6000 << "Saved nothing" << false;
    QTest::newRow("success") << 3 << SnackType::success << 5000 << "Success! Saved nothing" << false;
    QTest::newRow("warning") << 4 << SnackType::warning << 4000 << "Oops! Saved nothing" << false;
    QTest::newRow("info") << 5 << SnackType::info << 5000 << "Saved nothing" << false;
    QTest::newRow("progress") << 6 << SnackType::info << 10000 << "Saved nothing" << true;
  }
  void kinds() {
    // A recorder stands in for the window to see what the functions ask for.
    struct Recorder final : SnackPresenter {
      QList<SnackRequest> shown;
      void showSnack(const SnackRequest& r) override { shown << r; }
      void showPlainSnack(const QString&, int) override {}
      void showAlertSnack(const QString&, const QString&, int) override {}
      void hideCurrentSnack() override {}
    } recorder;
    setSnackPresenter(&recorder);
    QFETCH(int, call);
    const QString message = QStringLiteral("Saved nothing");
    switch (call) {
      case 0: showError(message); break;
      case 1: showError(message, QStringLiteral("Error")); break;
      case 2: showError(message, QString()); break;
      case 3: showSuccess(message); break;
      case 4: showWarning(message, QStringLiteral("Oops!")); break;
      case 5: showInfo(message); break;
      case 6: showProgressSnack(message); break;
    }
    setSnackPresenter(_host);
    QCOMPARE(recorder.shown.size(), 1);
    QTEST(recorder.shown[0].type, "type");
    QTEST(recorder.shown[0].durationMs, "durationMs");
    QTEST(recorder.shown[0].text, "text");
    QTEST(recorder.shown[0].showProgressBar, "progress");
  }

  void sitsAtTheTopRightScaledToTheWindow() {
    showError(QStringLiteral("Network down"));
    SnackBarFrame* snack = _host->current();
    QVERIFY(snack != nullptr);
    // 1920 x 1200 gives scale 1.5: 768 wide, right edge 1.5 from the window's, top 36 down.
    const QRect target = snack->targetGeometry();
    QCOMPARE(target.width(), 768);
    QCOMPARE(target.x(), qRound(1920 - 768 - 1.5));
    QCOMPARE(target.y(), 36);
    QTRY_COMPARE_WITH_TIMEOUT(snack->pos(), target.topLeft(), 3000);
    QCOMPARE(snack->content()->text(), QStringLiteral("Error! Network down"));
  }

  // A window resized while the snack slides in: it still ends at the top right of the new size.
  void aResizeWhileSlidingInEndsWhereTheNewWindowPutsIt() {
    showSuccess(QStringLiteral("File Downloaded"));
    SnackBarFrame* snack = _host->current();
    _window->resize(1366, 768);
    const QRect target = snack->targetGeometry();
    QCOMPARE(target.width(), qRound(0.4 * 1366));
    QTRY_COMPARE_WITH_TIMEOUT(snack->geometry(), target, 3000);
  }

  void theLatestCallWins() {
    showError(QStringLiteral("first"));
    showSuccess(QStringLiteral("second"));
    QCoreApplication::processEvents();
    const auto snacks = visibleSnacks();
    QCOMPARE(snacks.size(), 1);
    QCOMPARE(snacks[0]->content()->text(), QStringLiteral("Success! second"));
  }

  void closesAfterItsDuration() {
    _host->showSnack(SnackRequest{SnackType::info, 50, QStringLiteral("brief"), false});
    QPointer<SnackBarFrame> snack = _host->current();
    QVERIFY(snack);
    QTRY_VERIFY_WITH_TIMEOUT(snack.isNull(), 4000);
  }

  void closeCrossClosesAtOnce() {
    showInfo(QStringLiteral("closable"));
    QPointer<SnackBarFrame> snack = _host->current();
    auto* cross = snack->findChild<CloseCrossButton*>(QStringLiteral("snackbar_close"));
    QVERIFY(cross != nullptr);
    cross->click();
    QVERIFY(!snack->isVisible());
    QTRY_VERIFY(snack.isNull());
  }

  void swipeSidewaysDismisses() {
    showInfo(QStringLiteral("swipe me"));
    QPointer<SnackBarFrame> snack = _host->current();
    QTRY_COMPARE_WITH_TIMEOUT(snack->pos(), snack->targetGeometry().topLeft(), 3000);
    const QPoint start(20, snack->height() / 2);
    QTest::mousePress(snack, Qt::LeftButton, {}, start);
    QTest::mouseMove(snack, start + QPoint(-snack->width() / 2, 0));
    QTest::mouseRelease(snack, Qt::LeftButton, {}, start + QPoint(-snack->width() / 2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(snack.isNull(), 3000);
  }

  void progressSnackShowsABar() {
    showProgressSnack(QStringLiteral("Downloading"));
    QVERIFY(_host->current()->content()->showsProgressBar());
    showInfo(QStringLiteral("plain"));
    QVERIFY(!_host->current()->content()->showsProgressBar());
  }

  void withoutAWindowNothingIsShownOrRaised() {
    setSnackPresenter(nullptr);
    showError(QStringLiteral("nobody sees this"));
    showPlainSnack(QStringLiteral("nor this"));
    QVERIFY(visibleSnacks().isEmpty());
    setSnackPresenter(_host);
  }

  // Buttons along the top right, as pages put them: the snack goes below
  // them to the first place that covers none, and passes over what is
  // scrolled out of sight.
  void coversNoButton_data() {
    QTest::addColumn<QList<QRect>>("buttons");
    QTest::addColumn<int>("expectedTop");
    // The spot: x from 1150 to 1918, y from 36, about 80 high.
    QTest::newRow("a header button") << QList<QRect>{{1500, 20, 200, 60}} << 80 + 12;
    QTest::newRow("a row of tabs under it") << QList<QRect>{{1500, 20, 200, 60}, {1200, 90, 600, 50}} << 140 + 12;
    QTest::newRow("one at the far left") << QList<QRect>{{200, 20, 200, 60}} << 36;
    QTest::newRow("a gap between two") << QList<QRect>{{1700, 20, 100, 60}, {1700, 600, 100, 60}} << 80 + 12;
  }
  void coversNoButton() {
    QFETCH(QList<QRect>, buttons);
    QFETCH(int, expectedTop);
    QList<QPushButton*> made;
    for (const QRect& at : buttons) {
      auto* button = new QPushButton(QStringLiteral("Add"), _window.get());
      button->setGeometry(at);
      button->show();
      made << button;
    }
    showError(QStringLiteral("Network down"));
    SnackBarFrame* snack = _host->current();
    QVERIFY(snack);
    const QRect target = snack->targetGeometry();
    for (const QPushButton* button : std::as_const(made)) {
      QVERIFY2(!target.intersects(button->geometry()),
               qPrintable(QStringLiteral("the snack at y %1 covers a button at y %2").arg(target.y()).arg(button->y())));
    }
    QCOMPARE(target.top(), expectedTop);
    QCOMPARE(target.right(), qRound(1920 - 1.5) - 1);
  }

  // Moved down below a button, the snack never passes over it on its way in
  // or out: a click on the button while it slides still reaches the button.
  void aLoweredSnackSlidesPastNoButton() {
    auto* button = new QPushButton(QStringLiteral("Add"), _window.get());
    button->setGeometry(1500, 20, 200, 60);
    button->show();
    showError(QStringLiteral("Network down"));
    QPointer<SnackBarFrame> snack = _host->current();
    QVERIFY(snack);
    QVERIFY(snack->targetGeometry().top() > button->geometry().bottom());
    const auto watch = [&](int forMs) {
      QElapsedTimer clock;
      clock.start();
      while (snack && clock.elapsed() < forMs) {
        QVERIFY2(!snack->isVisible() || !snack->geometry().intersects(button->geometry()),
                 qPrintable(QStringLiteral("the sliding snack at %1,%2 covers the button").arg(snack->x()).arg(snack->y())));
        QTest::qWait(10);
      }
    };
    watch(SnackBarFrame::kSlideMs + 200);
    if (QTest::currentTestFailed()) return;
    // A loaded machine may still owe the slide its last frame.
    QTRY_COMPARE(snack->geometry(), snack->targetGeometry());
    snack->dismiss();
    watch(SnackBarFrame::kSlideMs + 200);
  }

  void aButtonScrolledOutOfSightDoesNotMoveTheSnack() {
    auto* box = new QWidget(_window.get());
    box->setGeometry(1200, 200, 600, 400);
    auto* button = new QPushButton(QStringLiteral("View"), box);
    // Above the box's top edge: clipped away.
    button->setGeometry(100, -150, 200, 60);
    box->show();
    showError(QStringLiteral("Network down"));
    QCOMPARE(_host->current()->targetGeometry().top(), 36);
  }

  // A message already up when a live card comes under it, moves under it
  // or goes: it moves clear of the card, and back once the card has gone.
  void aMessageUpKeepsClearOfALiveCardThatComesMovesAndGoes_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"error", "update ready", "plain", "alert", "titled"}) QTest::newRow(kind) << kind;
  }
  void aMessageUpKeepsClearOfALiveCardThatComesMovesAndGoes() {
    QFETCH(QString, kind);
    QPointer<QWidget> message = showKind(*_host, kind);
    QVERIFY(message);
    QTRY_VERIFY(message->isVisible());
    // Wherever it slides to rest.
    QTest::qWait(SnackBarFrame::kSlideMs + 50);
    const QRect before = message->geometry();
    auto* live = new QWidget(_window.get());
    live->setObjectName(QStringLiteral("live_card"));
    LoadingOverlayWidget::keepAbove(live);
    // Under the middle of the message, as a card that comes on the page.
    live->setGeometry(before.center().x() - 150, before.center().y() - 60, 300, 120);
    live->show();
    QTRY_VERIFY2(message && message->isVisible() && !message->geometry().intersects(live->geometry()),
                 "the message stays over the card");
    // The card moves under the message where it now stands.
    live->move(message->geometry().center() - QPoint(150, 60));
    QTRY_VERIFY(message && message->isVisible() && !message->geometry().intersects(live->geometry()));
    delete live;
    QTRY_VERIFY(message && message->geometry() == before);
  }

  // "Command sent" comes while a question's buttons stand where it would:
  // it stands clear of them, and so does one already up when the question comes.
  void aMessageKeepsClearOfTheButtonsOfTheLayerOnTop_data() {
    QTest::addColumn<bool>("layerFirst");
    QTest::newRow("the question first") << true;
    QTest::newRow("the message first") << false;
  }
  void aMessageKeepsClearOfTheButtonsOfTheLayerOnTop() {
    QFETCH(bool, layerFirst);
    const auto question = [this] {
      auto* card = new QWidget();
      auto* barrier = new ModalBarrier(_window.get(), card, QSizeF(1800, 1160));
      // Its two buttons along the card's bottom edge, across the middle of the window.
      for (const int x : {500, 1000}) {
        auto* button = new QPushButton(x == 500 ? QStringLiteral("Keep editing") : QStringLiteral("Discard"), card);
        button->setGeometry(QRect(card->mapFrom(_window.get(), QPoint(x, 1200 - 90)), QSize(420, 60)));
        button->show();
      }
      return barrier;
    };
    ModalBarrier* barrier = layerFirst ? question() : nullptr;
    QPointer<QWidget> message = showKind(*_host, QStringLiteral("titled"));
    if (!layerFirst) barrier = question();
    QVERIFY(message);
    const QList<QPushButton*> buttons = barrier->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 2);
    const auto clear = [&] {
      return std::none_of(buttons.cbegin(), buttons.cend(), [&](QPushButton* button) {
        return QRect(button->mapTo(_window.get(), QPoint(0, 0)), button->size()).intersects(message->geometry());
      });
    };
    QTRY_VERIFY(message->isVisible() && clear());
  }

  void plainSnackSitsAtTheBottom() {
    showPlainSnack(QStringLiteral("Wrong backend"), 6000);
    PlainSnackFrame* plain = _host->currentPlain();
    QVERIFY(plain != nullptr);
    QCOMPARE(plain->text(), QStringLiteral("Wrong backend"));
    QVERIFY(plain->geometry().bottom() > _window->height() - 40);
  }
};

QTEST_MAIN(TestSnackHost)
#include "tst_snack_host.moc"
