// The two-thumb slider of the chart screens: its thumbs' labels stay readable
// wherever the thumbs stand.
#include <QTest>

#include "kit/widgets/range_slider.h"

class TestRangeSlider : public QObject {
  Q_OBJECT
 private slots:
  // Thumbs close together, even on one spot or at an end, never print their
  // values over each other (two of them once read as one number);
  // apart, each label stands centred over its thumb.
  void theLabelsNeverOverlap_data() {
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<bool>("apart");
    QTest::newRow("far apart") << 20.0 << 120.0 << true;
    QTest::newRow("close in the middle") << 41.2 << 42.0 << false;
    QTest::newRow("on one spot") << 75.0 << 75.0 << false;
    QTest::newRow("together at the start") << 0.0 << 0.5 << false;
    QTest::newRow("together at the end") << 149.5 << 150.0 << false;
  }
  void theLabelsNeverOverlap() {
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(bool, apart);
    RangeSlider slider;
    slider.resize(600, slider.sizeHint().height());
    slider.setBounds(0, 150);
    slider.setRange(lower, upper);
    const auto [left, right] = slider.labelRects();
    QVERIFY2(left.right() < right.left(), qPrintable(QStringLiteral("%1 and %2 meet").arg(left.right()).arg(right.left())));
    const QRectF inside(0, 0, slider.width(), slider.height());
    QVERIFY(inside.contains(left));
    QVERIFY(inside.contains(right));
    if (apart) {
      // The track runs between the side margins of 24 pixels.
      const auto thumbAt = [&slider](double value) { return 24 + value / 150 * (slider.width() - 48); };
      QVERIFY(qAbs(left.center().x() - thumbAt(lower)) < 0.5);
      QVERIFY(qAbs(right.center().x() - thumbAt(upper)) < 0.5);
    }
  }
};

QTEST_MAIN(TestRangeSlider)
#include "tst_range_slider.moc"
