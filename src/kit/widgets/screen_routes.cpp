/*
 * Forwards screen requests to two callbacks held in function-local statics; setHost has to run
 * before a pushed screen can appear.
 */
#include "kit/widgets/screen_routes.h"

#include <QWidget>

namespace {
ScreenRoutes::Push& _push() {
  static ScreenRoutes::Push push;
  return push;
}
ScreenRoutes::Pop& _pop() {
  static ScreenRoutes::Pop pop;
  return pop;
}
}  // namespace

namespace ScreenRoutes {

void setHost(Push push, Pop pop) {
  _push() = std::move(push);
  _pop() = std::move(pop);
}

void push(QWidget* screen) {
  if (screen == nullptr) return;
  if (_push()) {
    _push()(screen);
  } else {
    // No host takes the screen over, so it is freed here instead of leaking.
    screen->deleteLater();
  }
}

void pop(QWidget* screen) {
  if (screen != nullptr && _pop()) _pop()(screen);
}

}  // namespace ScreenRoutes
