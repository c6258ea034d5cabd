/*
 * Checks a page view that takes on the height of its current page, using real widgets in a shown
 * window. A Wizard bundles the window, the controller and pages of known heights; tests move the
 * controller or resize a page's content and then watch the view's target height and its shown
 * height. The two differ while an animation runs, so tests stretch the animation when they need to
 * look inside it and use settled() when they want its end.
 */
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "external/expandable_page_view/expandable_page_view.h"
#include "external/expandable_page_view/page_controller.h"

namespace {

// A page laid out like a screen: a layout around a block of content whose
// height the test changes.
struct Page {
  // Copying a Page copies just the pointers, so the copy in the Wizard's list refers to the same
  // widgets as the one it was made from.
  QWidget* widget = new QWidget;
  QWidget* content = new QWidget;

  explicit Page(int height) {
    auto* layout = new QVBoxLayout(widget);
    // Without margins the page is exactly as tall as its content, so tests can compare the view
    // with the content height directly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->setFixedHeight(height);
  }
};

// A window holding a view of pages with the given heights.
struct Wizard {
  QWidget window;
  PageController controller;
  QList<Page> pages;
  ExpandablePageView* view = nullptr;

  explicit Wizard(const QList<int>& heights, int initialPage = 0) : controller(initialPage) {
    QList<QWidget*> widgets;
    for (int h : heights) {
      pages.append(Page(h));
      widgets << pages.last().widget;
    }
    auto* layout = new QVBoxLayout(&window);
    view = new ExpandablePageView(widgets, &controller);
    layout->addWidget(view);
    // The stretch takes up the rest of the window, leaving the view at its own height. At 900 the
    // window is also taller than any page used here.
    layout->addStretch();
    window.resize(600, 900);
  }

  bool show() {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
  }

  // Settles on the current page's measured height.
  bool settled(int height) {
    // Both values are needed: the target is reached before the animation ends, and the shown
    // height may merely pass through the wanted value on its way elsewhere.
    return QTest::qWaitFor([&] { return view->targetHeight() == height && view->height() == height; });
  }
};

}  // namespace

class TestExpandablePageView : public QObject {
  Q_OBJECT
 private slots:
  void opensAtTheFirstPagesHeightAtOnce() {
    Wizard w({400, 200, 300});
    QCOMPARE(w.view->height(), 0);
    QVERIFY(w.show());
    QTRY_COMPARE(w.view->sizes().value(0), 400.0);
    // No page change yet: the measured height applies without animation.
    QCOMPARE(w.view->height(), 400);
    QVERIFY(!w.view->shouldAnimate());
    // Pages that were never in sight are not measured.
    QCOMPARE(w.view->sizes().value(2), 0.0);
  }

  void pageNeverShownBeforeHeadsForZeroThenForItsHeight() {
    Wizard w({400, 200, 300});
    QVERIFY(w.show());
    QVERIFY(w.settled(400));

    // Page 2 has no measured height yet, so the target drops from 400 to 0 until the page is laid
    // out, and then becomes 300. The shown height is still 400 right after the jump.
    w.controller.jumpToPage(2);
    QCOMPARE(w.view->currentPage(), 2);
    QCOMPARE(w.view->previousPage(), 0);
    QVERIFY(w.view->shouldAnimate());
    QCOMPARE(w.view->targetHeight(), 0.0);
    QCOMPARE(w.view->height(), 400);
    QVERIFY(w.settled(300));
  }

  void retargetingStartsFromTheHeightShownAtThatMoment() {
    Wizard w({400, 200, 300, 100}, 3);
    QVERIFY(w.show());
    QVERIFY(w.settled(100));
    w.controller.jumpToPage(1);
    QVERIFY(w.settled(200));

    // Slow enough to catch the view between 200 and 100. The default is restored further down so
    // that the final height is reached within the waiting time.
    w.view->setAnimationDuration(2000);
    w.controller.jumpToPage(3);
    QCOMPARE(w.view->previousPage(), 1);
    QCOMPARE(w.view->height(), 200);
    // Part-way down, the view is sent to a taller page: it turns from where it is.
    QTRY_VERIFY(w.view->height() < 190 && w.view->height() > 100);
    const int shown = w.view->height();
    w.controller.jumpToPage(0);
    QCOMPARE(w.view->previousPage(), 3);
    QVERIFY(qAbs(w.view->height() - shown) <= 1);
    w.view->setAnimationDuration(ExpandablePageView::kDefaultAnimationDurationMs);
    QVERIFY(w.settled(400));
  }

  void heightFollowsTheNearestWholePage_data() {
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("currentPage");
    QTest::addColumn<int>("previousPage");
    QTest::addColumn<int>("height");
    // Each row starts on page 1, reached from page 0. Position 1.49 rounds to 1 and changes
    // nothing, 1.5 rounds to 2 and makes 1 the previous page, and 9.0 is held at the last page, 3.
    QTest::newRow("1.49 stays") << 1.49 << 1 << 0 << 200;
    QTest::newRow("1.5 moves on") << 1.5 << 2 << 1 << 300;
    QTest::newRow("0.51 stays") << 0.51 << 1 << 0 << 200;
    QTest::newRow("0.49 moves back") << 0.49 << 0 << 1 << 400;
    QTest::newRow("past the last page") << 9.0 << 3 << 1 << 100;
  }
  void heightFollowsTheNearestWholePage() {
    QFETCH(double, position);
    QFETCH(int, currentPage);
    QFETCH(int, previousPage);
    QFETCH(int, height);
    // Open on the last page first so that every page has been measured.
    Wizard w({400, 200, 300, 100}, 3);
    QVERIFY(w.show());
    QVERIFY(w.settled(100));
    for (int page : {2, 0, 1}) {
      w.controller.jumpToPage(page);
      QVERIFY(w.settled(w.pages[page].content->height()));
    }

    w.controller.jumpTo(position);
    QCOMPARE(w.view->currentPage(), currentPage);
    QCOMPARE(w.view->previousPage(), previousPage);
    QVERIFY(w.settled(height));
  }

  void initialPageBeyondTheLastOpensOnTheLast() {
    // With three pages, 7 is brought down to index 2, and the page before it counts as the
    // previous one.
    Wizard w({400, 200, 300}, 7);
    QCOMPARE(w.view->currentPage(), 2);
    QCOMPARE(w.view->previousPage(), 1);
    QVERIFY(w.show());
    QVERIFY(w.settled(300));
  }

  void growingPageIsFollowedAnimatedOnlyAfterAPageChange_data() {
    QTest::addColumn<bool>("pageChangedBefore");
    QTest::newRow("before any page change") << false;
    QTest::newRow("after a page change") << true;
  }
  void growingPageIsFollowedAnimatedOnlyAfterAPageChange() {
    QFETCH(bool, pageChangedBefore);
    Wizard w({400, 200});
    QVERIFY(w.show());
    QVERIFY(w.settled(400));
    if (pageChangedBefore) {
      w.controller.jumpToPage(1);
      QVERIFY(w.settled(200));
      w.controller.jumpToPage(0);
      QVERIFY(w.settled(400));
    }
    // With a minute-long animation the shown height tells the cases apart: exactly 500 means it
    // was applied at once, less than 500 means it is being animated.
    w.view->setAnimationDuration(60000);

    w.pages[0].content->setFixedHeight(500);
    QTRY_COMPARE(w.view->targetHeight(), 500.0);
    if (pageChangedBefore) {
      QVERIFY(w.view->height() < 500);
    } else {
      QCOMPARE(w.view->height(), 500);
    }
  }

  void tallerPageIsCutOffAtTheViewsEdge() {
    Wizard w({400, 200});
    QVERIFY(w.show());
    QVERIFY(w.settled(400));
    w.view->setAnimationDuration(60000);
    // Going away and back leaves page 0 current but counts as a page change, so the growth to 700
    // is animated.
    w.controller.jumpToPage(1);
    w.controller.jumpToPage(0);
    w.pages[0].content->setFixedHeight(700);
    QTRY_COMPARE(w.view->targetHeight(), 700.0);
    // The page has its full height while the view is still catching up.
    QCOMPARE(w.pages[0].widget->height(), 700);
    QVERIFY(w.view->height() < 700);
    const QRect seen = w.pages[0].widget->visibleRegion().boundingRect();
    QVERIFY(seen.height() <= w.view->height());
  }

  void followsOnlyTheControllerItHolds() {
    Wizard w({400, 200, 300});
    QVERIFY(w.show());
    QVERIFY(w.settled(400));
    PageController other(0);
    w.view->setController(&other);
    QVERIFY(!w.controller.hasClients());
    QVERIFY(other.hasClients());

    w.controller.jumpToPage(1);
    QCOMPARE(w.view->currentPage(), 0);
    other.jumpToPage(2);
    QCOMPARE(w.view->currentPage(), 2);
    QCOMPARE(w.view->sizes().value(0), 400.0);

    // Deleted while the other controller still exists, so its loss of the client can be observed.
    delete w.view;
    QVERIFY(!other.hasClients());
  }

  void animatedMoveChangesPageOnceHalfWay() {
    Wizard w({400, 200});
    QVERIFY(w.show());
    QVERIFY(w.settled(400));
    QList<int> seen;
    connect(&w.controller, &PageController::scrolled, w.view, [&] {
      // Notes a page only when it differs from the last one noted; a flicker around the halfway
      // point would add further entries to the expected 0, 1.
      if (seen.isEmpty() || seen.last() != w.view->currentPage()) seen << w.view->currentPage();
      // The page slides in step with the position.
      QCOMPARE(w.pages[1].widget->mapTo(w.view, QPoint(0, 0)).x(), qRound((1 - w.controller.page()) * w.view->width()));
    });
    w.controller.animateToPage(1, 300, QEasingCurve::OutCubic);
    QTRY_COMPARE(w.controller.page(), 1.0);
    QVERIFY(w.settled(200));
    QCOMPARE(seen, (QList<int>{0, 1}));
  }
};

// Unlike a test without a GUI, this one needs a full application object, since it creates and
// shows widgets.
QTEST_MAIN(TestExpandablePageView)
#include "tst_expandable_page_view.moc"
