#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <functional>

// Leading-edge throttles keyed by a text tag: the first call under a tag runs
// at once, further calls within the interval are dropped. One instance per
// owner; `cancel` forgets a tag (a screen cancels its own when it closes).
class KeyedThrottle final {
 public:
  using Clock = std::function<qint64()>;  // milliseconds, monotonic

  explicit KeyedThrottle(Clock clock = {});

  // True when the action ran.
  bool throttle(const QString& tag, qint64 intervalMs, const std::function<void()>& action);
  void cancel(const QString& tag);

 private:
  qint64 now() const;

  Clock _clock;
  QElapsedTimer _elapsed;
  QHash<QString, qint64> _lastRun;
};
