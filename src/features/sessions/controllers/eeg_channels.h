#pragma once

#include <QVector>
#include <array>
#include <vector>

class CsvTable;

// The four frontal channels of an EEG recording, read from its rows: a row of
// exactly five or six cells is a sample of F7, Fp1, Fp2 and F8 (cells 2 to 5),
// every row counts in the time axis, which spreads the rows evenly over 150
// seconds. Samples keep their row number, so x is computed, not stored.
class EegChannels final {
 public:
  static constexpr int kChannelCount = 4;
  static constexpr double kRecordingSeconds = 150.0;
  static constexpr double kEmptyAxisEnd = 100.0;
  // Samples per block of the min/max summary that lets a redraw skip over
  // whole blocks when many samples share one pixel.
  static constexpr int kBlockSize = 64;

  static EegChannels fromTable(const CsvTable& rows);

  qsizetype sampleCount() const { return static_cast<qsizetype>(_rowOf.size()); }
  double x(qsizetype sample) const { return _rowOf[static_cast<size_t>(sample)] * _secondsPerRow; }
  double y(int channel, qsizetype sample) const { return _values[channel][static_cast<size_t>(sample)]; }
  // 150 once a sample was read, else 100.
  double maxX() const { return sampleCount() > 0 ? kRecordingSeconds : kEmptyAxisEnd; }
  double minY(int channel) const { return _minY[channel]; }
  double maxY(int channel) const { return _maxY[channel]; }

  // The points to draw for [from, to] on `pixels` columns: every sample when
  // there are few, else each pixel column's minimum and maximum, plus the
  // nearest sample beyond each end so the line reaches the edges. The cost
  // depends on the pixel width, not on the recording's length.
  void decimate(int channel, double from, double to, int pixels, QVector<double>& keys,
                QVector<double>& values) const;

 private:
  qsizetype firstAtOrAfter(double x) const;

  double _secondsPerRow = 0;
  std::vector<quint32> _rowOf;
  std::array<std::vector<double>, kChannelCount> _values;
  std::array<std::vector<double>, kChannelCount> _blockMin;
  std::array<std::vector<double>, kChannelCount> _blockMax;
  std::array<double, kChannelCount> _minY{};
  std::array<double, kChannelCount> _maxY{};
};
