#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

// "Now" and "today" of the scheduling screens. Days are calendar dates in
// local time, never instants minus 24 hours, so a daylight-saving change
// cannot move a session into the day before or after.
class ScheduleClock final {
 public:
  static QDateTime now();
  static QDate today();
  // Tests fix the time; an empty source restores the system clock.
  static void setSource(std::function<QDateTime()> source);
};
