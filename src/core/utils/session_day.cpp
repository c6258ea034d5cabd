/*
 * Turns wire times into local calendar days and ISO text with an offset. held takes the first time
 * present, sending a schedule through ofSchedule and the rest through ofInstant. ofSchedule itself
 * hands over to ofInstant unless the time is UTC and in the first minute of its day.
 */
#include "core/utils/session_day.h"

#include <QDateTime>
#include <cstdlib>

namespace SessionDay {

namespace {

constexpr qint64 kSecondMicros = 1'000'000;
constexpr qint64 kDayMicros = 86'400 * kSecondMicros;
constexpr qint64 kDayAloneMicros = 60 * kSecondMicros;

// For a positive b, this brings C++'s negative remainder back into 0 to b - 1. For -1 and 1000 it
// gives 999, so divFloor gives -1 where plain division gives 0.
qint64 modFloor(qint64 a, qint64 b) { return ((a % b) + b) % b; }
qint64 divFloor(qint64 a, qint64 b) { return (a - modFloor(a, b)) / b; }

}  // namespace

QDate ofInstant(const WireTime& at) {
  return QDateTime::fromMSecsSinceEpoch(divFloor(at.microsSinceEpoch(), 1000), Qt::LocalTime).date();
}

QDate ofSchedule(const WireTime& at) {
  if (at.isUtc() && modFloor(at.microsSinceEpoch(), kDayMicros) < kDayAloneMicros) {
    return QDate(1970, 1, 1).addDays(divFloor(at.microsSinceEpoch(), kDayMicros));
  }
  return ofInstant(at);
}

std::optional<QDate> held(const std::optional<WireTime>& started, const std::optional<WireTime>& scheduled,
                          const std::optional<WireTime>& ended, const std::optional<WireTime>& recorded) {
  if (started) return ofInstant(*started);
  if (scheduled) return ofSchedule(*scheduled);
  if (ended) return ofInstant(*ended);
  if (recorded) return ofInstant(*recorded);
  return std::nullopt;
}

QString clinicIso(const WireTime& at) {
  if (!at.isUtc()) return at.toIso();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(divFloor(at.microsSinceEpoch(), 1000), Qt::LocalTime);
  const int offset = local.offsetFromUtc();
  if (offset == 0) return at.toIso();
  // The local wall time written by the UTC writer, its "Z" then replaced by the offset.
  QString text = WireTime::fromMicros(at.microsSinceEpoch() + offset * kSecondMicros, true).toIso();
  text.chop(1);
  // The sign is written separately: -12600 seconds gives 210 minutes, hence "-03:30".
  const int minutes = std::abs(offset) / 60;
  text += QLatin1Char(offset < 0 ? '-' : '+');
  text += QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
  return text;
}

}  // namespace SessionDay
