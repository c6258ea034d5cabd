#include "state/sessions/eeg_channels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utils/csv_table.h"
#include "state/sessions/csv_decimal.h"

namespace {

bool isSample(const CsvTable& rows, qsizetype row) {
  const int cells = rows.cellCount(row);
  return cells == 5 || cells == 6;
}

// What the samples' first cells say about time.
struct TimeColumn {
  bool usable = false;
  qsizetype header = -1;  // the row of column names before the times, if any
  qsizetype samples = 0;  // samples with a time
  double first = 0;
  double step = 0;  // mean seconds between samples
  bool even = false;
};

// Read twice over the column rather than kept: an hour's times would be
// several megabytes held only to learn that they are evenly spaced.
TimeColumn readTimeColumn(const CsvTable& rows) {
  TimeColumn column;
  double last = 0;
  for (qsizetype row = 0; row < rows.rowCount(); ++row) {
    if (!isSample(rows, row)) continue;
    const std::optional<double> time = csvDecimal(rows, row, 0);
    if (!time) {
      if (column.samples == 0 && column.header < 0) {
        column.header = row;
        continue;
      }
      return {};
    }
    if (column.samples > 0 && *time < last) return {};
    if (column.samples == 0) column.first = *time;
    last = *time;
    ++column.samples;
  }
  if (column.samples < 2 || !(last > column.first)) return {};
  column.usable = true;
  column.step = (last - column.first) / static_cast<double>(column.samples - 1);
  column.even = true;
  qsizetype sample = 0;
  for (qsizetype row = 0; row < rows.rowCount() && column.even; ++row) {
    if (!isSample(rows, row) || row == column.header) continue;
    const double offset = *csvDecimal(rows, row, 0) - column.first - static_cast<double>(sample) * column.step;
    column.even = std::abs(offset) <= column.step / 4;
    ++sample;
  }
  return column;
}

}  // namespace

EegChannels EegChannels::fromTable(const CsvTable& rows) {
  EegChannels channels;
  const qsizetype count = rows.rowCount();
  if (count == 0) return channels;
  const TimeColumn time = readTimeColumn(rows);
  if (time.usable) {
    channels._secondsPerRow = time.step;
    channels._duration = static_cast<double>(time.samples) * time.step;
    for (auto& values : channels._values) values.reserve(static_cast<size_t>(time.samples));
    if (!time.even) channels._times.reserve(static_cast<size_t>(time.samples));
    for (qsizetype row = 0; row < count; ++row) {
      if (!isSample(rows, row) || row == time.header) continue;
      if (!time.even) channels._times.push_back(*csvDecimal(rows, row, 0) - time.first);
      for (int c = 0; c < kChannelCount; ++c) channels._values[c].push_back(csvDecimal(rows, row, c + 1).value_or(0.0));
    }
    channels._sampleCount = time.samples;
  } else {
    channels._secondsPerRow = 1.0 / kSampleRate;
    channels._duration = static_cast<double>(count) / kSampleRate;
    for (auto& values : channels._values) values.reserve(static_cast<size_t>(count));
    channels._rowOf.reserve(static_cast<size_t>(count));
    for (qsizetype row = 0; row < count; ++row) {
      if (!isSample(rows, row)) continue;
      channels._rowOf.push_back(static_cast<quint32>(row));
      for (int c = 0; c < kChannelCount; ++c) channels._values[c].push_back(csvDecimal(rows, row, c + 1).value_or(0.0));
    }
    std::vector<quint32>& rowOf = channels._rowOf;
    channels._sampleCount = static_cast<qsizetype>(rowOf.size());
    if (!rowOf.empty() && rowOf.back() - rowOf.front() + 1 == rowOf.size()) {
      channels._firstRow = rowOf.front();
      std::vector<quint32>().swap(rowOf);
    }
  }
  for (int c = 0; c < kChannelCount; ++c) {
    const std::vector<double>& values = channels._values[c];
    if (values.empty()) continue;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    channels._minY[c] = *lo;
    channels._maxY[c] = *hi;
    std::vector<Level>& levels = channels._pyramid[c];
    const double* mins = values.data();
    const double* maxs = values.data();
    size_t count = values.size();
    while (count > static_cast<size_t>(kFanOut)) {
      const size_t blocks = (count + kFanOut - 1) / kFanOut;
      Level level;
      level.min.resize(blocks);
      level.max.resize(blocks);
      for (size_t b = 0; b < blocks; ++b) {
        const size_t end = std::min(count, (b + 1) * kFanOut);
        double blockLo = mins[b * kFanOut];
        double blockHi = maxs[b * kFanOut];
        for (size_t i = b * kFanOut + 1; i < end; ++i) {
          blockLo = std::min(blockLo, mins[i]);
          blockHi = std::max(blockHi, maxs[i]);
        }
        level.min[b] = blockLo;
        level.max[b] = blockHi;
      }
      levels.push_back(std::move(level));
      mins = levels.back().min.data();
      maxs = levels.back().max.data();
      count = blocks;
    }
  }
  return channels;
}

qsizetype EegChannels::firstAtOrAfter(double value, qsizetype begin, qsizetype end) const {
  if (!_times.empty()) {
    return static_cast<qsizetype>(std::lower_bound(_times.begin() + begin, _times.begin() + end, value) - _times.begin());
  }
  if (_rowOf.empty()) {
    // Rows are evenly spaced: the division lands on the answer up to
    // rounding, which the exact comparison settles in a step or two.
    const double guess = std::ceil(value / _secondsPerRow) - _firstRow;
    qsizetype i = end;
    if (!(guess > static_cast<double>(begin))) {
      i = begin;
    } else if (guess < static_cast<double>(end)) {
      i = static_cast<qsizetype>(guess);
    }
    while (i > begin && x(i - 1) >= value) --i;
    while (i < end && x(i) < value) ++i;
    return i;
  }
  const auto it = std::lower_bound(_rowOf.begin() + begin, _rowOf.begin() + end, value,
                                   [this](quint32 row, double x) { return row * _secondsPerRow < x; });
  return static_cast<qsizetype>(it - _rowOf.begin());
}

void EegChannels::extremes(int channel, qsizetype first, qsizetype last, double& lo, double& hi) const {
  const std::vector<Level>& levels = _pyramid[channel];
  const double* mins = _values[channel].data();
  const double* maxs = mins;
  auto a = static_cast<size_t>(first);
  auto b = static_cast<size_t>(last);
  // Kept in locals: through the references every step would store them.
  double low = lo;
  double high = hi;
  const auto scan = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      low = std::min(low, mins[i]);
      high = std::max(high, maxs[i]);
    }
  };
  for (size_t k = 0;; ++k) {
    // Ragged ends are read at this level; the whole blocks between them one level up.
    const size_t up = (a + kFanOut - 1) / kFanOut;
    const size_t down = b / kFanOut;
    if (k == levels.size() || b - a < 2 * static_cast<size_t>(kFanOut) || up >= down) {
      scan(a, b);
      lo = low;
      hi = high;
      return;
    }
    scan(a, up * kFanOut);
    scan(down * kFanOut, b);
    a = up;
    b = down;
    mins = levels[k].min.data();
    maxs = levels[k].max.data();
  }
}

void EegChannels::prefetch(int channel, qsizetype sample) const {
#if defined(__GNUC__)
  const auto at = static_cast<size_t>(sample);
  __builtin_prefetch(_values[channel].data() + at);
  const std::vector<Level>& levels = _pyramid[channel];
  for (size_t k = 0, shift = 4; k < levels.size() && k < 2; ++k, shift += 4) {
    __builtin_prefetch(levels[k].min.data() + (at >> shift));
    __builtin_prefetch(levels[k].max.data() + (at >> shift));
  }
#else
  Q_UNUSED(channel);
  Q_UNUSED(sample);
#endif
}

void EegChannels::decimate(int channel, double from, double to, int pixels, QVector<double>& keys,
                           QVector<double>& values) const {
  keys.clear();
  values.clear();
  const qsizetype n = sampleCount();
  if (n == 0 || to < from || pixels <= 0) return;
  // One sample beyond each end keeps the line running to the chart's edges.
  const qsizetype first = std::max<qsizetype>(0, firstAtOrAfter(from, 0, n) - 1);
  const qsizetype last =
      std::min<qsizetype>(n, firstAtOrAfter(std::nextafter(to, std::numeric_limits<double>::max()), 0, n) + 1);
  const std::vector<double>& ys = _values[channel];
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
  // Samples before the window share column -1, those at or past its end column `pixels`.
  const auto bucketOf = [&](qsizetype i) {
    return std::clamp(static_cast<int>(std::floor((x(i) - from) / width)), -1, pixels);
  };
  qsizetype start = first;
  qsizetype span = 1;
  // Columns run low to high and high to low in turn, so the line joins each
  // column to the next at like ends instead of crossing back over the whole
  // band: about half the pixels for the same picture.
  bool rising = true;
  while (start < last) {
    // Column edges are a screen's width apart in the arrays, too far for the
    // processor to guess: the one after next is asked for ahead of use.
    prefetch(channel, std::min(last - 1, start + 3 * span));
    const int bucket = bucketOf(start);
    qsizetype end = last;
    if (bucket < pixels) {
      // The search lands on the column's edge up to rounding; the exact rule,
      // monotone in the sample, settles the last step or two. It looks near
      // the previous column's width first, which keeps it in the cache.
      const double edge = from + (bucket + 1) * width;
      const qsizetype near = std::min(last, start + 1 + 2 * span);
      end = firstAtOrAfter(edge, start + 1, near);
      if (end == near && near < last) end = firstAtOrAfter(edge, near, last);
      while (end > start + 1 && bucketOf(end - 1) != bucket) --end;
      while (end < last && bucketOf(end) == bucket) ++end;
    }
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    extremes(channel, start, end, lo, hi);
    const double key = from + (bucket + 0.5) * width;
    keys.append(key);
    values.append(rising ? lo : hi);
    keys.append(key);
    values.append(rising ? hi : lo);
    rising = !rising;
    span = end - start;
    start = end;
  }
}
