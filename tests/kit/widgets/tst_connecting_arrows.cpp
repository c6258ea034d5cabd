/*
 * Tests arrows drawn between boxes, from bare geometry up to pixels on screen. The first tests
 * feed numbers to getArrow, anchorPoint and createPath and compare the points that come out. The
 * later ones build a small widget tree with Diagram, let elements register with the container by
 * id, and read back what ArrowPainter::strokes computes from the current layout. Two of them also
 * read painted pixels, because right strokes do not prove that a repaint took place. Tests that
 * depend on painting or on shown widgets wait for the window to be exposed first.
 */
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>

#include "kit/widgets/arrow_container.h"
#include "kit/widgets/arrow_element.h"
#include "kit/widgets/arrow_painter.h"
#include "kit/widgets/connecting_arrows.h"

namespace {

// 36 degrees, measured between the shaft and one head stroke, so the whole head opens to 72.
constexpr double kTipAngle = std::numbers::pi / 5;

// Compares each axis on its own, with the tolerance included. A NaN coordinate fails both
// comparisons and so never counts as near.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6) {
  return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// The two head strokes of a path from createPath, as (from, to) pairs.
QList<QLineF> headStrokes(const QPainterPath& path) {
  // This relies on the shaft being stored as a curve: its elements are not of type LineToElement,
  // so only the head's straight strokes are collected.
  QList<QLineF> strokes;
  // Starts at 1 because a line's starting point is the element before it, and element 0 has none.
  for (int i = 1; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type != QPainterPath::LineToElement) continue;
    const QPainterPath::Element from = path.elementAt(i - 1);
    strokes << QLineF(QPointF(from.x, from.y), QPointF(e.x, e.y));
  }
  return strokes;
}

// What the window shows now, as painted into its backing store; a grab()
// would paint afresh and hide a missed repaint.
QImage shownImage(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

// A container whose child places its elements by hand, so their boxes are
// known exactly.
struct Diagram {
  // Held by value and parent of the container, so the widgets under it go when the Diagram goes;
  // the tests delete nothing unless deletion is what they test.
  QWidget window;
  QWidget* board = new QWidget;
  ArrowContainer* container;

  Diagram() {
    container = new ArrowContainer(board, &window);
    // Container and window share origin and size, so a point in container coordinates is the same
    // point in a grab of the window.
    container->setGeometry(0, 0, 400, 400);
    window.resize(400, 400);
  }

  // Leaving targetId empty makes a box that only receives arrows. A source may name a target that
  // is created later, since ids are looked up when the strokes are computed. The default anchors
  // suit boxes stacked vertically; tests with boxes side by side replace them.
  ArrowElement* box(const QString& id, const QRect& geometry, const QString& targetId = {}) {
    auto* element = new ArrowElement(id, new QWidget, board);
    element->setGeometry(geometry);
    element->setTargetId(targetId);
    element->setSourceAnchor(ArrowAnchor::bottomCenter);
    element->setTargetAnchor(ArrowAnchor::topCenter);
    return element;
  }

  // Asks the painter for its strokes directly, so it works without a paint event and even before
  // the window is shown.
  QStringList drawnSources() const {
    QStringList ids;
    for (const ArrowStroke& s : ArrowPainter::strokes(*container)) ids << s.sourceId;
    return ids;
  }
};

}  // namespace

// A slot ending in _data supplies the rows for the slot of the same name without the suffix, and
// each QFETCH name must match a column added there.
class TestConnectingArrows : public QObject {
  Q_OBJECT
 private slots:
  void paddingPullsTheEndsIn_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("padStart");
    QTest::addColumn<double>("padEnd");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("no padding") << QPointF(0, 0) << QPointF(100, 0) << 0.0 << 0.0 << QPointF(0, 0) << QPointF(100, 0);
    QTest::newRow("10 and 10 over 100") << QPointF(0, 0) << QPointF(100, 0) << 10.0 << 10.0 << QPointF(10, 0)
                                        << QPointF(90, 0);
    QTest::newRow("right to left") << QPointF(100, 5) << QPointF(0, 5) << 10.0 << 20.0 << QPointF(90, 5)
                                   << QPointF(20, 5);
    // The line is 50 long with direction (0.6, 0.8): 5 along it gives (3, 4), and stopping 10
    // short, at 40, gives (24, 32).
    QTest::newRow("diagonal 3-4-5") << QPointF(0, 0) << QPointF(30, 40) << 5.0 << 10.0 << QPointF(3, 4)
                                    << QPointF(24, 32);
    // ps = min(100 - 80, 80): a start padding past half-way is cut down.
    QTest::newRow("start padding past half") << QPointF(0, 0) << QPointF(100, 0) << 80.0 << 0.0 << QPointF(20, 0)
                                             << QPointF(100, 0);
    // ps = min(40 - 30, 30) = 10, pe = min(40 - 10, 30) = 30: both ends 10 from the source.
    QTest::newRow("30 and 30 over 40") << QPointF(0, 0) << QPointF(40, 0) << 30.0 << 30.0 << QPointF(10, 0)
                                       << QPointF(10, 0);
    // ps = min(100 - 10, 10) = 10, then pe = min(100 - 10, 500) = 90, so the end lands on the
    // padded start at y = 10 and not beyond it.
    QTest::newRow("end padding never crosses the start")
        << QPointF(0, 0) << QPointF(0, 100) << 10.0 << 500.0 << QPointF(0, 10) << QPointF(0, 10);
  }
  void paddingPullsTheEndsIn() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, padStart);
    QFETCH(double, padEnd);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    const Arrow arrow = getArrow(from.x(), from.y(), to.x(), to.y(), padStart, padEnd);
    QVERIFY2(near(arrow.start(), start), qPrintable(QString("start %1,%2").arg(arrow.sx).arg(arrow.sy)));
    QVERIFY2(near(arrow.end(), end), qPrintable(QString("end %1,%2").arg(arrow.ex).arg(arrow.ey)));
    // The control point must lie midway between the padded ends, not the original ones, which
    // keeps the curve straight: ends at 10 and 90 put it at 50.
    QVERIFY(near(arrow.control(), (start + end) / 2));
  }

  void anchorsNameEdgesAndCentre_data() {
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("bottom centre") << QRectF(20, 30, 100, 40) << ArrowAnchor::bottomCenter << QPointF(70, 70);
    QTest::newRow("top centre") << QRectF(20, 120, 100, 40) << ArrowAnchor::topCenter << QPointF(70, 120);
    QTest::newRow("top left") << QRectF(20, 30, 100, 40) << ArrowAnchor::topLeft << QPointF(20, 30);
    QTest::newRow("centre right") << QRectF(20, 30, 100, 40) << ArrowAnchor::centerRight << QPointF(120, 50);
    // Anchors run from -1 to 1 on each axis with 0 at the centre: x = 50 + 0.5 * 50 = 75 and y =
    // 20 - 0.5 * 20 = 10.
    QTest::newRow("in between") << QRectF(0, 0, 100, 40) << QPointF(0.5, -0.5) << QPointF(75, 10);
  }
  void anchorsNameEdgesAndCentre() {
    QFETCH(QRectF, box);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, point);
    QCOMPARE(anchorPoint(box, anchor), point);
  }

  void headIsAnOpenVAtTheTip() {
    // Straight down, 50 long.
    const auto path = ArrowPainter::createPath(getArrow(0, 0, 0, 50, 0, 0), 15, kTipAngle);
    QVERIFY(path);
    const QList<QLineF> strokes = headStrokes(*path);
    QCOMPARE(strokes.size(), 2);
    const double side = 15 * std::sin(kTipAngle);  // 8.82
    const double back = 15 * std::cos(kTipAngle);  // 12.14
    for (const QLineF& s : strokes) QVERIFY(near(s.p1(), QPointF(0, 50)));
    // The order of the strokes is fixed too: for an arrow pointing down, the first goes to
    // negative x, ending near (-8.82, 37.86).
    QVERIFY(near(strokes[0].p2(), QPointF(-side, 50 - back), 1e-3));
    QVERIFY(near(strokes[1].p2(), QPointF(side, 50 - back), 1e-3));
  }

  void headFollowsTheLineInAnyDirection_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("right") << QPointF(0, 0) << QPointF(80, 0);
    QTest::newRow("left") << QPointF(80, 10) << QPointF(0, 10);
    QTest::newRow("up") << QPointF(5, 90) << QPointF(5, 0);
    QTest::newRow("down-left") << QPointF(100, 0) << QPointF(40, 80);
    // The line is 6 long and the head strokes are 12, so the head reaches back past the source;
    // its strokes must keep their full length.
    QTest::newRow("short") << QPointF(0, 0) << QPointF(6, 0);
  }
  void headFollowsTheLineInAnyDirection() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    const double tipLength = 12;
    const auto path = ArrowPainter::createPath(getArrow(from.x(), from.y(), to.x(), to.y(), 0, 0), tipLength, kTipAngle);
    QVERIFY(path);
    const QList<QLineF> strokes = headStrokes(*path);
    QCOMPARE(strokes.size(), 2);
    // Unit vector from the tip back towards the source, the direction both head strokes are
    // measured against.
    const QPointF back = (from - to) / QLineF(from, to).length();
    double crossSigns[2];
    for (int i = 0; i < 2; ++i) {
      const QLineF& s = strokes[i];
      QVERIFY(near(s.p1(), to, 1e-6));
      QVERIFY(std::abs(s.length() - tipLength) < 1e-6);
      const QPointF u = (s.p2() - s.p1()) / s.length();
      QVERIFY(std::abs(ArrowPainter::getAngleBetweenVectors(u, back) - kTipAngle) < 1e-6);
      // The angle above has no sign, so two strokes on the same side would pass it. The sign of
      // the cross product tells the sides apart, and opposite signs make the product below
      // negative.
      crossSigns[i] = back.x() * u.y() - back.y() * u.x();
    }
    QVERIFY2(crossSigns[0] * crossSigns[1] < 0, "both head strokes on the same side of the line");
  }

  void lineWithoutLengthHasNoPath() {
    QVERIFY(!ArrowPainter::createPath(getArrow(10, 10, 10, 10, 0, 0), 15, kTipAngle));
    // The ends differ here, but the padding brings both to (10, 0), so the length must be judged
    // after padding.
    QVERIFY(!ArrowPainter::createPath(getArrow(0, 0, 40, 0, 30, 30), 15, kTipAngle));
  }

  void angleBetweenVectorsStaysDefinedForParallelVectors() {
    // Rounding can push the quotient just past 1; the clamp keeps acos defined.
    const QPointF u(0.1, 0.7);
    const double angle = ArrowPainter::getAngleBetweenVectors(u, u * 3);
    QVERIFY(!std::isnan(angle));
    QVERIFY(angle < 1e-6);
    // Opposite vectors of lengths 1 and 2 give a quotient of -1, the other end of the range acos
    // accepts, and so an angle of pi.
    QVERIFY(std::abs(ArrowPainter::getAngleBetweenVectors({1, 0}, {-2, 0}) - std::numbers::pi) < 1e-9);
  }

  void arrowRunsBetweenTheAnchorsOfTheLaidOutBoxes() {
    Diagram d;
    d.box(QStringLiteral("baseline"), QRect(20, 30, 100, 40), QStringLiteral("stimulation"));
    d.box(QStringLiteral("stimulation"), QRect(20, 120, 100, 40));
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));

    const QList<ArrowStroke> strokes = ArrowPainter::strokes(*d.container);
    QCOMPARE(strokes.size(), 1);
    // The bottom edge is y + height = 30 + 40 = 70. QRect::bottom() would give 69, so the box has
    // to be measured as a QRectF.
    QVERIFY(near(strokes[0].arrow.start(), QPointF(70, 70)));
    QVERIFY(near(strokes[0].arrow.end(), QPointF(70, 120)));
  }

  void boxesAreMeasuredInTheContainersCoordinates() {
    Diagram d;
    // The board sits 50 right and 10 down inside a frame within the container.
    auto* frame = new QWidget(d.board);
    frame->setGeometry(50, 10, 300, 300);
    auto* a = new ArrowElement(QStringLiteral("a"), new QWidget, frame);
    a->setGeometry(0, 0, 40, 20);
    a->setTargetId(QStringLiteral("b"));
    a->setSourceAnchor(ArrowAnchor::centerRight);
    a->setTargetAnchor(ArrowAnchor::centerLeft);
    a->setPadStart(5);
    a->setPadEnd(5);
    auto* b = d.box(QStringLiteral("b"), QRect(200, 10, 40, 20));
    Q_UNUSED(b);
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));

    const QList<ArrowStroke> strokes = ArrowPainter::strokes(*d.container);
    QCOMPARE(strokes.size(), 1);
    // Without the frame's offset the start would be (45, 10); mapping into the container adds (50,
    // 10).
    QVERIFY(near(strokes[0].arrow.start(), QPointF(50 + 40 + 5, 20)));
    QVERIFY(near(strokes[0].arrow.end(), QPointF(200 - 5, 20)));
    // The head's tip is at the padded end.
    QVERIFY(near(headStrokes(strokes[0].path).first().p1(), QPointF(195, 20)));
  }

  // A zero-length arrow used to end the frame's painting, so every arrow
  // registered after it went missing.
  void zeroLengthArrowIsSkippedAlone() {
    Diagram d;
    auto* tight = d.box(QStringLiteral("tight"), QRect(0, 0, 40, 20), QStringLiteral("tightTarget"));
    // Left edge to left edge is 40 long, from (0, 10) to (40, 10). Paddings of 30 and 30 bring
    // both ends to (10, 10), though the two boxes themselves are apart.
    tight->setSourceAnchor(ArrowAnchor::centerLeft);
    tight->setTargetAnchor(ArrowAnchor::centerLeft);
    tight->setPadStart(30);
    tight->setPadEnd(30);
    d.box(QStringLiteral("tightTarget"), QRect(40, 0, 40, 20));
    d.box(QStringLiteral("after"), QRect(200, 0, 40, 20), QStringLiteral("afterTarget"));
    d.box(QStringLiteral("afterTarget"), QRect(200, 100, 40, 20));
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));

    QCOMPARE(d.drawnSources(), QStringList{QStringLiteral("after")});
    const QImage image = d.container->grab().toImage();
    // The arrow runs from (220, 20) to (220, 100), so this pixel is halfway down its shaft. It
    // shows that painting, and not just the list of strokes, gets past the skipped arrow.
    QCOMPARE(image.pixelColor(220, 60), QColor(Qt::black));
  }

  void unknownTargetDrawsNothingAndStopsNothing() {
    Diagram d;
    d.box(QStringLiteral("lost"), QRect(0, 0, 40, 20), QStringLiteral("nowhere"));
    d.box(QStringLiteral("a"), QRect(100, 0, 40, 20), QStringLiteral("b"));
    d.box(QStringLiteral("b"), QRect(100, 100, 40, 20));
    // The window is never shown here, yet the arrow from a is expected. A filter on isVisible()
    // would drop it, because that is false for children of an unshown window.
    QCOMPARE(d.drawnSources(), QStringList{QStringLiteral("a")});
  }

  void hiddenElementHasNoArrow() {
    Diagram d;
    d.box(QStringLiteral("a"), QRect(0, 0, 40, 20), QStringLiteral("b"));
    auto* b = d.box(QStringLiteral("b"), QRect(0, 100, 40, 20));
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));
    // Confirms the arrow exists first, so the empty list below can only come from hiding b. Hiding
    // the target alone is enough, though the source stays visible.
    QCOMPARE(d.drawnSources().size(), 1);
    b->hide();
    QVERIFY(d.drawnSources().isEmpty());
  }

  void laterElementWithTheSameIdWinsAndSurvivesTheEarlierOne() {
    Diagram d;
    QSignalSpy changes(d.container, &ArrowContainer::arrowsChanged);
    auto* first = d.box(QStringLiteral("node"), QRect(0, 0, 40, 20));
    auto* second = d.box(QStringLiteral("node"), QRect(0, 100, 40, 20));
    QCOMPARE(d.container->arrows().size(), 1);
    QCOMPARE(d.container->arrow(QStringLiteral("node")), second);

    // Taken after both registrations, so the counts below measure the deletions alone.
    const int before = changes.count();
    // The id now belongs to second. Removal must therefore check which element holds the entry,
    // not just the id, or deleting first would unregister second and emit a change.
    delete first;
    QCOMPARE(d.container->arrow(QStringLiteral("node")), second);
    QCOMPARE(changes.count(), before);

    delete second;
    QVERIFY(d.container->arrows().isEmpty());
    QCOMPARE(changes.count(), before + 1);
  }

  void elementsFindTheirContainerHoweverTheyArrive() {
    // Built before the container existed.
    auto* board = new QWidget;
    auto* early = new ArrowElement(QStringLiteral("early"), new QWidget, board);
    QCOMPARE(early->container(), nullptr);
    QWidget window;
    auto* container = new ArrowContainer(board, &window);
    QCOMPARE(early->container(), container);

    // Built elsewhere and moved in.
    auto* late = new ArrowElement(QStringLiteral("late"), new QWidget);
    late->setParent(board);
    QCOMPARE(late->container(), container);

    // Inside a holder that is moved in afterwards.
    auto* holder = new QWidget;
    auto* nested = new ArrowElement(QStringLiteral("nested"), new QWidget, holder);
    // Only the holder changes parent; nested keeps its own and gets no ParentChange event. Its
    // container is checked once the widgets are shown.
    holder->setParent(board);
    window.show();
    holder->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(nested->container(), container);

    // Moved out again.
    late->setParent(nullptr);
    QCOMPARE(late->container(), nullptr);
    QCOMPARE(container->arrow(QStringLiteral("late")), nullptr);
    // With no parent left, late is owned by nobody and has to be deleted by hand.
    delete late;

    QStringList ids;
    for (const auto& entry : container->arrows()) ids << entry.first;
    QCOMPARE(ids, (QStringList{QStringLiteral("early"), QStringLiteral("nested")}));
  }

  void arrowsFollowTheirElementsAndLetClicksThrough() {
    Diagram d;
    auto* button = new QPushButton(QStringLiteral("Tap"), d.board);
    button->setGeometry(0, 40, 200, 60);
    d.box(QStringLiteral("a"), QRect(80, 0, 40, 20), QStringLiteral("b"));
    auto* b = d.box(QStringLiteral("b"), QRect(80, 150, 40, 20));
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));

    // The arrow crosses the button; a click there still reaches it.
    QSignalSpy clicked(button, &QPushButton::clicked);
    // The position is relative to the button: (100, 30) is (100, 70) on the board, right on the
    // arrow running from (100, 20) to (100, 150).
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(clicked.count(), 1);

    // Moving the target redraws the arrow to where it now is.
    QVERIFY(shownImage(d.window).pixelColor(100, 200) != QColor(Qt::black));
    b->move(80, 250);
    const QList<ArrowStroke> strokes = ArrowPainter::strokes(*d.container);
    QCOMPARE(strokes.size(), 1);
    QVERIFY(near(strokes[0].arrow.end(), QPointF(100, 250)));
    // The strokes follow the move at once, but the screen changes only after the event loop has
    // delivered a repaint, hence the retry.
    QTRY_COMPARE(shownImage(d.window).pixelColor(100, 200), QColor(Qt::black));
  }
};

QTEST_MAIN(TestConnectingArrows)
#include "tst_connecting_arrows.moc"
