#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTest>
#include <ctime>

// The zones the date tests run in: one ahead of UTC and one behind it, where
// a session's local day and its UTC day part at different hours.
namespace ClinicZones {

inline const QList<QByteArray>& names() {
  static const QList<QByteArray> zones{"Pacific/Auckland", "America/Los_Angeles"};
  return zones;
}

// Puts the process in a zone (TZ and the C library's notion of it) for its
// lifetime, then back as it was.
class Scope final {
 public:
  explicit Scope(const QByteArray& zone) : _had(qEnvironmentVariableIsSet("TZ")), _before(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~Scope() {
    if (_had) qputenv("TZ", _before);
    else qunsetenv("TZ");
    tzset();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  bool _had;
  QByteArray _before;
};

// A local time on `day` whose UTC date is another day: the morning ahead of
// UTC, the evening behind it. The hours a clinic works in either zone.
inline QDateTime awayFromUtcDay(const QDate& day) {
  const QDateTime noon(day, QTime(12, 0));
  return QDateTime(day, noon.offsetFromUtc() > 0 ? QTime(9, 30) : QTime(19, 30));
}

}  // namespace ClinicZones
