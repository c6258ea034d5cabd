/*
 * Keeps the one close handler in a function-local static, empty until setWindowCloseHandler fills
 * it.
 */
#include "kit/widgets/window_close_handler.h"

namespace {
std::function<bool()>& _handler() {
  static std::function<bool()> handler;
  return handler;
}
}  // namespace

void setWindowCloseHandler(std::function<bool()> handler) { _handler() = std::move(handler); }

const std::function<bool()>& windowCloseHandler() { return _handler(); }
