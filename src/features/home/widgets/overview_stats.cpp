/*
 * Computes a rounded percent change with its direction, and an hours text with its suffix, as
 * plain values without any state.
 */
#include "features/home/widgets/overview_stats.h"

#include <cmath>

namespace OverviewStats {

Change percentChangeVsPrevMonth(double current, double previous) {
  // Avoids dividing by zero: 5 after 0 gives 0 percent, up.
  if (previous <= 0) return {0, current >= previous};
  // The percent carries no sign: 90 after 120 gives 25 with up false.
  return {static_cast<int>(std::round(std::abs(100.0 * (current - previous) / previous))), current >= previous};
}

Hours formatTdcsMinutes(qint64 minutes) {
  const double h = static_cast<double>(minutes) / 60.0;
  if (h >= 10000) return {QString::number(h / 1000, 'f', 0) + QStringLiteral("k Hr"), {}};
  if (h >= 1000) return {QString::number(h / 1000, 'f', 1) + QStringLiteral("k Hr"), {}};
  if (h >= 100) return {QString::number(static_cast<qint64>(std::round(h))) + QStringLiteral(" Hr"), {}};
  // 90 minutes give "1 Hr" and "+", 120 give "2 Hr" alone.
  if (h >= 1) {
    const double whole = std::floor(h);
    return {QString::number(static_cast<qint64>(whole)) + QStringLiteral(" Hr"),
            whole == h ? QString() : QStringLiteral("+")};
  }
  return {QString::number(h, 'f', 1) + QStringLiteral(" Hr"), {}};
}

}  // namespace OverviewStats
