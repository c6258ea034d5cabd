#include "core/utils/owned_delay.h"

#include <QTimer>

OwnedDelay::OwnedDelay(QObject* owner, std::chrono::milliseconds delay) {
  if (owner == nullptr) {
    _latch.wake();
    return;
  }
  // The waiter resumes after the owner's destruction, not inside it.
  QObject::connect(owner, &QObject::destroyed, _latch.context(), [this] {
    _ownerGone = true;
    _latch.wakeLater();
  });
  QTimer::singleShot(delay, _latch.context(), [this] {
    _passed = !_ownerGone;
    _latch.wake();
  });
}
