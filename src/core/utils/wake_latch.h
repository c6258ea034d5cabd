#pragma once

#include <QObject>
#include <coroutine>

// One coroutine waits on a latch (a named local: co_await latch) until wake()
// resumes it, once. Signals that wake it connect to context(), so they go with
// the latch. Waking may end the waiter's frame, and the latch with it.
class WakeLatch final {
 public:
  WakeLatch() = default;
  WakeLatch(const WakeLatch&) = delete;
  WakeLatch& operator=(const WakeLatch&) = delete;

  QObject* context() { return &_context; }
  bool woken() const { return _woken; }
  void wake();

  struct Awaiter {
    WakeLatch* latch;
    bool await_ready() const noexcept { return latch->_woken; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { latch->_waiting = waiting; }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() & noexcept { return Awaiter{this}; }

 private:
  QObject _context;
  bool _woken = false;
  std::coroutine_handle<> _waiting;
};
