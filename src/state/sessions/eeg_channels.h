#pragma once

#include <QVector>
#include <array>
#include <vector>

class CsvTable;

// The four frontal channels of an EEG recording, read from its rows: a row of
// exactly five or six cells is a sample of F7, Fp1, Fp2 and F8 (cells 2 to 5).
// The time axis is the recording's own: where every sample's first cell is a
// number of seconds that never goes back (a first row of column names aside),
// a sample lies at its time since the first one, and the axis ends one step
// after the last; otherwise every row counts at kSampleRate rows a second, so
// a skipped row leaves a gap. A 150 s recording reads 150 s, an hour an hour.
// Times evenly spaced (within a quarter step, as a column written to the
// millisecond is) are computed from the sample's place, not stored.
class EegChannels final {
 public:
  static constexpr int kChannelCount = 4;
  // Samples a second of the headband's EEG, for a recording without times.
  static constexpr double kSampleRate = 256.0;
  static constexpr double kEmptyAxisEnd = 100.0;
  // Fan-out of the min/max pyramid: each level sums up this many entries of
  // the one below, so a pixel column of any width costs a few dozen steps.
  static constexpr int kFanOut = 16;

  static EegChannels fromTable(const CsvTable& rows);

  qsizetype sampleCount() const { return _sampleCount; }
  double x(qsizetype sample) const {
    return _times.empty() ? static_cast<double>(rowOf(sample)) * _secondsPerRow : _times[static_cast<size_t>(sample)];
  }
  double y(int channel, qsizetype sample) const { return _values[channel][static_cast<size_t>(sample)]; }
  // The recording's length in seconds once a sample was read, else 100.
  double maxX() const { return sampleCount() > 0 ? _duration : kEmptyAxisEnd; }
  double minY(int channel) const { return _minY[channel]; }
  double maxY(int channel) const { return _maxY[channel]; }

  // The points to draw for [from, to] on `pixels` columns: every sample when
  // there are few, else each pixel column's minimum and maximum (in turn
  // minimum first and maximum first, so columns join at like ends), plus the
  // nearest sample beyond each end so the line reaches the edges. The cost
  // depends on the pixel width, not on the recording's length: a column's
  // samples are found by arithmetic on the row numbers (or a search where
  // rows were skipped) and summed up from the pyramid.
  void decimate(int channel, double from, double to, int pixels, QVector<double>& keys,
                QVector<double>& values) const;

 private:
  struct Level {
    std::vector<double> min;
    std::vector<double> max;
  };

  quint32 rowOf(qsizetype sample) const {
    return _rowOf.empty() ? _firstRow + static_cast<quint32>(sample) : _rowOf[static_cast<size_t>(sample)];
  }
  // The first sample in [begin, end) whose x is at least `x`; `end` when none is.
  qsizetype firstAtOrAfter(double x, qsizetype begin, qsizetype end) const;
  // Asks the memory for a sample's neighbourhood in the lower pyramid levels.
  void prefetch(int channel, qsizetype sample) const;
  // Minimum and maximum of samples [first, last) of a channel, widened into lo and hi.
  void extremes(int channel, qsizetype first, qsizetype last, double& lo, double& hi) const;

  double _secondsPerRow = 0;
  double _duration = 0;
  qsizetype _sampleCount = 0;
  // Each sample's time, kept only for a time column that is not evenly spaced.
  std::vector<double> _times;
  // Rows of consecutive samples usually follow each other: then a sample's
  // row is _firstRow plus its index and _rowOf stays empty.
  quint32 _firstRow = 0;
  std::vector<quint32> _rowOf;
  std::array<std::vector<double>, kChannelCount> _values;
  // Per channel, level k holds the extremes of blocks of kFanOut^(k+1) samples.
  std::array<std::vector<Level>, kChannelCount> _pyramid;
  std::array<double, kChannelCount> _minY{};
  std::array<double, kChannelCount> _maxY{};
};
