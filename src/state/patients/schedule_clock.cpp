/*
 * Serves the time from one replaceable source kept in a function static, so a source set once
 * holds for the whole process.
 */
#include "state/patients/schedule_clock.h"

namespace {
std::function<QDateTime()>& _source() {
  static std::function<QDateTime()> source;
  return source;
}
}  // namespace

QDateTime ScheduleClock::now() { return _source() ? _source()().toLocalTime() : QDateTime::currentDateTime(); }

QDate ScheduleClock::today() { return now().date(); }

void ScheduleClock::setSource(std::function<QDateTime()> source) { _source() = std::move(source); }
