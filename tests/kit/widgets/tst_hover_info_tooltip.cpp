/*
 * Drives a HoverInfoTooltip in a real window with a simulated mouse and checks its card's
 * position, pages, text, closing and counted automatic openings. Each test starts with an emptied
 * key-value box, a new 1280 x 800 window and the pointer parked in a corner, then places a tooltip
 * and looks up the card's parts by object name. The placement arithmetic is also tested alone, as
 * a table of plain numbers. Opening and delayed closing need turns of the event loop, so those
 * checks retry, while button presses are expected to close the card at once.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTest>

#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/hover_info_tooltip.h"
#include "support/timer_sentinel.h"

namespace {

// The labels hold rich text, so the markup is parsed away and tests compare only the words a
// reader sees.
QString plainText(const QLabel* label) {
  QTextDocument document;
  document.setHtml(label->text());
  return document.toPlainText();
}

// The fixed 16 x 16 size feeds the expected positions below: an icon placed at y = 100 ends at
// 116, and one at x = 600 has its centre at 608.
QWidget* iconBox() {
  auto* icon = new QWidget;
  icon->setFixedSize(16, 16);
  return icon;
}

// Ends in the same id that place() gives the tooltip; the two must change together, or the counter
// tests would look at a key the tooltip doesn't use.
const QString kKey = QStringLiteral("hoverTooltipAutoShowCount:filterInfo");

}  // namespace

// Qt Test runs the private slots only, so the helpers stay in the plain private section. A slot
// ending in _data fills the table for the test of the same name.
class TestHoverInfoTooltip : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  // 1280 x 800: scale, width scale and height scale are all 1.
  std::unique_ptr<QWidget> _window;

  // The window is the tooltip's parent and so deletes it. With the default limit of 0 the card
  // never opens by itself, which leaves hovering as the only cause in most tests.
  HoverInfoTooltip* place(const QStringList& messages, QPoint at, int autoShowLimit = 0,
                          std::chrono::milliseconds autoShowDuration = std::chrono::seconds(3)) {
    auto* tooltip = new HoverInfoTooltip({.id = QStringLiteral("filterInfo"), .messages = messages, .icon = iconBox(),
                                          .autoShowLimit = autoShowLimit, .autoShowDuration = autoShowDuration},
                                         _window.get());
    tooltip->move(at);
    // No layout manages the tooltip, so it has to be given its size by hand.
    tooltip->resize(tooltip->sizeHint());
    tooltip->show();
    return tooltip;
  }

  // Only the card on screen: a page turn leaves the old one to be deleted later.
  template <class T = QWidget>
  T* shown(const QString& name) const {
    // Searches all descendants, not just direct children. A null result means that nothing of that
    // name is visible, which several tests check for.
    for (T* child : _window->findChildren<T*>(name))
      if (child->isVisible()) return child;
    return nullptr;
  }

  void hover(QWidget* widget) {
    QTest::mouseMove(_window.get(), widget->mapTo(_window.get(), widget->rect().center()));
  }
  // The bottom left corner, clear of every icon position and card used in the hover tests.
  void moveAway() { QTest::mouseMove(_window.get(), QPoint(5, 795)); }

  static void press(QAbstractButton* button) {
    // On a null button this records the failure and returns from press() only; the calling test
    // goes on to its next line.
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

 private slots:
  void initTestCase() {
    QVERIFY(_dir.isValid());
    // Opened once for the whole run, in a temporary directory; init() empties the box so that no
    // test sees another's counter.
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
  }
  void cleanupTestCase() { KeyValueStore::instance().close(); }

  void init() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    KeyValueStore::instance().defaultBox().clear();
    _window = std::make_unique<QWidget>();
    _window->resize(1280, 800);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // Parked only once the window is exposed, so that a later hover() is a true entry onto the
    // icon.
    moveAway();
  }
  // Takes the tooltip down with the window, along with anything else a test parented to it.
  void cleanup() { _window.reset(); }

  // The card is centred under the icon, then kept 12 from the overlay's sides; the arrow points at
  // the icon's centre but stays 16 from the card's ends. In the first row the centre is 608, so
  // left is 608 - 152.5 = 455.5. The card goes below when there is room for 150 there, or when
  // above has no more room than below.
  void placement_data() {
    QTest::addColumn<QSizeF>("overlay");
    QTest::addColumn<QPointF>("icon");
    QTest::addColumn<double>("cardWidth");
    QTest::addColumn<double>("left");
    QTest::addColumn<bool>("below");
    QTest::addColumn<double>("arrowX");
    // The icon is 16 x 16 throughout.
    QTest::newRow("centred, plenty of room below") << QSizeF(1280, 800) << QPointF(600, 100) << 305.0 << 455.5 << true << 152.5;
    // Room below is 800 - 684 - 16 = 100, under 150, and 684 above is more.
    QTest::newRow("100 below in 800 high: above") << QSizeF(1280, 800) << QPointF(600, 684) << 305.0 << 455.5 << false << 152.5;
    // Below is short of 150 by one, yet still the roomier side, so the card stays there.
    QTest::newRow("149 below, 140 above: below") << QSizeF(1280, 305) << QPointF(600, 140) << 305.0 << 455.5 << true << 152.5;
    QTest::newRow("149 below, 160 above: above") << QSizeF(1280, 325) << QPointF(600, 160) << 305.0 << 455.5 << false << 152.5;
    // Exactly 150 is enough, even with 600 free above: the limit is inclusive.
    QTest::newRow("150 below with more above: below") << QSizeF(1280, 766) << QPointF(600, 600) << 305.0 << 455.5 << true << 152.5;
    // Centring would give 8 - 152.5 = -144.5, so left is held at 12; the arrow, at 8 - 12 = -4, is
    // held at 16.
    QTest::newRow("far left edge") << QSizeF(1280, 800) << QPointF(0, 100) << 305.0 << 12.0 << true << 16.0;
    // The icon's centre is 1272. Left is held at 1280 - 305 - 12 = 963, and the arrow, at 1272 -
    // 963 = 309, at 305 - 16 = 289.
    QTest::newRow("far right edge") << QSizeF(1280, 800) << QPointF(1264, 100) << 305.0 << 963.0 << true << 289.0;
    // The right-hand bound, 200 - 305 - 12 = -117, lies left of the left-hand one; the left margin
    // wins. The arrow is at 158 - 12 = 146.
    QTest::newRow("overlay narrower than the card") << QSizeF(200, 800) << QPointF(150, 100) << 305.0 << 12.0 << true << 146.0;
    // The insets cross here, 16 from the left against 20 - 16 = 4 from the right, and the left one
    // wins.
    QTest::newRow("card too narrow for the arrow insets") << QSizeF(1280, 800) << QPointF(600, 100) << 20.0 << 598.0 << true << 16.0;
  }
  void placement() {
    QFETCH(QSizeF, overlay);
    QFETCH(QPointF, icon);
    QFETCH(double, cardWidth);
    const TooltipPlacement placement = computeTooltipPlacement(overlay, QSizeF(16, 16), icon, cardWidth);
    QTEST(placement.left, "left");
    QTEST(placement.below, "below");
    QTEST(placement.arrowX, "arrowX");
  }

  void hoverOpensTheCardBelowAndLeavingClosesIt() {
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    QWidget* card = tooltip->card();
    // The computed left of 455.5 lands on pixel 456. The icon ends at 116 and the gap is 12, so
    // the top is 128.
    QCOMPARE(card->geometry(), QRect(456, 116 + 12, 305, card->height()));
    // Below: the arrow first, between icon and card.
    QCOMPARE(shown(QStringLiteral("hover_tooltip_arrow"))->y(), 0);
    QCOMPARE(tooltip->backdrop()->geometry(), _window->rect());

    moveAway();
    // Leaving only starts the hiding's wait; the card must still be up right after the move.
    QVERIFY(tooltip->isOpen());
    QTRY_VERIFY(!tooltip->isOpen());
    QTRY_VERIFY(shown(QStringLiteral("hover_tooltip_backdrop")) == nullptr);
  }

  void opensAboveWhenTheRoomBelowIsShort() {
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter\nWhat each chip keeps")}, QPoint(600, 684));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    QWidget* card = tooltip->card();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge that
    // stands 12 over the icon.
    QCOMPARE(card->geometry().bottom() + 1, 684 - 12);
    QWidget* arrow = shown(QStringLiteral("hover_tooltip_arrow"));
    QCOMPARE(arrow->geometry().bottom(), card->height() - 1);
  }

  void movingFromTheIconOntoTheCardKeepsItOpen() {
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    // Entering the card must call off the hiding that leaving the icon began.
    hover(shown(QStringLiteral("hover_tooltip_card")));
    // Past the hiding's wait.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(HoverInfoTooltip::kHideDelayMs)));
    QVERIFY(tooltip->isOpen());
    // Back onto the icon, then away from both.
    hover(tooltip);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(HoverInfoTooltip::kHideDelayMs)));
    QVERIFY(tooltip->isOpen());
    moveAway();
    QTRY_VERIFY(!tooltip->isOpen());
  }

  void aSingleMessageHasNoDotsAndOneGotIt() {
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    QVERIFY(shown(QStringLiteral("hover_tooltip_dots")) == nullptr);
    QVERIFY(shown(QStringLiteral("hover_tooltip_next")) == nullptr);
    QVERIFY(shown(QStringLiteral("hover_tooltip_skip")) == nullptr);
    auto* gotIt = shown<QAbstractButton>(QStringLiteral("hover_tooltip_got_it"));
    QVERIFY(gotIt != nullptr);
    QCOMPARE(gotIt->text(), QStringLiteral("Got it"));
    // At the right end, inside the 21-pixel padding.
    QWidget* card = shown(QStringLiteral("hover_tooltip_card"));
    QCOMPARE(gotIt->geometry().right() + 1, card->width() - 21);
    press(gotIt);
    QVERIFY(!tooltip->isOpen());
  }

  void threePagesTurnAndCloseAndReopenAtTheFirst() {
    HoverInfoTooltip* tooltip = place({QStringLiteral("All"), QStringLiteral("Active"), QStringLiteral("Inactive")},
                                      QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    // Pages 0 and 1 offer Next and Skip; the second press leads to page 2, the last, which has Got
    // it alone. The buttons are looked up anew on each page because a turn replaces the card.
    for (int page = 0; page < 2; ++page) {
      QCOMPARE(tooltip->pageIndex(), page);
      QVERIFY(shown(QStringLiteral("hover_tooltip_dots")) != nullptr);
      QVERIFY(shown(QStringLiteral("hover_tooltip_got_it")) == nullptr);
      QVERIFY(shown<QAbstractButton>(QStringLiteral("hover_tooltip_skip")) != nullptr);
      press(shown<QAbstractButton>(QStringLiteral("hover_tooltip_next")));
    }
    QCOMPARE(tooltip->pageIndex(), 2);
    QCOMPARE(plainText(shown<QLabel>(QStringLiteral("hover_tooltip_title"))), QStringLiteral("Inactive"));
    QVERIFY(shown(QStringLiteral("hover_tooltip_next")) == nullptr);
    QVERIFY(shown(QStringLiteral("hover_tooltip_skip")) == nullptr);
    press(shown<QAbstractButton>(QStringLiteral("hover_tooltip_got_it")));
    QVERIFY(!tooltip->isOpen());

    // Leaves first, so that the hover counts as a new entry; the card then starts at page 0, not
    // at the page it closed on.
    moveAway();
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    QCOMPARE(tooltip->pageIndex(), 0);
    press(shown<QAbstractButton>(QStringLiteral("hover_tooltip_next")));
    press(shown<QAbstractButton>(QStringLiteral("hover_tooltip_skip")));
    QVERIFY(!tooltip->isOpen());
  }

  void aMessageSplitsIntoTitleAndBodyAtItsFirstLineBreak_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasBody");
    QTest::addColumn<QString>("body");
    QTest::newRow("no line break: all title") << "Course status" << "Course status" << false << "";
    QTest::newRow("one line break") << "Course status\nActive ones only" << "Course status" << true << "Active ones only";
    // Only the first break splits; the second stays inside the body.
    QTest::newRow("two line breaks: a two-line body") << "Course status\nActive\nInactive" << "Course status" << true
                                                      << "Active\nInactive";
  }
  void aMessageSplitsIntoTitleAndBodyAtItsFirstLineBreak() {
    QFETCH(QString, message);
    QFETCH(bool, hasBody);
    HoverInfoTooltip* tooltip = place({message}, QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    auto* title = shown<QLabel>(QStringLiteral("hover_tooltip_title"));
    QTEST(plainText(title), "title");
    QCOMPARE(title->font().weight(), QFont::Bold);
    QCOMPARE(title->font().pixelSize(), 12);
    auto* body = shown<QLabel>(QStringLiteral("hover_tooltip_body"));
    QCOMPARE(body != nullptr, hasBody);
    // A message without a break has no body label at all, so the remaining checks don't apply.
    if (body == nullptr) return;
    QTEST(plainText(body), "body");
    QCOMPARE(body->font().weight(), QFont::Normal);
    // The body starts 4 x scale under the title.
    QCOMPARE(body->y(), title->geometry().bottom() + 1 + 4);
  }

  void theBackdropDimsButLetsClicksThrough() {
    auto* beneath = new QPushButton(QStringLiteral("Beneath"), _window.get());
    beneath->setGeometry(100, 500, 120, 40);
    beneath->show();
    QSignalSpy clicked(beneath, &QPushButton::clicked);
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    // childAt() passes over widgets transparent to the mouse, so finding the button shows that the
    // backdrop doesn't take its clicks.
    QCOMPARE(_window->childAt(beneath->geometry().center()), beneath);
    QTest::mouseClick(beneath, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    // The dim layer lies over the page: a white window reads darker there.
    const QColor dimmed = _window->grab().toImage().pixelColor(40, 40);
    QVERIFY(dimmed.lightness() < _window->palette().color(QPalette::Window).lightness());
  }

  void destroyingTheTooltipTakesItsCardAlong() {
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100));
    hover(tooltip);
    QTRY_VERIFY(tooltip->isOpen());
    QPointer<QWidget> card = tooltip->card();
    QPointer<QWidget> backdrop = tooltip->backdrop();
    delete tooltip;
    // Checked with no turn of the loop in between: the card and backdrop must go within the
    // tooltip's own destruction, not by a deferred delete.
    QVERIFY(card.isNull());
    QVERIFY(backdrop.isNull());
  }

  void autoShowCountsPerId_data() {
    QTest::addColumn<QString>("stored");  // JSON text; empty for none
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("after");  // JSON text; empty for none
    QTest::newRow("limit 0 never opens nor writes") << "" << 0 << false << "";
    QTest::newRow("first time under the limit") << "" << 1 << true << "1";
    QTest::newRow("counter below the limit") << "1" << 3 << true << "2";
    QTest::newRow("counter at the limit") << "2" << 2 << false << "2";
    // The stored value is a JSON string; it is read as 1, below the limit of 2, and written back
    // as the number 2.
    QTest::newRow("counter kept as text") << "\"1\"" << 2 << true << "2";
    QTest::newRow("not a number counts as 0") << "\"often\"" << 1 << true << "1";
  }
  void autoShowCountsPerId() {
    QFETCH(QString, stored);
    QFETCH(int, limit);
    QFETCH(bool, opens);
    QFETCH(QString, after);
    Box& box = KeyValueStore::instance().defaultBox();
    // An empty column leaves the key out of the box, as on a first run.
    if (!stored.isEmpty()) QVERIFY(box.put(kKey, nlohmann::json::parse(stored.toStdString())));

    // The pointer is parked away from the icon, so an opening can come only from the automatic
    // showing. The 300 ms duration lets the card close well inside the 2000 ms allowed below.
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100), limit, std::chrono::milliseconds(300));
    QVERIFY(!tooltip->isOpen());
    if (opens) {
      QTRY_VERIFY(tooltip->isOpen());
    } else {
      // Its first frame has come and gone.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      QVERIFY(!tooltip->isOpen());
    }
    // Read without retrying: the raised count must already be stored once the card is seen open.
    if (after.isEmpty())
      QVERIFY(!box.contains(kKey));
    else
      QCOMPARE(box.get(kKey), std::optional(nlohmann::json::parse(after.toStdString())));
    // One opening per showing of the screen, and it closes by itself.
    if (opens) QTRY_VERIFY_WITH_TIMEOUT(!tooltip->isOpen(), 2000);
  }

  void aTooltipHiddenBeforeItsFirstFrameDoesNotAutoShow() {
    // With a limit of 5 and no stored count, only the early hiding can keep the card shut; it must
    // not use up a showing either.
    HoverInfoTooltip* tooltip = place({QStringLiteral("Status filter")}, QPoint(600, 100), 5);
    tooltip->hide();
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(!tooltip->isOpen());
    QVERIFY(!KeyValueStore::instance().defaultBox().contains(kKey));
  }
};

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestHoverInfoTooltip)
#include "tst_hover_info_tooltip.moc"
