/*
 * Turns the rows of a session's CSV log into a time axis in seconds and two current series of the
 * same length.
 */
#include "state/sessions/tdcs_series.h"

#include <cmath>
#include <optional>

#include "core/utils/csv_table.h"
#include "state/sessions/csv_decimal.h"

namespace {

constexpr double kMicroPerMilli = 1000.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kDefaultDivisor = 100.0;

}  // namespace

double TdcsSeries::divisorByCurrent(double milliamperes) {
  static constexpr struct {
    double current;
    double divisor;
  } kTable[] = {{0.5, 100}, {1.0, 200}, {1.5, 300}, {2.0, 400}};
  for (const auto& entry : kTable) {
    // Exact comparison works because these four currents have exact binary forms; 0.75 gets the
    // default.
    if (entry.current == milliamperes) return entry.divisor;
  }
  return kDefaultDivisor;
}

TdcsSeries TdcsSeries::fromTable(const CsvTable& rows, double milliamperes) {
  TdcsSeries series;
  const double divisor = divisorByCurrent(milliamperes);
  qsizetype accepted = 0;
  for (qsizetype row = 0; row < rows.rowCount(); ++row) {
    if (rows.cellCount(row) < 4 || !csvDecimal(rows, row, 1)) continue;
    // At 2.0 mA the fourth accepted row lies at 3 × 60 / 400 = 0.45 seconds.
    series.keys.append(static_cast<double>(accepted) * kSecondsPerMinute / divisor);
    // An unreadable current counts as 0 instead of dropping the row, so the three vectors stay
    // aligned.
    series.expected.append(csvDecimal(rows, row, 2).value_or(0.0) / kMicroPerMilli);
    series.actual.append(csvDecimal(rows, row, 3).value_or(0.0) / kMicroPerMilli);
    ++accepted;
  }
  return series;
}
