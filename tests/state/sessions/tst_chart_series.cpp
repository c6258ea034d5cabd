#include <QTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "core/utils/csv_codec.h"
#include "state/sessions/eeg_channels.h"
#include "state/sessions/tdcs_series.h"
#include "support/demo_files.h"

namespace {

QByteArray rowsOf(int count, const QByteArray& row) {
  QByteArray out;
  for (int i = 0; i < count; ++i) out += row + '\n';
  return out;
}

// Recordings for the reduction's tests. Their channels rise, fall (extremes
// at a column's two ends) and jump at random (extremes anywhere inside).
// "uneven": every 37th row has the wrong length, so the samples' times are
// uneven and no column lines up with the summary blocks. "even": every row is
// a sample; 40,960 rows (160 s) put whole columns on the blocks of 16, 256 and
// 4,096 samples at 2,560, 160 and 10 columns. "after a header": the same behind
// a row that is not a sample, so every sample sits one row later. None of the
// three has a time column. "own uneven times": a time column a little off the
// even beat here and there, with a 5-second pause, so its times are kept.
const double kWhole = 40960 / EegChannels::kSampleRate;
const EegChannels& recording(const QString& kind) {
  static std::map<QString, EegChannels> made;
  const auto found = made.find(kind);
  if (found != made.end()) return found->second;
  QByteArray bytes;
  if (kind == QLatin1String("after a header")) bytes += "time,F7\n";
  quint32 state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return QByteArray::number(static_cast<int>(state >> 16) - 32768);
  };
  const bool timed = kind == QLatin1String("own uneven times");
  const int rows = kind == QLatin1String("uneven") ? 40000 : 40960;
  for (int row = 0; row < rows; ++row) {
    if (kind == QLatin1String("uneven") && row % 37 == 5) {
      bytes += "0,1,2\n";
      continue;
    }
    QByteArray time = "0";
    if (timed) {
      const double at = row / EegChannels::kSampleRate + (row % 7 == 3 ? 0.002 : 0.0) + (row >= 20000 ? 5.0 : 0.0);
      time = QByteArray::number(at, 'f', 6);
    }
    bytes += time + ',' + QByteArray::number(row) + ',' + next() + ',' + QByteArray::number(-row) + ',' + next() + '\n';
  }
  return made.emplace(kind, EegChannels::fromTable(CsvCodec::parse(bytes))).first->second;
}

// Rows of a recording with a time column: `seconds` long at `rate` rows a second.
QByteArray timedRows(int seconds, int rate, double from = 0) {
  QByteArray out = "timestamp,F7,Fp1,Fp2,F8\n";
  for (int i = 0; i < seconds * rate; ++i) out += QByteArray::number(from + double(i) / rate, 'f', 3) + ",1,2,3,4\n";
  return out;
}

}  // namespace

class TestChartSeries : public QObject {
  Q_OBJECT

 private slots:
  // The axis is the recording's own: its time column where it has one, else its
  // rows at 256 a second. A 150 s recording reads 150 s and an hour an hour.
  void timeAxisFollowsTheRecording_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("samples");
    QTest::addColumn<qsizetype>("probe");  // a sample whose time is checked
    QTest::addColumn<double>("probeX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<bool>("ones");  // every sample reads 1, 2, 3 and 4
    QTest::newRow("150 s with its times (a header, times to the ms)")
        << DemoFiles::eegCsv(150, 1) << qsizetype(38400) << qsizetype(25600) << 100.0 << 150.0 << false;
    QTest::newRow("an hour with its times") << timedRows(3600, 4) << qsizetype(14400) << qsizetype(14399) << 3599.75 << 3600.0 << true;
    QTest::newRow("times that start late") << timedRows(10, 256, 1700000000.0) << qsizetype(2560) << qsizetype(256) << 1.0 << 10.0 << true;
    QTest::newRow("uneven times as written")
        << QByteArray("0,1,2,3,4\n0.5,1,2,3,4\n2,1,2,3,4\n2.25,1,2,3,4\n") << qsizetype(4) << qsizetype(2) << 2.0 << 3.0 << true;
    QTest::newRow("150 s without times") << rowsOf(38400, "x,1,2,3,4") << qsizetype(38400) << qsizetype(256) << 1.0 << 150.0 << true;
    QTest::newRow("an hour without times") << rowsOf(921600, "0,1,2,3,4") << qsizetype(921600) << qsizetype(921599)
                                           << 3599.99609375 << 3600.0 << true;
    QTest::newRow("times that go back are no times")
        << QByteArray("0,1,2,3,4\n10,1,2,3,4\n5,1,2,3,4\n") << qsizetype(3) << qsizetype(2) << 2 / 256.0 << 3 / 256.0 << true;
    QTest::newRow("a time cell of text midway is no times")
        << QByteArray("0,1,2,3,4\n1,1,2,3,4\nlate,1,2,3,4\n3,1,2,3,4\n") << qsizetype(4) << qsizetype(3) << 3 / 256.0 << 4 / 256.0 << true;
  }
  void timeAxisFollowsTheRecording() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, probe);
    QFETCH(double, probeX);
    QFETCH(double, maxX);
    const EegChannels channels = EegChannels::fromTable(CsvCodec::parse(bytes));
    QTEST(channels.sampleCount(), "samples");
    QCOMPARE(channels.x(0), 0.0);
    // Within a millisecond: the file's times are written to one.
    QVERIFY2(std::abs(channels.x(probe) - probeX) < 1e-3, qPrintable(QString::number(channels.x(probe), 'f', 6)));
    QVERIFY2(std::abs(channels.maxX() - maxX) < 1e-3, qPrintable(QString::number(channels.maxX(), 'f', 6)));
    QFETCH(bool, ones);
    if (ones) {
      for (int c = 0; c < 4; ++c) QCOMPARE(channels.y(c, probe), double(c + 1));
    }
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
    const CsvTable rows = CsvCodec::parse("0,1,2,3,4\n" + odd + "\n0,1,2,3,4\n0,1,2,3,4,5\n");
    const EegChannels channels = EegChannels::fromTable(rows);
    QCOMPARE(channels.sampleCount(), 3);
    QCOMPARE(channels.x(0), 0.0);
    QCOMPARE(channels.x(1), 2 / 256.0);
    QCOMPARE(channels.x(2), 3 / 256.0);
  }

  // A first row that is not a sample still takes the first slot of time.
  void aLeadingRowThatIsNotASampleKeepsItsSlot() {
    const EegChannels channels = EegChannels::fromTable(CsvCodec::parse("time,F7\n0,1,2,3,4\n0,1,2,3,4\n0,5,6,7,8\n"));
    QCOMPARE(channels.sampleCount(), 3);
    QCOMPARE(channels.x(0), 1 / 256.0);
    QCOMPARE(channels.x(2), 3 / 256.0);
    QCOMPARE(channels.y(0, 2), 5.0);
  }

  void headerAndTextCellsReadAsZero() {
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
    QTest::newRow("whole recording") << 0.0 << 120.0;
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
    QCOMPARE(drawnLo <= lo, true);
    QCOMPARE(drawnHi >= hi, true);
    // Extremes beyond the window come only from the one sample kept at each edge.
    QVERIFY(keys.first() <= from + (to - from) / kPixels);
    QVERIFY(keys.last() >= to - (to - from) / kPixels);
  }

  // The reduction agrees with a plain pass over every sample: each column
  // drawn is exactly the minimum and maximum of the samples whose
  // floor((x - from) / width) names it, those before the window in one column
  // and those at or past its end in another; where the window holds no more
  // than two samples a column, the samples themselves, minimum first and
  // maximum first in turn. The nearest sample on each side of the window is
  // included.
  void reductionIsExactPerColumn_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("pixels");
    const double sample = 1 / EegChannels::kSampleRate;
    const double whole = kWhole;
    for (const QString& kind :
         {QStringLiteral("uneven"), QStringLiteral("even"), QStringLiteral("after a header"), QStringLiteral("own uneven times")}) {
      const auto row = [&kind](const char* name) -> QTestData& { return QTest::addRow("%s, %s", qPrintable(kind), name); };
      row("whole, 1600 columns") << kind << 0.0 << whole << 1600;
      row("whole, odd width") << kind << 0.0 << whole << 1531;
      row("whole, few wide columns") << kind << 0.0 << whole << 7;
      row("uneven window") << kind << 13.37 << 101.01 << 333;
      row("beyond both ends") << kind << -20.0 << whole + 20 << 90;
      row("one column") << kind << 40.0 << 110.0 << 1;
      row("columns of 16 samples") << kind << 0.0 << whole << 2560;
      row("columns of 256 samples") << kind << 0.0 << whole << 160;
      row("columns of 4096 samples") << kind << 0.0 << whole << 10;
      row("columns of 16 samples, half a sample late") << kind << sample / 2 << whole + sample / 2 << 2560;
      row("columns of 256 samples, one sample late") << kind << sample << whole + sample << 160;
      row("block edges inside a zoomed window") << kind << 256 * sample << 4352 * sample << 15;
      row("two or three samples a column") << kind << 0.0 << whole << 16000;
      row("just past two samples a column") << kind << 0.0 << whole << 20470;
      row("narrower than a sample") << kind << 10.0 << 10.2 << 400;
      row("within one sample") << kind << 10.0001 << 10.0002 << 1600;
      row("before the recording") << kind << -30.0 << -10.0 << 800;
      row("after the recording") << kind << whole + 10 << whole + 20 << 800;
    }
  }
  void reductionIsExactPerColumn() {
    QFETCH(QString, kind);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, pixels);
    const EegChannels& channels = recording(kind);
    const double width = (to - from) / pixels;
    qsizetype first = 0;
    while (first + 1 < channels.sampleCount() && channels.x(first + 1) < from) ++first;
    qsizetype last = channels.sampleCount() - 1;
    while (last > 0 && channels.x(last - 1) > to) --last;
    const bool everySample = last - first + 1 <= 2 * static_cast<qsizetype>(pixels);
    for (int channel = 0; channel < EegChannels::kChannelCount; ++channel) {
      QVector<double> expectedKeys, expectedValues;
      int current = INT_MIN;
      for (qsizetype i = first; i <= last; ++i) {
        const double y = channels.y(channel, i);
        if (everySample) {
          expectedKeys << channels.x(i);
          expectedValues << y;
          continue;
        }
        const int column = std::clamp(static_cast<int>(std::floor((channels.x(i) - from) / width)), -1, pixels);
        if (column != current) {
          current = column;
          expectedKeys << from + (column + 0.5) * width << from + (column + 0.5) * width;
          expectedValues << y << y;
        }
        expectedValues[expectedValues.size() - 2] = std::min(expectedValues[expectedValues.size() - 2], y);
        expectedValues.last() = std::max(expectedValues.last(), y);
      }
      // Every second column runs from its maximum down to its minimum, so the
      // line joins neighbours at like ends.
      if (!everySample) {
        for (qsizetype at = 2; at + 1 < expectedValues.size(); at += 4) std::swap(expectedValues[at], expectedValues[at + 1]);
      }
      QVector<double> keys, values;
      channels.decimate(channel, from, to, pixels, keys, values);
      QCOMPARE(keys, expectedKeys);
      QCOMPARE(values, expectedValues);
    }
  }

  // A window whose ends fall exactly on samples (where dividing a time by the
  // row spacing may round either way) keeps exactly one sample beyond each end.
  void windowEndsOnSamplesKeepOneSampleBeyond_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("uneven") << QStringLiteral("uneven");
    QTest::newRow("even") << QStringLiteral("even");
    QTest::newRow("after a header") << QStringLiteral("after a header");
    QTest::newRow("own uneven times") << QStringLiteral("own uneven times");
  }
  void windowEndsOnSamplesKeepOneSampleBeyond() {
    QFETCH(QString, kind);
    const EegChannels& channels = recording(kind);
    QVector<double> keys, values;
    for (qsizetype k = 1; k + 4 < channels.sampleCount(); k += 7) {
      channels.decimate(2, channels.x(k), channels.x(k + 3), 100, keys, values);
      QVector<double> expected;
      for (qsizetype i = k - 1; i <= k + 4; ++i) expected << channels.x(i);
      QCOMPARE(keys, expected);
    }
  }

  void currentIsShownInMilliampere() {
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
    QTest::newRow("unlisted 1.2 mA") << 1.2 << 100.0;
    QTest::newRow("none") << 0.0 << 100.0;
  }
  void timeDivisorFollowsTheCurrent() {
    QFETCH(double, current);
    QFETCH(double, divisor);
    QCOMPARE(TdcsSeries::divisorByCurrent(current), divisor);
    const TdcsSeries series = TdcsSeries::fromTable(CsvCodec::parse("h,h,h,h\n" + rowsOf(250, "0,1,1000,990")), current);
    QCOMPARE(series.keys.size(), 250);
    QCOMPARE(series.keys.at(200), 200 * 60 / divisor);
  }

  void unreadableCurrentRowsAreSkippedOrZero() {
    const TdcsSeries series =
        TdcsSeries::fromTable(CsvCodec::parse("0,,1000,1000\n0,x,1000,1000\n0,1,2\n0,1,abc,500\n0,2,1500,1400\n"), 1.0);
    QCOMPARE(series.keys, QVector<double>({0.0, 0.3}));
    QCOMPARE(series.expected, QVector<double>({0.0, 1.5}));
    QCOMPARE(series.actual, QVector<double>({0.5, 1.4}));
  }
};

QTEST_GUILESS_MAIN(TestChartSeries)

#include "tst_chart_series.moc"
