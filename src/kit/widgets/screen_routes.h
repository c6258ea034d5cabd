#pragma once

#include <functional>

class QWidget;

// Full-window screens opened over the current one (charts, task tables).
// The application installs the host that stacks them; features never reach
// the navigator themselves. Without a host a pushed screen is dropped.
namespace ScreenRoutes {
using Push = std::function<void(QWidget* screen)>;
// Closes the screen when it is the top one.
using Pop = std::function<void(QWidget* screen)>;

void setHost(Push push, Pop pop);
void push(QWidget* screen);
void pop(QWidget* screen);
}  // namespace ScreenRoutes
