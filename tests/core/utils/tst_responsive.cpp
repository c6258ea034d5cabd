/*
 * Checks how a window size turns into lengths and font sizes, in two separate schemes.
 * Responsive::fromSize builds a value measured against 1280x800, while DesignScale keeps one
 * shared window size that the design:: functions read, measured against 1920x1080. That size
 * outlives a slot, so each test that reads design:: lengths sets it first. A slot ending in _data
 * fills the table that Qt Test runs the slot of the same name over, row by row.
 */
#include <QTest>

#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"

Q_DECLARE_METATYPE(DesktopTier)

class TestResponsive : public QObject {
  Q_OBJECT
 private slots:
  // Values are streamed in column order and with the column's exact type, hence 1280.0 and not
  // 1280. The scale is the smaller of the two ratios: 1920/1280 = 1.5 and 1080/800 = 1.35 give
  // 1.35, so 14 px text becomes 18.9.
  void record_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("scaleW");
    QTest::addColumn<double>("scaleH");
    QTest::addColumn<double>("scale");
    QTest::addColumn<DesktopTier>("tier");
    QTest::addColumn<double>("maxContentWidth");
    QTest::addColumn<double>("sp14");
    QTest::addColumn<double>("buttonHeight");
    QTest::addColumn<double>("gap");
    QTest::newRow("reference") << QSizeF(1280, 800) << 1.0 << 1.0 << 1.0 << DesktopTier::medium << 1280.0 << 14.0 << 30.0 << 20.0;
    QTest::newRow("full hd") << QSizeF(1920, 1080) << 1.5 << 1.35 << 1.35 << DesktopTier::large << 1440.0 << 18.9 << 40.5 << 27.0;
    QTest::newRow("minimum window") << QSizeF(1366, 768) << 1.0671875 << 0.96 << 0.96 << DesktopTier::medium << 1280.0 << 13.44 << 28.8 << 19.2;
    QTest::newRow("just below large") << QSizeF(1535, 900) << 1.19921875 << 1.125 << 1.125 << DesktopTier::medium << 1280.0 << 15.75 << 33.75 << 22.5;
    QTest::newRow("small") << QSizeF(800, 500) << 0.625 << 0.625 << 0.625 << DesktopTier::small << 800.0 << 8.75 << 18.75 << 12.5;
    // Both ratios, 0.3125 and 0.375, stop at 0.45. The font would be 14 * 0.45 = 6.3 and is lifted
    // to its floor of 8.
    QTest::newRow("clamped low") << QSizeF(400, 300) << 0.45 << 0.45 << 0.45 << DesktopTier::small << 400.0 << 8.0 << 13.5 << 9.0;
    QTest::newRow("clamped high") << QSizeF(3840, 2160) << 1.5 << 1.5 << 1.5 << DesktopTier::large << 1440.0 << 21.0 << 45.0 << 30.0;
    // Here alone the height ratio is the larger, which tells the two apart: the button height
    // follows scaleH (30 * 1.0), the gap follows scale (20 * 0.78125).
    QTest::newRow("small keeps its own width") << QSizeF(1000, 800) << 0.78125 << 1.0 << 0.78125 << DesktopTier::small << 1000.0 << 10.9375 << 30.0 << 15.625;
  }
  void record() {
    QFETCH(QSizeF, window);
    const Responsive r = Responsive::fromSize(window);
    QTEST(r.scaleW, "scaleW");
    QTEST(r.scaleH, "scaleH");
    QTEST(r.scale, "scale");
    QTEST(r.tier, "tier");
    QTEST(r.maxContentWidth(), "maxContentWidth");
    QTEST(r.sp(14), "sp14");
    QTEST(r.buttonHeight(), "buttonHeight");
    QTEST(r.gap(), "gap");
  }

  // A tier begins exactly at its lower bound: 1280 is already medium, 1536 already large.
  void tierBoundaries() {
    QCOMPARE(Responsive::tierFor(1279.99), DesktopTier::small);
    QCOMPARE(Responsive::tierFor(1280), DesktopTier::medium);
    QCOMPARE(Responsive::tierFor(1536), DesktopTier::large);
  }

  void fontSizesAreClamped() {
    // 40 * 1.5 = 60 is cut to 56; below, 10 * 0.45 = 4.5 is raised to 8.
    QCOMPARE(Responsive::fromSize({3840, 2160}).sp(40), 56.0);
    QCOMPARE(Responsive::fromSize({400, 300}).sp(10), 8.0);
  }

  void textStylesFollowTheScale() {
    const Responsive r = Responsive::fromSize({1920, 1080});
    QCOMPARE(r.text.h1.weight, 700);
    QCOMPARE(r.text.h1.fontSize, 25 * 1.35);
    QCOMPARE(r.text.small.fontSize, 10 * 1.35);
    QCOMPARE(r.text.body.lineHeight, 1.35);
  }

  void paddingAndTierValues() {
    const Responsive r = Responsive::fromSize({1366, 768});
    QCOMPARE(r.pagePadding(), QMarginsF(24 * 0.96, 20 * 0.96, 24 * 0.96, 20 * 0.96));
    QCOMPARE(r.cardPadding().left(), 16 * 0.96);
    QCOMPARE(r.v(1, 2, 3), 2);
  }

  void designUnits_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("w100");
    QTest::addColumn<double>("h100");
    QTest::addColumn<double>("sp100");
    QTest::addColumn<double>("r100");
    QTest::newRow("design size") << QSizeF(1920, 1080) << 100.0 << 100.0 << 100.0 << 100.0;
    // w and sp follow the width, h the height, and r the smaller ratio, here 768/1080. The .0
    // keeps the division out of integers.
    QTest::newRow("minimum window") << QSizeF(1366, 768) << 100 * 1366 / 1920.0 << 100 * 768 / 1080.0 << 100 * 1366 / 1920.0 << 100 * 768 / 1080.0;
    QTest::newRow("wide") << QSizeF(3840, 1080) << 200.0 << 100.0 << 200.0 << 100.0;
  }
  void designUnits() {
    QFETCH(QSizeF, window);
    DesignScale::setWindowSize(window);
    QTEST(design::w(100), "w100");
    QTEST(design::h(100), "h100");
    QTEST(design::sp(100), "sp100");
    QTEST(design::r(100), "r100");
  }

  // Font sizes shrink with the window only down to readable text; other lengths go on shrinking.
  void fontSizesStopAtReadableText_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("designSize");
    QTest::addColumn<double>("designPx");
    QTest::addColumn<double>("responsivePx");
    QTest::newRow("full hd keeps its sizes") << QSizeF(1920, 1080) << 14.0 << 14.0 << 18.9;
    QTest::newRow("minimum window, large enough") << QSizeF(1366, 768) << 20.0 << 20 * 1366 / 1920.0 << 19.2;
    // 14 * 1366 / 1920 is about 9.96, so design::sp stops at 11, while readableSp has 14 * 0.96 =
    // 13.44 and needs no lift.
    QTest::newRow("minimum window, would be 10 px") << QSizeF(1366, 768) << 14.0 << 11.0 << 13.44;
    QTest::newRow("under the minimum even at full hd") << QSizeF(1920, 1080) << 6.4 << 11.0 << 11.0;
    QTest::newRow("small window") << QSizeF(800, 500) << 12.0 << 11.0 << 11.0;
  }
  void fontSizesStopAtReadableText() {
    QFETCH(QSizeF, window);
    QFETCH(double, designSize);
    DesignScale::setWindowSize(window);
    QTEST(design::sp(designSize), "designPx");
    QTEST(Responsive::fromSize(window).readableSp(designSize), "responsivePx");
    QCOMPARE(design::w(designSize), designSize * window.width() / 1920);
  }

  // The first call sets a 1:1 scale, so no size left by an earlier slot decides the result; the
  // zero size must leave it in place.
  void emptyWindowSizeIsIgnored() {
    DesignScale::setWindowSize({1920, 1080});
    DesignScale::setWindowSize({0, 0});
    QCOMPARE(design::w(10), 10.0);
  }
};

QTEST_GUILESS_MAIN(TestResponsive)
#include "tst_responsive.moc"
