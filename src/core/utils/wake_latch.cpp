#include "core/utils/wake_latch.h"

#include <utility>

void WakeLatch::wake() {
  if (_woken) return;
  _woken = true;
  if (auto waiting = std::exchange(_waiting, {})) waiting.resume();
}
