/*
 * Checks the two loading placeholders, the appointment cards and the patient rows: how many items
 * they build, when their sweep runs and where it paints. A placeholder owns an animation whose
 * value runs from -1 to 2 while it is shown, and its ShimmerBox children take that value through
 * animationValueChanged to place a light band. The tests follow that path in parts, from the item
 * counts and the animation's life to its easing and the pixels of a single box.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QTest>

#include "core/constants/theme.h"
#include "kit/widgets/appointment_shimmer.h"
#include "kit/widgets/patient_list_horizontal_shimmer.h"
#include "kit/widgets/shimmer_box.h"

namespace {
std::unique_ptr<ShimmerPlaceholder> makePlaceholder(const QString& kind) {
  if (kind == QStringLiteral("appointment")) return std::make_unique<AppointmentShimmer>();
  // Every kind other than "appointment" ends here, so a mistyped kind in a data row would quietly
  // test the patient rows.
  return std::make_unique<PatientListHorizontalShimmer>();
}

// Allows each channel to be off by 3, since a gradient seldom hits its end colour exactly at the
// sampled pixel; alpha is not compared.
bool near(QColor actual, QRgb expected) {
  const QColor e = QColor::fromRgba(expected);
  return qAbs(actual.red() - e.red()) <= 3 && qAbs(actual.green() - e.green()) <= 3 &&
         qAbs(actual.blue() - e.blue()) <= 3;
}
}  // namespace

class TestLoadingPlaceholders : public QObject {
  Q_OBJECT
 private slots:
  void itemCountIgnoresWindowHeight_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("boxesPerItem");
    QTest::newRow("appointments, short window") << "appointment" << 300 << "appointment_shimmer_card" << 7 << 6;
    QTest::newRow("appointments, tall window") << "appointment" << 3000 << "appointment_shimmer_card" << 7 << 6;
    QTest::newRow("patients, short window") << "patient" << 300 << "patient_shimmer_row" << 15 << 3;
    QTest::newRow("patients, tall window") << "patient" << 3000 << "patient_shimmer_row" << 15 << 3;
  }
  void itemCountIgnoresWindowHeight() {
    QFETCH(QString, kind);
    QFETCH(int, windowHeight);
    QFETCH(QString, itemName);
    QFETCH(int, items);
    QFETCH(int, boxesPerItem);
    auto placeholder = makePlaceholder(kind);
    placeholder->resize(600, windowHeight);
    placeholder->show();
    QVERIFY(QTest::qWaitForWindowExposed(placeholder.get()));
    // Finds items by object name whether or not they are scrolled into view, so the number must be
    // the same at 300 and at 3000 pixels: 7 cards or 15 rows.
    const QList<QWidget*> found = placeholder->findChildren<QWidget*>(itemName);
    QCOMPARE(found.size(), items);
    for (QWidget* item : found) QCOMPARE(item->findChildren<ShimmerBox*>().size(), boxesPerItem);
    // What does not fit is reached by scrolling.
    QScrollArea* scroll = placeholder->findChild<QScrollArea*>();
    const bool overflows = scroll->widget()->sizeHint().height() > scroll->viewport()->height();
    QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, overflows);
    // Makes sure the short rows really exercise scrolling; without it the comparison above could
    // pass with no overflow in either case.
    if (windowHeight == 300) QVERIFY(overflows);
  }

  void sweepRunsOnlyWhileShown_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("periodMs");
    QTest::newRow("appointments") << "appointment" << 10000;
    QTest::newRow("patients") << "patient" << 1000;
  }
  void sweepRunsOnlyWhileShown() {
    QFETCH(QString, kind);
    QFETCH(int, periodMs);
    QWidget screen;
    auto* column = new QVBoxLayout(&screen);
    // The pointer is let go because addWidget() makes the placeholder a child of screen, which
    // then deletes it.
    ShimmerPlaceholder* placeholder = makePlaceholder(kind).release();
    column->addWidget(placeholder);
    QVERIFY(!placeholder->isAnimating());

    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(placeholder->isAnimating());
    QCOMPARE(placeholder->animationController()->startValue().toDouble(), -1.0);
    QCOMPARE(placeholder->animationController()->endValue().toDouble(), 2.0);
    QCOMPARE(placeholder->animationController()->duration(), periodMs);
    // In Qt a loop count of -1 repeats until the animation is stopped.
    QCOMPARE(placeholder->animationController()->loopCount(), -1);
    QTRY_VERIFY(placeholder->animationValue() > -1.0);

    placeholder->hide();
    QVERIFY(!placeholder->isAnimating());
    // Hiding drops the animation object itself, so a pointer from animationController() must not
    // be kept across a hide.
    QCOMPARE(placeholder->animationController(), nullptr);

    placeholder->show();
    QVERIFY(placeholder->isAnimating());
    // Showing again starts a new sweep from the left instead of resuming the old one. No events
    // run in between, so the time is still exactly 0.
    QCOMPARE(placeholder->animationController()->currentTime(), 0);
    QCOMPARE(placeholder->animationValue(), -1.0);
  }

  void sweepEasesAndRestartsEachPeriod() {
    PatientListHorizontalShimmer placeholder;
    placeholder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&placeholder));
    QVariantAnimation* sweep = placeholder.animationController();
    const int period = sweep->duration();
    // Setting the time by hand makes the value independent of the real clock. Halfway gives -1 + 3
    // x 0.5 = 0.5, which also holds for an easing that is symmetric about its middle.
    sweep->setCurrentTime(period / 2);
    QCOMPARE(placeholder.animationValue(), 0.5);
    // Slow start: a quarter of the period covers far less than a quarter of the way.
    sweep->setCurrentTime(period / 4);
    QVERIFY(placeholder.animationValue() > -1.0);
    // A linear sweep would stand at -1 + 3 x 0.25 = -0.25 here and fail.
    QVERIFY(placeholder.animationValue() < -0.5);
    // The next repetition starts from the left again rather than running back.
    sweep->setCurrentTime(period + period / 4);
    // For the 1000 ms period this is 1250 ms, a quarter into the second run (loop 1, counted from
    // 0). A sweep running back would still be far to the right.
    QVERIFY(placeholder.animationValue() < -0.5);
    QCOMPARE(sweep->currentLoop(), 1);
  }

  void bandTravelsByTheBoxWidth_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("atFraction");
    QTest::addColumn<QRgb>("colour");
    // The value shifts the band by whole box widths from the centre: 0 puts it at 0.5 of the
    // width, 0.5 at the right edge, -1 and 1 a full width off to either side.
    QTest::newRow("-1: band left of the box") << -1.0 << 0.5 << AppColors::kShimmerBase;
    QTest::newRow("0: band at the centre") << 0.0 << 0.5 << AppColors::kShimmerHighlight;
    QTest::newRow("0: edges stay grey") << 0.0 << 0.02 << AppColors::kShimmerBase;
    QTest::newRow("0.5: band at the right edge") << 0.5 << 0.98 << AppColors::kShimmerHighlight;
    QTest::newRow("1: band right of the box") << 1.0 << 0.5 << AppColors::kShimmerBase;
    QTest::newRow("2: band far right") << 2.0 << 0.98 << AppColors::kShimmerBase;
  }
  void bandTravelsByTheBoxWidth() {
    QFETCH(double, value);
    QFETCH(double, atFraction);
    QFETCH(QRgb, colour);
    PatientListHorizontalShimmer placeholder;
    // Declared after its parent, so it is destroyed first and has left the placeholder before that
    // deletes its children.
    ShimmerBox box(200, 20, 0, &placeholder);
    // Emitted by hand in place of a running sweep: the placeholder is never shown, so nothing else
    // moves the band before the grab.
    emit placeholder.animationValueChanged(value);
    const QImage image = box.grab().toImage();
    // Scales the fraction to the last pixel index, so it stays inside the image: at 200 pixels
    // wide, 0.98 x 199 gives column 195.
    const QColor pixel = image.pixelColor(qRound(atFraction * (image.width() - 1)), image.height() / 2);
    QVERIFY2(near(pixel, colour), qPrintable(pixel.name()));
  }
};

QTEST_MAIN(TestLoadingPlaceholders)
#include "tst_loading_placeholders.moc"
