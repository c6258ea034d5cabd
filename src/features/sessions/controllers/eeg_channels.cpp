/*
 * Turns the rows of a recording into per-channel sample arrays and reduces them to what a chart of
 * a given width can show. fromTable fills the samples first, then a minimum and maximum for each
 * block of them, and last the range of each channel. decimate finds the samples in view by binary
 * search and uses the block summaries to pass over long stretches without reading each value.
 */
#include "features/sessions/controllers/eeg_channels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utils/csv_table.h"
#include "features/sessions/controllers/csv_decimal.h"

EegChannels EegChannels::fromTable(const CsvTable& rows) {
  EegChannels channels;
  const qsizetype count = rows.rowCount();
  if (count == 0) return channels;
  // Rows that are not samples count too: 300 rows give 0.5 seconds each, whatever they hold.
  channels._secondsPerRow = kRecordingSeconds / static_cast<double>(count);
  for (auto& values : channels._values) values.reserve(static_cast<size_t>(count));
  channels._rowOf.reserve(static_cast<size_t>(count));
  for (qsizetype row = 0; row < count; ++row) {
    const int cells = rows.cellCount(row);
    if (cells != 5 && cells != 6) continue;
    // Keeping the row number leaves a gap in time where a row was skipped. The numbers only ever
    // rise, which the binary search relies on.
    channels._rowOf.push_back(static_cast<quint32>(row));
    // A cell that gives no number becomes 0.0, so all four channels stay the same length as
    // _rowOf.
    for (int c = 0; c < kChannelCount; ++c) channels._values[c].push_back(csvDecimal(rows, row, c + 1).value_or(0.0));
  }
  for (int c = 0; c < kChannelCount; ++c) {
    const std::vector<double>& values = channels._values[c];
    // Rounds up so that a short last block is summarised too: 130 samples make 3 blocks, the last
    // with 2 samples.
    const size_t blocks = (values.size() + kBlockSize - 1) / kBlockSize;
    channels._blockMin[c].resize(blocks);
    channels._blockMax[c].resize(blocks);
    for (size_t b = 0; b < blocks; ++b) {
      const auto first = values.begin() + static_cast<std::ptrdiff_t>(b * kBlockSize);
      const auto last = values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), (b + 1) * kBlockSize));
      const auto [lo, hi] = std::minmax_element(first, last);
      channels._blockMin[c][b] = *lo;
      channels._blockMax[c][b] = *hi;
    }
    if (!values.empty()) {
      channels._minY[c] = *std::min_element(channels._blockMin[c].begin(), channels._blockMin[c].end());
      channels._maxY[c] = *std::max_element(channels._blockMax[c].begin(), channels._blockMax[c].end());
    }
  }
  return channels;
}

// Gives the index of a sample, not of a row, and sampleCount() when every sample lies before
// value.
qsizetype EegChannels::firstAtOrAfter(double value) const {
  const auto it = std::lower_bound(_rowOf.begin(), _rowOf.end(), value,
                                   [this](quint32 row, double x) { return row * _secondsPerRow < x; });
  return static_cast<qsizetype>(it - _rowOf.begin());
}

void EegChannels::decimate(int channel, double from, double to, int pixels, QVector<double>& keys,
                           QVector<double>& values) const {
  keys.clear();
  values.clear();
  const qsizetype n = sampleCount();
  if (n == 0 || to < from || pixels <= 0) return;
  // One sample beyond each end keeps the line running to the chart's edges.
  const qsizetype first = std::max<qsizetype>(0, firstAtOrAfter(from) - 1);
  // nextafter makes the search find the first sample strictly after to, and the 1 takes that
  // sample in. With samples at 0, 1, 2 and so on, a range of 2.5 to 5 draws samples 2 to 6.
  const qsizetype last = std::min<qsizetype>(n, firstAtOrAfter(std::nextafter(to, std::numeric_limits<double>::max())) + 1);
  const std::vector<double>& ys = _values[channel];
  // Up to two samples per column cost no more points than minimum and maximum pairs would, so they
  // are drawn as they are.
  if (last - first <= 2 * static_cast<qsizetype>(pixels)) {
    keys.reserve(last - first);
    values.reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
      keys.append(x(i));
      values.append(ys[static_cast<size_t>(i)]);
    }
    return;
  }
  keys.reserve(2 * pixels + 4);
  values.reserve(2 * pixels + 4);
  const double width = (to - from) / pixels;
  const auto bucketOf = [&](qsizetype i) {
    // Samples before the range share column -1 and those at or past its end share column pixels.
    // That makes pixels + 2 columns of two points each, the 2 * pixels + 4 reserved above.
    return std::clamp(static_cast<int>(std::floor((x(i) - from) / width)), -1, pixels);
  };
  int bucket = bucketOf(first);
  double lo = std::numeric_limits<double>::max();
  double hi = std::numeric_limits<double>::lowest();
  const auto flush = [&] {
    // lo above hi means the column has received no sample, so nothing is drawn for it.
    if (lo > hi) return;
    // Both points sit at the middle of the column: from 0 with a width of 0.1, column 3 is drawn
    // at 0.35.
    const double key = from + (bucket + 0.5) * width;
    keys.append(key);
    values.append(lo);
    keys.append(key);
    values.append(hi);
    lo = std::numeric_limits<double>::max();
    hi = std::numeric_limits<double>::lowest();
  };
  qsizetype i = first;
  while (i < last) {
    // A whole block inside one pixel column counts by its summary.
    if (i % kBlockSize == 0 && i + kBlockSize <= last) {
      const int blockBucket = bucketOf(i);
      // x rises with the index, so when the first and last samples share a column, all those
      // between them do too.
      if (blockBucket == bucketOf(i + kBlockSize - 1)) {
        if (blockBucket != bucket) {
          flush();
          bucket = blockBucket;
        }
        const size_t b = static_cast<size_t>(i / kBlockSize);
        lo = std::min(lo, _blockMin[channel][b]);
        hi = std::max(hi, _blockMax[channel][b]);
        i += kBlockSize;
        continue;
      }
    }
    const int sampleBucket = bucketOf(i);
    if (sampleBucket != bucket) {
      flush();
      bucket = sampleBucket;
    }
    const double v = ys[static_cast<size_t>(i)];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    ++i;
  }
  // The loop writes a column out only when the next one begins, so the last is still waiting here.
  flush();
}
