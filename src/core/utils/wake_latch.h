#pragma once

#include <QObject>
#include <coroutine>

// One coroutine waits on a latch (a named local: co_await latch) until wake()
// resumes it, once. Signals that wake it connect to context(), so they go with
// the latch. Waking may end the waiter's frame, and the latch with it.
class WakeLatch final {
 public:
  WakeLatch() = default;
  ~WakeLatch();
  WakeLatch(const WakeLatch&) = delete;
  WakeLatch& operator=(const WakeLatch&) = delete;

  QObject* context() { return &_context; }
  bool woken() const { return _woken; }
  // Resumes the waiter now, inside the caller's own call.
  void wake();
  // Resumes the waiter on a later turn of the event loop: for a wake that comes
  // from inside an object's destruction or a widget's own handler, which the
  // waiter would otherwise run in, and touch half-gone. Should the loop never
  // turn again (the program ends), it wakes as the application object goes,
  // or at wakePendingNow().
  void wakeLater();
  // Wakes every latch waiting for a later turn, now: for the program's end, once
  // the loop has stopped and the windows are gone, before what their waiters may
  // still reach goes too.
  static void wakePendingNow();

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
  bool _later = false;
  std::coroutine_handle<> _waiting;
};
