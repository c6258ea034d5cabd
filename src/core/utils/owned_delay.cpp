#include "core/utils/owned_delay.h"

#include <QTimer>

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
