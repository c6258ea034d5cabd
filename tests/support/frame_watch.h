#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Counts the frames a window draws, each right after it is drawn, before
// anything else in the program can change.
class FrameWatch final : public QObject {
 public:
  explicit FrameWatch(QWidget& window);
  ~FrameWatch() override;
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  int frames() const { return _frames; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& _window;
  QPointer<QWindow> _handle;
  bool _drawing = false;
  int _frames = 0;
};
