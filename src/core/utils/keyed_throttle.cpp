/*
 * Measures the interval from a tag's last accepted call, so dropped calls do not extend it.
 */
#include "core/utils/keyed_throttle.h"

KeyedThrottle::KeyedThrottle(Clock clock) : _clock(std::move(clock)) { _elapsed.start(); }

qint64 KeyedThrottle::now() const { return _clock ? _clock() : _elapsed.elapsed(); }

bool KeyedThrottle::throttle(const QString& tag, qint64 intervalMs, const std::function<void()>& action) {
  const qint64 at = now();
  const auto last = _lastRun.constFind(tag);
  if (last != _lastRun.cend() && at - last.value() < intervalMs) return false;
  // Stored before the action runs, so a nested call under this tag already meets the interval.
  _lastRun.insert(tag, at);
  action();
  return true;
}

void KeyedThrottle::cancel(const QString& tag) { _lastRun.remove(tag); }
