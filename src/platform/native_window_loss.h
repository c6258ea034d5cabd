#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWindow;

// Tells when another program destroys a window's native window (on X11 a
// client's XDestroyWindow on it, as `xdotool windowclose` does). Qt is not
// told of it and goes on counting the window as shown, with nothing on screen.
class NativeWindowLoss final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit NativeWindowLoss(QWindow* window, QObject* parent = nullptr);
  ~NativeWindowLoss() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  // In the loop turn after the window system's notice; once.
  void lost();

 private:
  QPointer<QWindow> _window;
  bool _lost = false;
};
