#include "platform/native_window_loss.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <xcb/xcb.h>
#endif

NativeWindowLoss::NativeWindowLoss(QWindow* window, QObject* parent) : QObject(parent), _window(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowLoss::~NativeWindowLoss() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool NativeWindowLoss::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  Q_UNUSED(result);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // A window Qt destroys itself has let go of its handle by the time the notice comes.
  if (_lost || eventType != "xcb_generic_event_t" || !_window || _window->handle() == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  if (static_cast<const xcb_destroy_notify_event_t*>(message)->window != _window->winId()) return false;
  _lost = true;
  // Out of the window system's event handling first.
  QTimer::singleShot(0, this, &NativeWindowLoss::lost);
#else
  // Elsewhere only the program that made a window can destroy it.
  Q_UNUSED(eventType);
  Q_UNUSED(message);
#endif
  return false;
}
