// A layer over the window next to a live patient's controls: they stay
// uncovered and take their own clicks, the layer's card keeps clear of them,
// and a layer that steps aside says why until it is back.
#include <QApplication>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>

#include "kit/widgets/live_cover.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/range_slider.h"
#include "kit/widgets/snack_host.h"
#include "support/frame_watch.h"

namespace {
// Runs `follow` with the window's new size each time it is resized.
class ResizeFollower final : public QObject {
 public:
  ResizeFollower(QWidget& window, std::function<void(const QSize&)> follow) : _follow(std::move(follow)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) _follow(static_cast<QWidget*>(watched)->size());
    return false;
  }

 private:
  std::function<void(const QSize&)> _follow;
};
}  // namespace

class TestLiveCover : public QObject {
  Q_OBJECT
  std::unique_ptr<QWidget> _window;
  QWidget* _live = nullptr;
  QPushButton* _terminate = nullptr;

  // A card on a barrier over the whole window, centred, as the console's dialogs are.
  ModalBarrier* cover(QWidget** card) {
    *card = new QWidget();
    (*card)->setObjectName(QStringLiteral("card"));
    return new ModalBarrier(_window.get(), *card, QSizeF(420, 260));
  }
  QRect inWindow(QWidget* widget) const { return QRect(widget->mapTo(_window.get(), QPoint(0, 0)), widget->size()); }
  void clickThroughWindow(QWidget* target) {
    // QTest dates each click past the double-click interval after the last: no two make a double click.
    QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, target->mapTo(_window.get(), target->rect().center()));
  }

 private slots:
  void init() {
    _window = std::make_unique<QWidget>();
    _window->resize(1200, 800);
    // The live card: across the top and over the window's middle.
    _live = new QWidget(_window.get());
    _live->setGeometry(100, 80, 900, 380);
    _terminate = new QPushButton(QStringLiteral("Terminate Session"), _live);
    _terminate->setGeometry(600, 250, 200, 40);
    LoadingOverlayWidget::keepAbove(_live);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() { _window.reset(); }

  void theLiveCardStaysUncoveredAndTheCardKeepsClear() {
    QWidget* card = nullptr;
    ModalBarrier* barrier = cover(&card);
    const QRect placed = inWindow(card);
    QVERIFY(placed.intersects(inWindow(_live)));
    new LiveCover(barrier, card);
    QTRY_VERIFY(!inWindow(card).intersects(inWindow(_live)));
    QVERIFY(_window->rect().contains(inWindow(card)));

    QSignalSpy pressed(_terminate, &QPushButton::clicked);
    clickThroughWindow(_terminate);
    QCOMPARE(pressed.count(), 1);
    // Elsewhere the barrier still takes the click.
    auto* beneath = new QPushButton(QStringLiteral("Beneath"), _window.get());
    beneath->setGeometry(20, 700, 60, 30);
    beneath->show();
    barrier->raise();
    QSignalSpy swallowed(beneath, &QPushButton::clicked);
    clickThroughWindow(beneath);
    QCOMPARE(swallowed.count(), 0);

    // The live card goes: the layer covers it all again, its card back where it was put.
    _live->hide();
    QTRY_VERIFY(barrier->mask().isEmpty());
    QTRY_COMPARE(inWindow(card), placed);
  }

  // The window shrinks (1920x1080 to 1366x768) and its layout moves the live
  // card, as the console's does, in the loop's turn after the resize: the open
  // area follows the card, and no frame shows it dimmed, not even the one
  // already due when it moved.
  void theOpenAreaFollowsALiveCardMovedByAResize() {
    auto* layout = new QVBoxLayout(_window.get());
    layout->addWidget(_live);
    // The console's screens take their measures from the window's size once it has changed.
    const auto scaled = [layout](const QSize& window) {
      layout->setContentsMargins(window.width() / 10, window.height() / 8, window.width() * 3 / 10,
                                 window.height() * 3 / 8);
    };
    ResizeFollower follower(*_window, scaled);
    // Opaque, as the console's cards are.
    _live->setAutoFillBackground(true);
    _window->resize(1920, 1080);
    QTRY_COMPARE(inWindow(_live), QRect(192, 135, 1152, 540));
    FrameWatch frames(*_window);
    QWidget* card = nullptr;
    ModalBarrier* barrier = cover(&card);
    new LiveCover(barrier, card);
    QTRY_COMPARE(barrier->mask(), QRegion(barrier->rect()).subtracted(QRegion(inWindow(_live))));
    QTRY_VERIFY(frames.framesAt(QSize(1920, 1080)) > 0);
    _window->resize(1366, 768);
    QTRY_COMPARE(inWindow(_live), QRect(136, 96, 821, 384));
    QTRY_COMPARE(barrier->mask(), QRegion(barrier->rect()).subtracted(QRegion(inWindow(_live))));
    QTRY_VERIFY(frames.framesAt(QSize(1366, 768)) > 0);
    QVERIFY2(frames.faultyFrames() == 0, qPrintable(frames.firstFault()));
  }

  // A popup is open (a calendar, a menu) and the doctor presses the live
  // card's Terminate: the press comes to the popup's window while the popup
  // holds the pointer (X11), or to the window beneath; the release, once the
  // popup is gone, to the window, or, sent while the popup still held the
  // pointer, to the popup's window, read after the loop has turned (under
  // load). The live control acts on that first click; any other control is
  // only the popup's closing click, as before. The popup is deleted either way.
  void aPressOnALiveControlUnderAPopupActsAtOnce_data() {
    QTest::addColumn<bool>("popupHoldsThePointer");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("releaseToThePopupLater");
    QTest::newRow("popup holds the pointer, live control") << true << true << false;
    QTest::newRow("window beneath, live control") << false << true << false;
    QTest::newRow("popup holds the pointer, other control") << true << false << false;
    QTest::newRow("window beneath, other control") << false << false << false;
    QTest::newRow("popup holds the press and the release, live control") << true << true << true;
    QTest::newRow("popup holds the press and the release, other control") << true << false << true;
  }
  void aPressOnALiveControlUnderAPopupActsAtOnce() {
    QFETCH(bool, popupHoldsThePointer);
    QFETCH(bool, live);
    QFETCH(bool, releaseToThePopupLater);
    auto* other = new QPushButton(QStringLiteral("Other"), _window.get());
    other->setGeometry(20, 700, 120, 40);
    other->show();
    // As the console's calendar and menus are.
    QPointer<QWidget> popup = new QWidget(_window.get(), Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGeometry(QRect(_window->mapToGlobal(QPoint(1000, 500)), QSize(150, 150)));
    popup->show();
    QTRY_COMPARE(QApplication::activePopupWidget(), popup.data());
    QPushButton* target = live ? _terminate : other;
    QSignalSpy clicked(target, &QPushButton::clicked);
    const QPoint global = target->mapToGlobal(target->rect().center());
    QWindow* pressed = popupHoldsThePointer ? popup->windowHandle() : _window->windowHandle();
    const QPointer<QWindow> released = releaseToThePopupLater ? popup->windowHandle() : _window->windowHandle();
    static int stamp = 0;
    stamp += 10000;
    qt_handleMouseEvent(pressed, pressed->mapFromGlobal(QPointF(global)), global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, {}, stamp);
    // Otherwise one after the other, as the window system sends them: nothing runs between.
    if (releaseToThePopupLater) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A window that is gone receives nothing: the release is lost with it.
    if (released) {
      qt_handleMouseEvent(released, released->mapFromGlobal(QPointF(global)), global, Qt::NoButton, Qt::LeftButton,
                          QEvent::MouseButtonRelease, {}, stamp + 80);
    }
    QTRY_VERIFY(!popup || !popup->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Nothing presses it again later either.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(clicked.count(), live ? 1 : 0);
    QVERIFY(!target->isDown());
    QVERIFY(popup.isNull());
  }

  // A live card comes while the doctor presses a button of the layer's card
  // (a frame drawn at the press would move the card): the live card is
  // uncovered at once, the card stays under the pointer until the release,
  // so the click counts, and then steps beside the live card.
  void aPressOnTheCardKeepsItInPlaceUntilReleased() {
    _live->hide();
    QWidget* card = nullptr;
    ModalBarrier* barrier = cover(&card);
    auto* button = new QPushButton(QStringLiteral("Close"), card);
    button->setGeometry(card->width() - 110, card->height() - 50, 100, 40);
    button->show();
    new LiveCover(barrier, card);
    QTRY_VERIFY(barrier->mask().isEmpty());
    const QRect before = inWindow(card);
    QVERIFY(before.intersects(QRect(100, 80, 900, 380)));
    QVERIFY(!inWindow(button).intersects(QRect(100, 80, 900, 380)));
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Shown, and pressed before the loop turns.
    _live->show();
    const QPoint at = button->mapTo(_window.get(), button->rect().center());
    QWindow* window = _window->windowHandle();
    static int stamp = 500000;
    stamp += 10000;
    qt_handleMouseEvent(window, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, {}, stamp);
    QCOMPARE(inWindow(card), before);
    QCOMPARE(barrier->mask(), QRegion(barrier->rect()).subtracted(QRegion(inWindow(_live))));
    QCoreApplication::processEvents();
    QCOMPARE(inWindow(card), before);
    qt_handleMouseEvent(window, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, {}, stamp + 80);
    QCOMPARE(clicked.count(), 1);
    QTRY_VERIFY(!inWindow(card).intersects(inWindow(_live)));
  }

  // Where a card goes, given where its owner wants it, around a live card
  // at (200,100) 400x300, in a 1000x700 area with 10 between card and room.
  void aCardStandsInTheRoomBesideTheLiveCards_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("placed");
    const QRect none;
    // Clear of the live card: where it was wanted.
    QTest::newRow("clear") << QRect(720, 500, 200, 150) << QSize() << QRect(720, 500, 200, 150);
    // Over it: into the room that holds it whole, moved no further than that takes.
    QTest::newRow("whole to the right") << QRect(500, 150, 250, 200) << QSize() << QRect(610, 150, 250, 200);
    QTest::newRow("whole below") << QRect(100, 300, 800, 200) << QSize() << QRect(100, 410, 800, 200);
    // Held whole nowhere: as large as a room lets it be, down to its smallest.
    QTest::newRow("smaller to the right") << QRect(100, 50, 600, 600) << QSize(200, 400) << QRect(610, 50, 390, 600);
    QTest::newRow("too large for any room") << QRect(100, 50, 600, 600) << QSize(300, 650) << none;
    QTest::newRow("keeps its size, no room") << QRect(100, 50, 600, 600) << QSize() << none;
  }
  void aCardStandsInTheRoomBesideTheLiveCards() {
    QFETCH(QRect, wanted);
    QFETCH(QSize, minimum);
    QFETCH(QRect, placed);
    const QRect area(0, 0, 1000, 700);
    const QRegion live(QRect(200, 100, 400, 300));
    const LiveCover::Fit fit = minimum.isValid() ? LiveCover::shrinksTo(minimum) : LiveCover::Fit(&LiveCover::keepsItsSize);
    const std::optional<QRect> spot = LiveCover::placeBeside(area, live, wanted, 10, fit);
    QCOMPARE(spot.value_or(QRect()), placed);
    if (spot) {
      QVERIFY(!live.intersects(*spot));
      QVERIFY(spot->size().width() <= wanted.width() && spot->size().height() <= wanted.height());
    }
  }

  // Its owner puts the card back over the live card (its content changed, it
  // is fitted again): before anything is drawn or clicked it stands beside
  // them again, where it stood.
  void aCardPlacedAgainByItsOwnerKeepsItsPlaceBesideTheLiveCards() {
    QWidget* card = nullptr;
    ModalBarrier* barrier = cover(&card);
    const QRect wanted = card->geometry();
    auto* live = new LiveCover(barrier, card);
    live->apply();
    const QRect beside = card->geometry();
    QVERIFY(!inWindow(card).intersects(inWindow(_live)));
    card->setGeometry(wanted);
    QCOMPARE(card->geometry(), beside);
    barrier->setMaxDesignSize(QSizeF(400, 250));
    QVERIFY(!inWindow(card).intersects(inWindow(_live)));
  }

  // A card that fits beside the live card nowhere: the layer says so and
  // hides, rather than standing cut under the card; once there is room (a
  // larger window, the live card gone) it is back, whole and beside it.
  void aLayerWithNoRoomSaysSoUntilThereIsRoom() {
    auto* card = new QWidget();
    auto* barrier = new ModalBarrier(_window.get(), card, QSizeF(640, 530));
    const QRect wanted = card->geometry();
    auto* live = new LiveCover(barrier, card);
    live->setFit(LiveCover::shrinksTo(QSize(560, 420)), QStringLiteral("The document"));
    QTRY_VERIFY(live->hasNoRoom());
    QVERIFY(barrier->isHidden());
    QCOMPARE(LiveCover::waitNoteText(_window.get()), LiveCover::noRoomText(QStringLiteral("The document")));

    _window->resize(1920, 1080);
    QTRY_VERIFY(!live->hasNoRoom());
    QVERIFY(barrier->isVisible());
    QVERIFY(!inWindow(card).intersects(inWindow(_live)));
    QVERIFY(_window->rect().contains(inWindow(card)));
    QVERIFY(card->width() >= 560 && card->height() >= 420);
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QString());

    _window->resize(1200, 800);
    QTRY_VERIFY(barrier->isHidden());
    _live->hide();
    QTRY_VERIFY(barrier->isVisible());
    QCOMPARE(card->geometry(), wanted);
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QString());
  }

  // The line of a layer that waits stands where a live card has just moved
  // (a resize lays the cards out again) and a frame is due before the loop's
  // next turn: that frame shows the line clear of the card, not over it.
  void theWaitNoteIsClearOfALiveCardInTheFrameAfterItMoves() {
    _live->setAutoFillBackground(true);
    auto* card = new QWidget();
    auto* barrier = new ModalBarrier(_window.get(), card, QSizeF(640, 530));
    auto* live = new LiveCover(barrier, card);
    live->setFit(LiveCover::shrinksTo(QSize(1100, 700)), QStringLiteral("The document"));
    QTRY_VERIFY(live->hasNoRoom());
    QWidget* note = _window->findChild<QWidget*>(QStringLiteral("cover_wait_note"));
    QVERIFY(note && note->isVisible());
    QVERIFY(!inWindow(note).intersects(inWindow(_live)));
    FrameWatch frames(*_window);
    // Down over the line, and a frame drawn at once.
    _live->setGeometry(100, 360, 900, 440);
    QVERIFY(inWindow(_live).intersects(inWindow(note)));
    QEvent frame(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(_window.get(), &frame);
    QCOMPARE(frames.frames(), 1);
    QVERIFY2(frames.faultyFrames() == 0, qPrintable(frames.firstFault()));
    QVERIFY(!inWindow(note).intersects(inWindow(_live)));
  }

  // The line of a layer that waits, over a screen with a range slider (there
  // already, or opened under the line): it leaves the slider uncovered where
  // it can, and a click on the line never reaches the slider, nor the live card.
  void theWaitNoteNeverPassesAClickToAControlItHides_data() {
    QTest::addColumn<QRect>("slider");
    QTest::addColumn<bool>("openedUnder");
    QTest::newRow("slider along the bottom") << QRect(40, 740, 1120, 50) << false;
    QTest::newRow("slider opened under the line") << QRect(40, 740, 1120, 50) << true;
    QTest::newRow("slider under the whole window") << QRect(0, 0, 1200, 800) << false;
  }
  void theWaitNoteNeverPassesAClickToAControlItHides() {
    QFETCH(QRect, slider);
    QFETCH(bool, openedUnder);
    auto* range = new RangeSlider(_window.get());
    range->setGeometry(slider);
    range->setBounds(0, 150);
    range->setRange(0, 150);
    range->lower();
    if (!openedUnder) range->show();
    QWidget* card = nullptr;
    (new LiveCover(cover(&card), card))->setSteppedAside(true, QStringLiteral("The dialog waits."));
    auto* note = _window->findChild<QWidget*>(QStringLiteral("cover_wait_note"));
    QTRY_VERIFY(note && note->isVisible());
    if (openedUnder) range->show();
    if (slider.height() < 100) QTRY_VERIFY(!inWindow(note).intersects(slider));
    QVERIFY(!inWindow(note).intersects(inWindow(_live)));
    QSignalSpy moved(range, &RangeSlider::rangeChanged);
    for (const QPoint at : {inWindow(note).center(), inWindow(note).topLeft() + QPoint(4, 4)}) {
      QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(moved.count(), 0);
    QCOMPARE(range->lower(), 0.0);
    QCOMPARE(range->upper(), 150.0);
  }

  // The line keeps a room of its own along the bottom: a page laid out in
  // the window ends above it, and so does a dialog's card centred on the
  // window; the room is given back once the line goes.
  void theWaitNoteKeepsRoomOfItsOwn() {
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // A page whose controls reach the window's bottom edge, under the live card.
    auto* page = new QWidget(_window.get());
    layout->addWidget(page);
    page->lower();
    auto* last = new QPushButton(QStringLiteral("⋮"), page);
    const auto placeLast = [page, last] { last->setGeometry(page->width() - 300, page->height() - 40, 260, 40); };
    ResizeFollower follow(*page, [&](const QSize&) { placeLast(); });
    placeLast();
    page->show();
    QTRY_COMPARE(page->height(), _window->height());
    // A dialog as tall as the window allows, with its button along the bottom.
    auto* card = new QWidget();
    auto* barrier = new ModalBarrier(_window.get(), card, QSizeF(1000, 2000));
    auto* ok = new QPushButton(QStringLiteral("Save"), card);
    ResizeFollower followCard(*card, [ok](const QSize& size) { ok->setGeometry(20, size.height() - 50, 120, 40); });
    QWidget* asideCard = nullptr;
    auto* aside = new LiveCover(cover(&asideCard), asideCard);
    aside->setSteppedAside(true, QStringLiteral("The introduction waits."));
    auto* note = _window->findChild<QWidget*>(QStringLiteral("cover_wait_note"));
    QTRY_VERIFY(note && note->isVisible());
    // Where the line was wanted, along the bottom: nothing it would stand over pushed it up.
    const QRect line = inWindow(note);
    QVERIFY(line.bottom() > _window->height() - 40);
    QVERIFY2(inWindow(last).bottom() < line.top(), qPrintable(QStringLiteral("the page's last control at y %1 is under the line at y %2")
                                                                    .arg(inWindow(last).y())
                                                                    .arg(line.y())));
    QVERIFY(inWindow(card).bottom() < line.top());
    QVERIFY(!inWindow(ok).intersects(line));
    QVERIFY(barrier->isVisible());

    aside->setSteppedAside(false, {});
    QTRY_COMPARE(page->height(), _window->height());
    QTRY_VERIFY(inWindow(card).bottom() > line.top());
  }

  void aLayerAsideSaysWhyUntilItIsBack() {
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    ModalBarrier* one = cover(&first);
    ModalBarrier* two = cover(&second);
    auto* a = new LiveCover(one, first);
    auto* b = new LiveCover(two, second);
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QString());
    a->setSteppedAside(true, QStringLiteral("The dialog waits."));
    b->setSteppedAside(true, QStringLiteral("The notice waits."));
    QVERIFY(one->isHidden() && two->isHidden());
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QStringLiteral("The dialog waits.\nThe notice waits."));
    auto* note = _window->findChild<QWidget*>(QStringLiteral("cover_wait_note"));
    QVERIFY(note);
    QVERIFY(!inWindow(note).intersects(inWindow(_live)));

    // A message along the bottom put up meanwhile ends left of the note, not under it.
    const auto heightFor = [](int) { return 60; };
    const QRect message = bottomSnackSpot(*_window, QRect(16, 800 - 16 - 60, 1200 - 32, 60), 16, heightFor);
    QVERIFY(!message.intersects(inWindow(note)));
    QVERIFY(message.width() > 200);

    a->setSteppedAside(false, {});
    QVERIFY(one->isVisible());
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QStringLiteral("The notice waits."));
    // A layer that goes while aside takes its line along.
    delete two;
    QTRY_COMPARE(LiveCover::waitNoteText(_window.get()), QString());
  }

  // Layers that wait while two or three lines show, gone one by one in either
  // order, at once or later, or with their window: none reads the window's
  // widgets through one half destroyed (a crash, or a sanitizer's finding),
  // and the line keeps the others' words until the last is gone.
  void layersGoingWhileLinesShowLeaveTheLineSound_data() {
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("later");
    QTest::addColumn<bool>("windowCloses");
    QTest::newRow("two, first goes first") << QList<int>{0, 1} << false << false;
    QTest::newRow("two, last goes first") << QList<int>{1, 0} << false << false;
    QTest::newRow("three, middle first") << QList<int>{1, 0, 2} << false << false;
    QTest::newRow("three, one with no room last") << QList<int>{0, 1, 2} << false << false;
    QTest::newRow("three, deleted later") << QList<int>{2, 1, 0} << true << false;
    QTest::newRow("two, window closes") << QList<int>{0, 1} << false << true;
    QTest::newRow("three, window closes") << QList<int>{0, 1, 2} << false << true;
  }
  void layersGoingWhileLinesShowLeaveTheLineSound() {
    QFETCH(QList<int>, order);
    QFETCH(bool, later);
    QFETCH(bool, windowCloses);
    QList<QPointer<ModalBarrier>> layers;
    QStringList lines;
    for (int i = 0; i < order.size(); ++i) {
      QWidget* card = nullptr;
      // The third waits for room rather than for the doctor.
      ModalBarrier* barrier = i == 2 ? new ModalBarrier(_window.get(), card = new QWidget(), QSizeF(640, 530)) : cover(&card);
      auto* live = new LiveCover(barrier, card);
      if (i == 2) {
        live->setFit(LiveCover::shrinksTo(QSize(560, 420)), QStringLiteral("The document"));
        QTRY_VERIFY(live->hasNoRoom());
        lines << LiveCover::noRoomText(QStringLiteral("The document"));
      } else {
        lines << QStringLiteral("Layer %1 waits.").arg(i);
        live->setSteppedAside(true, lines.constLast());
      }
      layers << barrier;
    }
    QTRY_COMPARE(LiveCover::waitNoteText(_window.get()).split(QLatin1Char('\n')).size(), order.size());
    if (windowCloses) {
      _window.reset();
      QTest::qWait(0);
      return;
    }
    for (const int index : std::as_const(order)) {
      if (later) {
        layers[index]->deleteLater();
      } else {
        delete layers[index].data();
      }
      QTRY_VERIFY(!layers[index]);
      lines.removeAll(index == 2 ? LiveCover::noRoomText(QStringLiteral("The document"))
                                 : QStringLiteral("Layer %1 waits.").arg(index));
      QTRY_COMPARE(LiveCover::waitNoteText(_window.get()), lines.join(QLatin1Char('\n')));
    }
  }

  // "Command sent" along the bottom and the wait note, whichever comes first,
  // and the note raised again a second later as the hold is refreshed: the
  // message is never under the note, nor the note under the message.
  void aMessageAndTheWaitNoteKeepClearOfEachOther_data() {
    QTest::addColumn<bool>("titled");
    QTest::addColumn<bool>("noteFirst");
    QTest::newRow("titled message, then the note") << true << false;
    QTest::newRow("the note, then a titled message") << true << true;
    QTest::newRow("plain message, then the note") << false << false;
    QTest::newRow("the note, then a plain message") << false << true;
  }
  void aMessageAndTheWaitNoteKeepClearOfEachOther() {
    QFETCH(bool, titled);
    QFETCH(bool, noteFirst);
    auto* host = new SnackHost(_window.get());
    QWidget* card = nullptr;
    auto* live = new LiveCover(cover(&card), card);
    const QString why = QStringLiteral("The introduction waits while a patient on Home needs your attention.");
    const auto showMessage = [&] {
      if (titled) {
        host->showTitledSnack({.title = QStringLiteral("Command sent"),
                               .message = QStringLiteral("Resume command sent to patient.")});
      } else {
        host->showPlainSnack(QStringLiteral("Resume command sent to patient."), 4000);
      }
    };
    if (noteFirst) {
      live->setSteppedAside(true, why);
      showMessage();
    } else {
      showMessage();
      live->setSteppedAside(true, why);
    }
    QWidget* message = titled ? static_cast<QWidget*>(host->currentTitled()) : host->currentPlain();
    auto* note = _window->findChild<QWidget*>(QStringLiteral("cover_wait_note"));
    QVERIFY(message && message->isVisible() && note && note->isVisible());
    for (int refresh = 0; refresh < 2; ++refresh) {
      QVERIFY2(!message->geometry().intersects(note->geometry()),
               qPrintable(QStringLiteral("message %1,%2 %3x%4 overlaps the note %5,%6 %7x%8")
                              .arg(message->x()).arg(message->y()).arg(message->width()).arg(message->height())
                              .arg(note->x()).arg(note->y()).arg(note->width()).arg(note->height())));
      QVERIFY(_window->rect().contains(message->geometry()) && _window->rect().contains(note->geometry()));
      // A second later the hold is refreshed: the note is placed and raised again.
      live->setSteppedAside(true, why);
    }
  }
};

QTEST_MAIN(TestLiveCover)
#include "tst_live_cover.moc"
