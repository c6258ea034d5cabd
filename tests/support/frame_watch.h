#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

class QWidget;
class QWindow;

// Looks at a window right after each frame it draws, before anything else in
// the program can change: each live control on screen (what is kept above
// loading) shows as it draws itself, except where another live control or a
// message lies over it (a message stands over everything for its few seconds,
// clear of the cards' buttons). A frame where a layer's dim, drawn then or left
// from an earlier frame, lies over a live control is a faulty one.
class FrameWatch final : public QObject {
 public:
  explicit FrameWatch(QWidget& window);
  ~FrameWatch() override;
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  int frames() const { return _frames; }
  // Frames drawn since the window took that size, in which some live control was looked at.
  int framesAt(const QSize& size) const { return _size == size ? _framesAtSize : 0; }
  int faultyFrames() const { return _faulty; }
  // What was wrong in the first faulty frame.
  QString firstFault() const { return _firstFault; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _look();

  QWidget& _window;
  QPointer<QWindow> _handle;
  bool _drawing = false;
  int _frames = 0;
  QSize _size;
  int _framesAtSize = 0;
  int _faulty = 0;
  QString _firstFault;
};
