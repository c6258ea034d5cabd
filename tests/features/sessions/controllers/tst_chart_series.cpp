/*
 * Checks how CSV tables become chart data: EEG rows become four channels spread over a fixed time
 * axis, and current rows become expected and actual curves in milliampere. The EEG tests go from
 * parsing, through the time given to each row, to the reduction that leaves a minimum and a
 * maximum per pixel column. That reduction is compared with a plain recomputation over a
 * deliberately uneven recording. The current tests cover units, the time divisor and unreadable
 * cells.
 */
#include <QtTest>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/utils/csv_codec.h"
#include "features/sessions/controllers/eeg_channels.h"
#include "features/sessions/controllers/tdcs_series.h"
#include "support/demo_files.h"

namespace {

QByteArray rowsOf(int count, const QByteArray& row) {
  QByteArray out;
  for (int i = 0; i < count; ++i) out += row + '\n';
  return out;
}

// A recording whose every 37th row has the wrong length, so the samples'
// times are uneven and no column lines up with the summary blocks. Its
// channels rise, fall (extremes at a column's two ends) and jump at random
// (extremes anywhere inside).
const EegChannels& unevenRecording() {
  // Parsed once on first use and shared by all data rows of the exact test, so it must stay const.
  static const EegChannels channels = [] {
    QByteArray bytes;
    quint32 state = 12345;
    const auto next = [&state] {
      // Unsigned overflow wraps by definition, and the seed is fixed, so each run gets the same
      // "random" samples.
      state = state * 1664525u + 1013904223u;
      // The upper 16 bits give 0 to 65535, shifted here to -32768 to 32767.
      return QByteArray::number(static_cast<int>(state >> 16) - 32768);
    };
    for (int row = 0; row < 40000; ++row) {
      // Hits rows 5, 42, 79 and so on: three cells make no sample but still use up a time slot.
      if (row % 37 == 5) {
        bytes += "0,1,2\n";
        continue;
      }
      // Five cells: the first is no channel, then channel 0 rises, 1 is random, 2 falls and 3 is
      // random.
      bytes += "0," + QByteArray::number(row) + ',' + next() + ',' + QByteArray::number(-row) + ',' + next() + '\n';
    }
    return EegChannels::fromTable(CsvCodec::parse(bytes));
  }();
  return channels;
}

}  // namespace

class TestChartSeries : public QObject {
  Q_OBJECT

 private slots:
  void eegSamplesSpreadOverOneHundredFiftySeconds() {
    const CsvTable rows = CsvCodec::parse(rowsOf(300, "0,1,2,3,4,5"));
    const EegChannels channels = EegChannels::fromTable(rows);
    QCOMPARE(channels.sampleCount(), 300);
    QCOMPARE(channels.x(0), 0.0);
    QCOMPARE(channels.x(1), 0.5);
    QCOMPARE(channels.x(2), 1.0);
    // 300 rows over 150 s are 0.5 s apart, so the last sample starts at 149.5 while the axis still
    // ends at 150.
    QCOMPARE(channels.x(299), 149.5);
    QCOMPARE(channels.maxX(), 150.0);
    for (int c = 0; c < 4; ++c) QCOMPARE(channels.y(c, 17), double(c + 1));
  }

  // Rows of other lengths are skipped but keep their slot on the time axis.
  void rowsOfOtherLengthsLeaveGaps_data() {
    QTest::addColumn<QByteArray>("odd");
    QTest::newRow("four cells") << QByteArray("0,1,2,3");
    QTest::newRow("seven cells") << QByteArray("0,1,2,3,4,5,6");
    QTest::newRow("empty line") << QByteArray("");
  }
  void rowsOfOtherLengthsLeaveGaps() {
    QFETCH(QByteArray, odd);
    // Four rows share 150 s, 37.5 s each. The odd one holds slot 1, so the samples land in slots
    // 0, 2 and 3: 0, 75 and 112.5. Rows of five and of six cells both count.
    const CsvTable rows = CsvCodec::parse("0,1,2,3,4\n" + odd + "\n0,1,2,3,4\n0,1,2,3,4,5\n");
    const EegChannels channels = EegChannels::fromTable(rows);
    QCOMPARE(channels.sampleCount(), 3);
    QCOMPARE(channels.x(0), 0.0);
    QCOMPARE(channels.x(1), 75.0);
    QCOMPARE(channels.x(2), 112.5);
  }

  void headerAndTextCellsReadAsZero() {
    // The header has five cells, so it counts as a sample, with zero in each channel. Blanks
    // inside the quotes do not stop " 2.5 " from being read.
    const CsvTable rows = CsvCodec::parse("timestamp,F7,Fp1,Fp2,F8\n1,abc,\" 2.5 \",-3,4e1\n");
    const EegChannels channels = EegChannels::fromTable(rows);
    QCOMPARE(channels.sampleCount(), 2);
    for (int c = 0; c < 4; ++c) QCOMPARE(channels.y(c, 0), 0.0);
    QCOMPARE(channels.y(0, 1), 0.0);
    QCOMPARE(channels.y(1, 1), 2.5);
    QCOMPARE(channels.y(2, 1), -3.0);
    QCOMPARE(channels.y(3, 1), 40.0);
  }

  void noSamplesKeepTheEmptyAxis() {
    // Neither two nor three cells make a sample, so the axis falls back to 100.
    const EegChannels channels = EegChannels::fromTable(CsvCodec::parse("a,b\n1,2,3\n"));
    QCOMPARE(channels.sampleCount(), 0);
    QCOMPARE(channels.maxX(), 100.0);
    QVector<double> keys, values;
    channels.decimate(0, 0, 100, 800, keys, values);
    QVERIFY(keys.isEmpty());
  }

  // The reduction keeps every pixel column's extremes and never more than two
  // points a column, whatever the recording's length.
  void reductionKeepsEachColumnsExtremes_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("whole recording") << 0.0 << 150.0;
    QTest::newRow("zoomed") << 30.0 << 60.0;
    QTest::newRow("a few samples") << 10.0 << 10.2;
  }
  void reductionKeepsEachColumnsExtremes() {
    QFETCH(double, from);
    QFETCH(double, to);
    const EegChannels channels = EegChannels::fromTable(CsvCodec::parse(DemoFiles::eegCsv(120, 7)));
    constexpr int kPixels = 400;
    QVector<double> keys, values;
    channels.decimate(1, from, to, kPixels, keys, values);
    // Two points for each of 400 columns, with room for 8 more because samples just outside the
    // window may be drawn too: at most 808.
    QVERIFY(keys.size() <= 2 * kPixels + 8);
    QVERIFY(std::is_sorted(keys.cbegin(), keys.cend()));

    double lo = INFINITY, hi = -INFINITY;
    for (qsizetype i = 0; i < channels.sampleCount(); ++i) {
      if (channels.x(i) < from || channels.x(i) > to) continue;
      lo = std::min(lo, channels.y(1, i));
      hi = std::max(hi, channels.y(1, i));
    }
    double drawnLo = INFINITY, drawnHi = -INFINITY;
    for (qsizetype i = 0; i < keys.size(); ++i) {
      drawnLo = std::min(drawnLo, values[i]);
      drawnHi = std::max(drawnHi, values[i]);
    }
    // Not an equality: a neighbour drawn from outside the window may lie beyond the extremes found
    // inside it.
    QCOMPARE(drawnLo <= lo, true);
    QCOMPARE(drawnHi >= hi, true);
    // Extremes beyond the window come only from the one sample kept at each edge.
    QVERIFY(keys.first() <= from + (to - from) / kPixels);
    // The points must reach within one column of both ends. For 30 to 60 a column is 30 / 400 =
    // 0.075 wide, so the last key is at least 59.925.
    QVERIFY(keys.last() >= to - (to - from) / kPixels);
  }

  // Each column drawn is exactly the minimum and maximum of the samples whose
  // floor((x - from) / width) names it, those before the window in one column
  // and those at or past its end in another, whatever the window and width.
  void reductionIsExactPerColumn_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("pixels");
    QTest::newRow("whole, 1600 columns") << 0.0 << 150.0 << 1600;
    QTest::newRow("whole, odd width") << 0.0 << 150.0 << 1531;
    QTest::newRow("whole, few wide columns") << 0.0 << 150.0 << 7;
    QTest::newRow("uneven window") << 13.37 << 101.01 << 333;
    QTest::newRow("beyond both ends") << -20.0 << 170.0 << 90;
    QTest::newRow("one column") << 40.0 << 110.0 << 1;
  }
  void reductionIsExactPerColumn() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, pixels);
    const EegChannels& channels = unevenRecording();
    const double width = (to - from) / pixels;
    // Only the nearest sample on each side of the window counts.
    qsizetype first = 0;
    while (first + 1 < channels.sampleCount() && channels.x(first + 1) < from) ++first;
    // Stops at the first sample past the end, or at the last sample of all if none lies beyond.
    qsizetype last = channels.sampleCount() - 1;
    while (last > 0 && channels.x(last - 1) > to) --last;
    for (int channel = 0; channel < EegChannels::kChannelCount; ++channel) {
      QVector<double> expectedKeys, expectedValues;
      int current = INT_MIN;
      for (qsizetype i = first; i <= last; ++i) {
        // Column -1 gathers what lies before the window and column `pixels` what lies at or past
        // its end. With 40 to 110 in one column the width is 70: 39.9 gives -1, 75 gives 0 and 110
        // gives 1.
        const int column = std::clamp(static_cast<int>(std::floor((channels.x(i) - from) / width)), -1, pixels);
        const double y = channels.y(channel, i);
        if (column != current) {
          current = column;
          // Both points of a column share the key at its middle, here 40 + 0.5 * 70 = 75 for
          // column 0.
          expectedKeys << from + (column + 0.5) * width << from + (column + 0.5) * width;
          expectedValues << y << y;
        }
        // The minimum comes first and the maximum second, so decimate has to write its pairs in
        // that order too.
        expectedValues[expectedValues.size() - 2] = std::min(expectedValues[expectedValues.size() - 2], y);
        expectedValues.last() = std::max(expectedValues.last(), y);
      }
      QVector<double> keys, values;
      channels.decimate(channel, from, to, pixels, keys, values);
      QCOMPARE(keys, expectedKeys);
      QCOMPARE(values, expectedValues);
    }
  }

  void currentIsShownInMilliampere() {
    // The table is in microampere: 2000 becomes 2.0 and 1985 becomes 1.985. The header row gives
    // no point.
    const TdcsSeries series = TdcsSeries::fromTable(CsvCodec::parse("t,elapsed,expected,actual\n0,0,2000,1985\n"), 2.0);
    QCOMPARE(series.keys.size(), 1);
    QCOMPARE(series.expected.first(), 2.0);
    QCOMPARE(series.actual.first(), 1.985);
  }

  void timeDivisorFollowsTheCurrent_data() {
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("divisor");
    QTest::newRow("0.5 mA") << 0.5 << 100.0;
    QTest::newRow("1.0 mA") << 1.0 << 200.0;
    QTest::newRow("1.5 mA") << 1.5 << 300.0;
    QTest::newRow("2.0 mA") << 2.0 << 400.0;
    // A current that is not listed gets 100, not a value in between such as 240.
    QTest::newRow("unlisted 1.2 mA") << 1.2 << 100.0;
    QTest::newRow("none") << 0.0 << 100.0;
  }
  void timeDivisorFollowsTheCurrent() {
    QFETCH(double, current);
    QFETCH(double, divisor);
    QCOMPARE(TdcsSeries::divisorByCurrent(current), divisor);
    const TdcsSeries series = TdcsSeries::fromTable(CsvCodec::parse("h,h,h,h\n" + rowsOf(250, "0,1,1000,990")), current);
    QCOMPARE(series.keys.size(), 250);
    // Time comes from the row's index, since the elapsed cell is 1 in each row. At 2.0 mA row 200
    // lies at 200 * 60 / 400 = 30 s, at 0.5 mA at 120 s.
    QCOMPARE(series.keys.at(200), 200 * 60 / divisor);
  }

  void unreadableCurrentRowsAreSkippedOrZero() {
    // An empty or non-numeric elapsed cell, or a short row, drops the row, while an unreadable
    // current reads as zero. Dropped rows take no time slot, unlike in the EEG: the two rows kept
    // get keys 0 and 60 / 200 = 0.3.
    const TdcsSeries series =
        TdcsSeries::fromTable(CsvCodec::parse("0,,1000,1000\n0,x,1000,1000\n0,1,2\n0,1,abc,500\n0,2,1500,1400\n"), 1.0);
    QCOMPARE(series.keys, QVector<double>({0.0, 0.3}));
    QCOMPARE(series.expected, QVector<double>({0.0, 1.5}));
    QCOMPARE(series.actual, QVector<double>({0.5, 1.4}));
  }
};

QTEST_GUILESS_MAIN(TestChartSeries)

#include "tst_chart_series.moc"
