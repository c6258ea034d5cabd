// Where the tour card goes, for the sides, fits and clamps that matter.
#include <QTest>

#include "features/spotlight_walkthrough/widgets/spotlight_positioner.h"

Q_DECLARE_METATYPE(SpotlightPlacement)
Q_DECLARE_METATYPE(std::optional<QRectF>)

class TestSpotlightPositioner : public QObject {
  Q_OBJECT
 private slots:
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
    QTest::newRow("near the bottom: above") << big << card << P::automatic
                                            << std::optional<QRectF>(QRectF(400, 700, 100, 40)) << QPointF(300, 538);
    QTest::newRow("tall, no room above: right") << big << card << P::automatic
                                                << std::optional<QRectF>(QRectF(100, 100, 200, 690)) << QPointF(312, 100);
    QTest::newRow("tall at the right: left") << big << card << P::automatic
                                             << std::optional<QRectF>(QRectF(700, 100, 284, 690)) << QPointF(388, 100);
    QTest::newRow("no side fits: centred on the target") << QSizeF(400, 300) << card << P::automatic
                                                         << std::optional<QRectF>(QRectF(100, 100, 200, 100))
                                                         << QPointF(50, 75);
    QTest::newRow("card wider than the window's room") << QSizeF(300, 800) << QSizeF(300, 100) << P::automatic
                                                       << std::optional<QRectF>(QRectF(100, 100, 50, 20))
                                                       << QPointF(16, 350);
    QTest::newRow("right at the right edge: left") << big << card << P::right
                                                   << std::optional<QRectF>(QRectF(900, 50, 80, 40)) << QPointF(588, 50);
    QTest::newRow("right at the edge, top kept in the margin") << big << card << P::right
                                                               << std::optional<QRectF>(QRectF(900, 2, 80, 40))
                                                               << QPointF(588, 16);
    QTest::newRow("top placement falls back to below") << big << card << P::top
                                                       << std::optional<QRectF>(QRectF(400, 20, 100, 40))
                                                       << QPointF(300, 72);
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
