#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>
#include <chrono>

// Every timer of at most `interval` started before now has fired, and what it
// set off in its turn has run: a timer of twice that, started now, has fired,
// and timers fire in the order they fall due. Proves that something due by
// then did not happen, without guessing how long the machine takes.
inline bool earlierTimersFired(std::chrono::milliseconds interval) {
  QObject context;
  bool fired = false;
  QTimer::singleShot(2 * interval, &context, [&fired] { fired = true; });
  return QTest::qWaitFor([&fired] { return fired; }, int(2 * interval.count()) + 10000);
}
