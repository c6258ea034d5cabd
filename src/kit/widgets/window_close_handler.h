#pragma once

#include <functional>

// What the root window asks whenever the user closes it; true lets it close.
// Without one the window closes at once. Kept for the rest of the run. Screens
// install it here, so they need not know the window.
void setWindowCloseHandler(std::function<bool()> handler);
const std::function<bool()>& windowCloseHandler();
