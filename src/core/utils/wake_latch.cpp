#include "core/utils/wake_latch.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Latches told to wake on a later turn that has not come yet.
std::vector<WakeLatch*>& _pending() {
  static std::vector<WakeLatch*> latches;
  return latches;
}

void _withdraw(WakeLatch* latch) {
  auto& pending = _pending();
  pending.erase(std::remove(pending.begin(), pending.end(), latch), pending.end());
}

bool _wakeAtExitArmed = false;

// The application object's end: no turn comes after it.
void _wakeAtExit() {
  _wakeAtExitArmed = false;
  WakeLatch::wakePendingNow();
}
}  // namespace

WakeLatch::~WakeLatch() {
  if (_later) _withdraw(this);
}

void WakeLatch::wake() {
  if (_woken) return;
  _woken = true;
  if (std::exchange(_later, false)) _withdraw(this);
  if (auto waiting = std::exchange(_waiting, {})) waiting.resume();
}

void WakeLatch::wakeLater() {
  if (_woken || _later) return;
  if (QCoreApplication::instance() == nullptr) {
    // No loop at all, now or later.
    wake();
    return;
  }
  _later = true;
  _pending().push_back(this);
  if (!_wakeAtExitArmed) {
    _wakeAtExitArmed = true;
    qAddPostRoutine(_wakeAtExit);
  }
  QTimer::singleShot(0, &_context, [this] { wake(); });
}

void WakeLatch::wakePendingNow() {
  // A waiter woken here may wait on another latch, and that may be told to wake later too.
  while (!_pending().empty()) _pending().front()->wake();
}
