#include "kit/widgets/move_watch.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

MoveWatch::MoveWatch(QWidget* window, QObject* owner, std::function<bool(const QWidget*)> skip,
                     std::function<void()> react)
    : QObject(owner), _window(window), _skip(std::move(skip)), _react(std::move(react)) {
  qApp->installEventFilter(this);
}

bool MoveWatch::drawsAFrameOf(const QObject* watched, const QEvent* event, const QWidget* window) {
  if (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Expose) return false;
  return window != nullptr && (watched == window || watched == window->windowHandle());
}

bool MoveWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Expose:
      // A frame is due before the loop's turn that would react: first, or the
      // frame shows what moved under what keeps clear of it.
      if (_due && drawsAFrameOf(watched, event, _window)) {
        _due = false;
        _react();
      }
      return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      break;
    // A widget deleted while shown sends no Hide: its parent hears it go. What
    // goes is half destroyed already and may no longer say it was a widget.
    case QEvent::ChildRemoved:
      break;
    default:
      return false;
  }
  if (_due || !_window || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(watched);
  if (widget->window() != _window || _skip(widget)) return false;
  _due = true;
  QTimer::singleShot(0, this, [this] {
    if (!_due) return;
    _due = false;
    _react();
  });
  return false;
}
