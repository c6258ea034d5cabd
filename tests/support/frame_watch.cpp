#include "support/frame_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

FrameWatch::FrameWatch(QWidget& window) : _window(window), _handle(window.windowHandle()) {
  _window.installEventFilter(this);
  if (_handle) _handle->installEventFilter(this);
}

FrameWatch::~FrameWatch() {
  _window.removeEventFilter(this);
  if (_handle) _handle->removeEventFilter(this);
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event) {
  // The widgets' own requests come to the window; a platform's expose or frame request to its handle.
  const bool frame = (watched == &_window && event->type() == QEvent::UpdateRequest) ||
                     (watched == _handle && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose));
  if (!frame || _drawing) return false;
  // Drawn here, through the window's own handling, so that it is counted once it is on screen.
  _drawing = true;
  QCoreApplication::sendEvent(watched, event);
  _drawing = false;
  ++_frames;
  return true;
}
