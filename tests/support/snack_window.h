#pragma once

#include <QWidget>
#include <memory>

#include "kit/widgets/snack_host.h"

// A shown 1920x1200 window with the snack host on it, as the root window has.
inline SnackHost* openSnackWindow(std::unique_ptr<QWidget>& window) {
  window = std::make_unique<QWidget>();
  window->resize(1920, 1200);
  auto* host = new SnackHost(window.get());
  window->show();
  return host;
}

// The snack frames on screen in window.
inline QList<SnackBarFrame*> visibleSnackFrames(const QWidget& window) {
  QList<SnackBarFrame*> out;
  for (auto* frame : window.findChildren<SnackBarFrame*>()) {
    if (frame->isVisible()) out << frame;
  }
  return out;
}
