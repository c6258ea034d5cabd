#pragma once

#include <QDialog>
#include <optional>

#include "core/utils/wake_latch.h"

// Awaiting a DialogEnd (kept in a named local) waits until its dialog finishes or
// goes. Either way the waiter resumes on a later event-loop turn, outside the
// dialog's own done() and outside its destruction (WakeLatch::wakeLater: at the
// program's end too, when no turn comes).
// The result is the dialog's result code, or nothing when the dialog went before the
// waiter resumed: it is gone by then, and a QPointer to it reads null.
class DialogEnd final {
 public:
  explicit DialogEnd(QDialog* dialog);

  struct Awaiter {
    DialogEnd* end;
    bool await_ready() const noexcept { return end->_latch.woken(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept {
      WakeLatch::Awaiter{&end->_latch}.await_suspend(waiting);
    }
    std::optional<int> await_resume() const noexcept { return end->_result; }
  };
  Awaiter operator co_await() & noexcept { return Awaiter{this}; }

 private:
  WakeLatch _latch;
  std::optional<int> _result;
};
