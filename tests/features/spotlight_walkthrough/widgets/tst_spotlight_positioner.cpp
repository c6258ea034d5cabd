// Where the tour card goes, for the sides, fits and clamps that matter.
#include <QRegion>
#include <QTest>

#include "features/spotlight_walkthrough/widgets/spotlight_positioner.h"

// Qt Test carries both types through addColumn and QFETCH as test data, so the meta-type system
// has to know them.
Q_DECLARE_METATYPE(SpotlightPlacement)
Q_DECLARE_METATYPE(std::optional<QRectF>)

class TestSpotlightPositioner : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before resolve() and then runs resolve() once per row, fetching the columns
  // by name. The expected points follow from the margin of 16 and the gap of 12 given to the
  // positioner there. Below the target at (400, 300), y is 300 + 40 + 12 = 352 and x is the
  // target's centre, 450, less half the card, 300.
  void resolve_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QSizeF>("card");
    QTest::addColumn<SpotlightPlacement>("placement");
    QTest::addColumn<std::optional<QRectF>>("target");
    QTest::addColumn<QPointF>("expected");
    using P = SpotlightPlacement;
    const QSizeF big(1000, 800);
    const QSizeF card(300, 150);
    QTest::newRow("no target: centred") << big << card << P::automatic << std::optional<QRectF>() << QPointF(350, 325);
    QTest::newRow("middle: below") << big << card << P::automatic << std::optional<QRectF>(QRectF(400, 300, 100, 40))
                                   << QPointF(300, 352);
    // Below, the card would end at 740 + 12 + 150 = 902, past the 784 that the margin leaves, so
    // it goes above at 700 - 12 - 150 = 538.
    QTest::newRow("near the bottom: above") << big << card << P::automatic
                                            << std::optional<QRectF>(QRectF(400, 700, 100, 40)) << QPointF(300, 538);
    QTest::newRow("tall, no room above: right") << big << card << P::automatic
                                                << std::optional<QRectF>(QRectF(100, 100, 200, 690)) << QPointF(312, 100);
    // On the right the card would start at 996 and leave the window. On the left it starts at 700
    // - 12 - 300 = 388, level with the target's top.
    QTest::newRow("tall at the right: left") << big << card << P::automatic
                                             << std::optional<QRectF>(QRectF(700, 100, 284, 690)) << QPointF(388, 100);
    QTest::newRow("no side fits: centred on the target") << QSizeF(400, 300) << card << P::automatic
                                                         << std::optional<QRectF>(QRectF(100, 100, 200, 100))
                                                         << QPointF(50, 75);
    // A window 300 wide leaves 268 between its margins, less than the card needs. x stays at the
    // left margin and y is the window's middle, (800 - 100) / 2 = 350.
    QTest::newRow("card wider than the window's room") << QSizeF(300, 800) << QSizeF(300, 100) << P::automatic
                                                       << std::optional<QRectF>(QRectF(100, 100, 50, 20))
                                                       << QPointF(16, 350);
    QTest::newRow("right at the right edge: left") << big << card << P::right
                                                   << std::optional<QRectF>(QRectF(900, 50, 80, 40)) << QPointF(588, 50);
    // The left side gives x = 588 as in the row before, but the target's top of 2 is raised to the
    // margin of 16.
    QTest::newRow("right at the edge, top kept in the margin") << big << card << P::right
                                                               << std::optional<QRectF>(QRectF(900, 2, 80, 40))
                                                               << QPointF(588, 16);
    QTest::newRow("top placement falls back to below") << big << card << P::top
                                                       << std::optional<QRectF>(QRectF(400, 20, 100, 40))
                                                       << QPointF(300, 72);
  }
  // Where the first fitting side would lie over what must stay uncovered.
  void resolveClearOf_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QRegion>("avoid");
    QTest::addColumn<QPointF>("expected");
    const QSizeF big(1000, 800);
    QTest::newRow("nothing in the way: the first side") << big << QRectF(400, 300, 100, 40)
                                                        << QRegion(600, 0, 100, 100) << QPointF(300, 352);
    QTest::newRow("below is taken: above, centred") << big << QRectF(400, 300, 100, 40)
                                                    << QRegion(250, 340, 200, 300) << QPointF(300, 138);
    // The taken area spans 150 to 850 across and 50 to 350 down, and it catches the card both
    // below and to the right. The right-hand spot keeps x = 100 + 12 and moves down to 350 + 12 =
    // 362, so the gap holds towards the taken area too.
    QTest::newRow("beside a menu item: right, slid below what is taken")
        << big << QRectF(20, 100, 80, 40) << QRegion(150, 50, 700, 300) << QPointF(112, 362);
    // On the right the card would end at 872 + 300 = 1172, over the limit of 1150. Below, x moves
    // from 680 to 830 + 12 = 842 and the card ends at 1142, just inside.
    QTest::newRow("no other side fits: below, slid clear along it")
        << QSizeF(1166, 800) << QRectF(800, 20, 60, 40) << QRegion(100, 80, 730, 400) << QPointF(842, 72);
    QTest::newRow("no clear spot: where it would go") << big << QRectF(400, 300, 100, 40)
                                                      << QRegion(0, 0, 1000, 800) << QPointF(300, 352);
  }
  void resolveClearOf() {
    QFETCH(QSizeF, window);
    QFETCH(QRectF, target);
    QFETCH(QRegion, avoid);
    const SpotlightPositioner positioner(16, 12);
    QTEST(positioner.resolve(QSizeF(300, 150), SpotlightPlacement::automatic, window, target, avoid), "expected");
  }

  void resolve() {
    QFETCH(QSizeF, window);
    QFETCH(QSizeF, card);
    QFETCH(SpotlightPlacement, placement);
    QFETCH(std::optional<QRectF>, target);
    const SpotlightPositioner positioner(16, 12);
    QTEST(positioner.resolve(card, placement, window, target), "expected");
  }
};

QTEST_MAIN(TestSpotlightPositioner)
#include "tst_spotlight_positioner.moc"
