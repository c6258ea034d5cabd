#pragma once

#include <QObject>
#include <chrono>

#include "core/utils/wake_latch.h"

// Waits `delay` on an owner's behalf: `co_await delay` gives true once it has
// passed, or false when the owner goes first: then on the next turn of the loop
// (or as the program ends, when none comes), so nothing is left waiting on a gone
// owner for ever. On false the owner is gone: the waiter touches nothing of it.
class OwnedDelay final {
 public:
  OwnedDelay(QObject* owner, std::chrono::milliseconds delay);

  struct Awaiter {
    OwnedDelay* delay;
    bool await_ready() const noexcept { return delay->_latch.woken(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept {
      WakeLatch::Awaiter{&delay->_latch}.await_suspend(waiting);
    }
    bool await_resume() const noexcept { return delay->_passed; }
  };
  Awaiter operator co_await() & noexcept { return Awaiter{this}; }

 private:
  WakeLatch _latch;
  bool _passed = false;
  bool _ownerGone = false;
};
