#include <QSignalSpy>
#include <cmath>
#include <QTest>
#include <qcustomplot.h>

#include "core/constants/chart_theme.h"
#include "core/utils/csv_codec.h"
#include "features/sessions/screens/eeg_chart_screen.h"
#include "features/sessions/screens/tdcs_chart_screen.h"
#include "features/sessions/widgets/build_chart_view.h"
#include "kit/widgets/range_slider.h"
#include "state/sessions/eeg_channels.h"
#include "support/demo_files.h"
#include "support/timer_sentinel.h"
#include "support/shared_pool_hold.h"

namespace {

CsvTablePtr tableOf(const QByteArray& bytes) { return std::make_shared<const CsvTable>(CsvCodec::parse(bytes)); }

QByteArray rowsOf(int count, const QByteArray& row) {
  QByteArray out;
  for (int i = 0; i < count; ++i) out += row + '\n';
  return out;
}

}  // namespace

class TestChartScreens : public QObject {
  Q_OBJECT

 private slots:
  // The screen opens empty, then shows the whole recording on its own time
  // axis: 150 s as 150 s, an hour as an hour, whatever the number of rows.
  void opensEmptyThenShowsTheWholeRecording_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<int>("points");  // drawn in each chart; -1: not looked at
    QByteArray everyHalfSecond;
    for (int i = 0; i < 300; ++i) everyHalfSecond += QByteArray::number(i * 0.5) + ",1,2,3,4,5\n";
    QTest::newRow("150 s of 300 rows") << everyHalfSecond << 150.0 << "150.0" << 300;
    QTest::newRow("150 s at 256 a second") << DemoFiles::eegCsv(150, 3) << 150.0 << "150.0" << -1;
    QByteArray hour = "timestamp,F7,Fp1,Fp2,F8\n";
    for (int i = 0; i < 3600; ++i) hour += QByteArray::number(i) + ",1,2,3,4\n";
    QTest::newRow("an hour") << hour << 3600.0 << "3600.0" << -1;
  }
  void opensEmptyThenShowsTheWholeRecording() {
    QFETCH(QByteArray, bytes);
    QFETCH(double, seconds);
    QFETCH(int, points);
    EegChartScreen screen(QStringLiteral("PRE EEG"), tableOf(bytes));
    screen.resize(1600, 900);
    screen.show();
    QCOMPARE(screen.rangeSlider()->maximum(), 100.0);
    QCOMPARE(screen.chart(0)->drawnPointCount(), 0);
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    QVERIFY2(std::abs(screen.maxX() - seconds) < 1e-3, qPrintable(QString::number(screen.maxX())));
    QCOMPARE(screen.rangeSlider()->lower(), 0.0);
    QCOMPARE(screen.rangeSlider()->upper(), screen.maxX());
    for (int c = 0; c < 4; ++c) {
      QCOMPARE(screen.chart(c)->xAxis->range().lower, 0.0);
      QCOMPARE(screen.chart(c)->xAxis->range().upper, screen.maxX());
      if (points >= 0) QCOMPARE(screen.chart(c)->drawnPointCount(), points);
    }
    QTEST(RangeSlider::valueText(screen.rangeSlider()->upper()), "endText");
  }

  // A shared pool busy with other work does not keep the charts empty.
  void loadsWhileTheSharedPoolIsBusy() {
    SharedPoolHold busy;
    EegChartScreen screen(QStringLiteral("PRE EEG"), tableOf(DemoFiles::eegCsv(150, 3)));
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(screen.isLoaded(), 5000);
    QVERIFY(std::abs(screen.maxX() - 150) < 1e-3);
  }

  // The charts draw from the channels alone: the table goes once they are
  // built, and the channels go with the screen.
  void theRecordingIsLetGoOnceReadAndOnClose() {
    CsvTablePtr rows = tableOf(DemoFiles::eegCsv(150, 3));
    const std::weak_ptr<const CsvTable> table = rows;
    auto screen = std::make_unique<EegChartScreen>(QStringLiteral("PRE EEG"), std::move(rows));
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(screen->isLoaded(), 5000);
    QVERIFY(table.expired());
    const std::weak_ptr<const EegChannels> channels = screen->channels();
    QVERIFY(!channels.expired());
    screen.reset();
    QVERIFY(channels.expired());
  }

  void sliderNarrowsAllFourCharts() {
    EegChartScreen screen(QStringLiteral("POST EEG"), tableOf(DemoFiles::eegCsv(150, 3)));
    screen.resize(1600, 900);
    screen.show();
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    screen.rangeSlider()->setRange(30, 60);
    QCOMPARE(screen.rangeStart(), 30.0);
    QCOMPARE(screen.rangeEnd(), 60.0);
    for (int c = 0; c < 4; ++c) {
      const QCPRange range = screen.chart(c)->xAxis->range();
      QCOMPARE(range.lower, 30.0);
      QCOMPARE(range.upper, 60.0);
      // Drawn from the window alone: no point far outside it.
      const auto data = screen.chart(c)->graph(0)->data();
      QVERIFY(data->size() > 0);
      QVERIFY(data->constBegin()->key > 29.9);
      QVERIFY((data->constEnd() - 1)->key < 60.1);
    }
  }

  // A pan or zoom reduces each chart once: the axis's own range signal
  // already reduces, so the window must not reduce a second time.
  void eachWindowChangeReducesEachChartOnce() {
    EegChartScreen screen(QStringLiteral("POST EEG"), tableOf(DemoFiles::eegCsv(150, 3)));
    screen.resize(1600, 900);
    screen.show();
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    BuildChartView* chart = screen.chart(1);
    int before = chart->reductionCount();
    screen.rangeSlider()->setRange(30, 60);
    QCOMPARE(chart->reductionCount(), before + 1);
    // A drag moves the axis directly.
    before = chart->reductionCount();
    chart->xAxis->moveRange(7.5);
    QCOMPARE(chart->reductionCount(), before + 1);
    // The same window again still leaves the chart reduced for it.
    before = chart->reductionCount();
    chart->setWindow(37.5, 67.5);
    QCOMPARE(chart->reductionCount(), before + 1);
  }

  // A chart made wider or narrower is reduced again to its new width, not
  // stretched or squeezed from the old one.
  void aResizedChartIsReducedToItsNewWidth() {
    EegChartScreen screen(QStringLiteral("POST EEG"), tableOf(DemoFiles::eegCsv(150, 3)));
    screen.resize(800, 600);
    screen.show();
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      screen.resize(size);
      for (int c = 0; c < 4; ++c) {
        BuildChartView* chart = screen.chart(c);
        QTRY_VERIFY(chart->axisRect()->width() > size.width() / 2);
        QVector<double> keys, values;
        screen.channels()->decimate(c, 0, screen.maxX(), chart->axisRect()->width(), keys, values);
        QCOMPARE(chart->drawnPointCount(), keys.size());
      }
    }
  }

  // A resize draws each chart once: the new width is reduced for inside the
  // replot that lays the chart out, which then draws the new points itself.
  void aResizeDrawsEachChartOnce() {
    EegChartScreen screen(QStringLiteral("POST EEG"), tableOf(DemoFiles::eegCsv(150, 3)));
    screen.resize(800, 600);
    screen.show();
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    std::vector<std::unique_ptr<QSignalSpy>> replots;
    for (int c = 0; c < 4; ++c) replots.push_back(std::make_unique<QSignalSpy>(screen.chart(c), &QCustomPlot::afterReplot));
    screen.resize(1366, 768);
    QTRY_VERIFY(screen.chart(0)->axisRect()->width() > 1000);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    for (int c = 0; c < 4; ++c) QCOMPARE(replots[static_cast<size_t>(c)]->count(), 1);
  }

  // Every pixel column is drawn from its lowest to its highest sample: the
  // line may not leave out part of a column, wherever its key lands.
  void everyPixelColumnIsDrawnOverItsWholeRange_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("whole") << 0.0 << 150.0;
    QTest::newRow("zoomed") << 30.0 << 60.0;
  }
  void everyPixelColumnIsDrawnOverItsWholeRange() {
    QFETCH(double, from);
    QFETCH(double, to);
    EegChartScreen screen(QStringLiteral("POST EEG"), tableOf(DemoFiles::eegCsv(600, 5)));
    screen.resize(1366, 768);
    screen.show();
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    screen.rangeSlider()->setRange(from, to);
    BuildChartView* chart = screen.chart(0);
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const QImage picture = chart->grab().toImage();
    const QRgb line = QColor::fromRgba(ChartColors::kEegLine).rgb();
    const auto data = chart->graph(0)->data();
    QVERIFY(data->size() > 1000);
    // The axes' lines and ticks are drawn over the plot's first and last few pixels.
    const QRect clear = chart->axisRect()->rect().adjusted(8, 0, 0, -8);
    int columns = 0;
    QCOMPARE(data->size() % 2, 0);
    for (auto point = data->constBegin(); point != data->constEnd(); point += 2) {
      QCOMPARE((point + 1)->key, point->key);
      const double x = chart->xAxis->coordToPixel(point->key);
      if (x < clear.left() || x > clear.right()) continue;
      // Rows well inside the column's span, clear of rounding at either end
      // (columns run up and down in turn).
      const double high = std::max(point->value, (point + 1)->value);
      const double low = std::min(point->value, (point + 1)->value);
      const int top = qRound(chart->yAxis->coordToPixel(high)) + 1;
      const int bottom = std::min(clear.bottom(), qRound(chart->yAxis->coordToPixel(low)) - 1);
      for (int y = top; y <= bottom; ++y) {
        QVERIFY2(picture.pixel(qRound(x - 0.5), y) == line,
                 qPrintable(QStringLiteral("column at %1 not drawn at row %2 (%3 to %4)").arg(x).arg(y).arg(top).arg(bottom)));
      }
      ++columns;
    }
    QVERIFY(columns > 1000);
  }

  void zoomAndPanMoveOnlyTheTimeAxis() {
    BuildChartView chart;
    QCOMPARE(chart.axisRect()->rangeDrag(), Qt::Horizontal);
    QCOMPARE(chart.axisRect()->rangeZoom(), Qt::Horizontal);
    QVERIFY(chart.interactions().testFlag(QCP::iRangeDrag));
    QVERIFY(chart.interactions().testFlag(QCP::iRangeZoom));
  }

  void recordingWithoutSamplesKeepsTheEmptyAxis() {
    EegChartScreen screen(QStringLiteral("PRE EEG"), tableOf("a,b\n1,2,3\n"));
    screen.show();
    QSignalSpy loaded(&screen, &EegChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    QCOMPARE(screen.maxX(), 100.0);
    QCOMPARE(screen.rangeEnd(), 100.0);
    QCOMPARE(screen.chart(3)->drawnPointCount(), 0);
  }

  // The demo clinic's 20-minute logs are charted over 20 minutes at every current
  // (at 1.5 mA they ran to about 1,600 seconds).
  void aDemoTwentyMinuteLogEndsAtTwentyMinutes_data() {
    QTest::addColumn<double>("current");
    QTest::newRow("0.5 mA") << 0.5;
    QTest::newRow("1.0 mA") << 1.0;
    QTest::newRow("1.5 mA") << 1.5;
    QTest::newRow("2.0 mA") << 2.0;
    QTest::newRow("1.2 mA") << 1.2;
  }
  void aDemoTwentyMinuteLogEndsAtTwentyMinutes() {
    QFETCH(double, current);
    TdcsChartScreen screen(QStringLiteral("TDCS"), tableOf(DemoFiles::currentCsv(current, 20, 7)), current);
    screen.show();
    QSignalSpy loaded(&screen, &TdcsChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    const QCPRange time = screen.plot()->xAxis->range();
    QCOMPARE(time.lower, 0.0);
    QVERIFY2(time.upper > 20 * 60 - 1 && time.upper <= 20 * 60, qPrintable(QString::number(time.upper)));
    // Full strength in the middle of the session.
    QCOMPARE(qRound(screen.plot()->graph(0)->data()->findBegin(600)->value * 10), qRound(current * 10));
  }

  void currentChartDrawsExpectedDashedAndActualSolid() {
    TdcsChartScreen screen(QStringLiteral("TDCS"), tableOf("t,e,x,a\n0,0,2000,1985\n0,1,2000,1990\n"), 2.0);
    screen.show();
    QSignalSpy loaded(&screen, &TdcsChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    QCOMPARE(screen.plot()->graphCount(), 2);
    QCOMPARE(screen.plot()->graph(0)->pen().dashPattern(), QList<qreal>({2, 10}));
    QCOMPARE(screen.plot()->graph(1)->pen().style(), Qt::SolidLine);
    QCOMPARE(screen.plot()->graph(0)->data()->at(0)->value, 2.0);
    QCOMPARE(screen.plot()->graph(1)->data()->at(0)->value, 1.985);
    QCOMPARE(screen.plot()->graph(1)->data()->at(1)->key, 60.0 / 400);
    QCOMPARE(screen.plot()->interactions(), QCP::Interactions());
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("tdcsChartTitle"))->text(), QStringLiteral("TDCS"));
  }

  // A session that ran as planned: the expected line lies on the actual one
  // and still shows, in its own colour, along the whole run.
  void theExpectedLineShowsWhereTheActualFollowsIt() {
    TdcsChartScreen screen(QStringLiteral("TDCS"), tableOf("t,e,x,a\n" + rowsOf(400, "0,0,2000,2000")), 2.0);
    screen.resize(1200, 700);
    screen.show();
    QSignalSpy loaded(&screen, &TdcsChartScreen::loaded);
    QVERIFY(loaded.wait(5000));
    QCustomPlot* plot = screen.plot();
    plot->replot(QCustomPlot::rpImmediateRefresh);
    const QImage image = plot->toPixmap(plot->width(), plot->height()).toImage();
    const QColor expected = QColor::fromRgba(ChartColors::kExpectedCurrent);
    const int lineY = qRound(plot->yAxis->coordToPixel(2.0));
    int orange = 0;
    for (int x = 0; x < image.width(); ++x) {
      for (int y = qMax(0, lineY - 2); y <= qMin(image.height() - 1, lineY + 2); ++y) {
        const QColor seen = image.pixelColor(x, y);
        if (qAbs(seen.red() - expected.red()) + qAbs(seen.green() - expected.green()) +
                qAbs(seen.blue() - expected.blue()) < 60) {
          ++orange;
        }
      }
    }
    // A dash every 12 pixels along about a thousand.
    const int along = qRound(plot->xAxis->coordToPixel(plot->xAxis->range().upper) -
                             plot->xAxis->coordToPixel(plot->xAxis->range().lower));
    QVERIFY2(orange >= along / 12, qPrintable(QStringLiteral("%1 expected-coloured pixels along %2").arg(orange).arg(along)));
  }
};

QTEST_MAIN(TestChartScreens)

#include "tst_chart_screens.moc"
