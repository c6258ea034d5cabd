#include "core/utils/wake_latch.h"

#include <QTimer>
#include <utility>

void WakeLatch::wake() {
  if (_woken) return;
  _woken = true;
  if (auto waiting = std::exchange(_waiting, {})) waiting.resume();
}

OwnedDelay::OwnedDelay(QObject* owner, std::chrono::milliseconds delay) {
  if (owner == nullptr) {
    _latch.wake();
    return;
  }
  QObject::connect(owner, &QObject::destroyed, _latch.context(), [this] { _latch.wake(); });
  QTimer::singleShot(delay, _latch.context(), [this] {
    _passed = true;
    _latch.wake();
  });
}
