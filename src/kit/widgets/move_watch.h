#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Runs `react` once after anything in a window has moved, been resized, shown,
// hidden or deleted: before the window draws its next frame, or on the loop's next
// turn, whichever comes first. What keeps clear of the live cards follows them
// this way, and no frame shows it where a card has just come.
class MoveWatch final : public QObject {
 public:
  // skip: a change of this widget (the watcher's own, or while it has nothing
  // to place) is not counted.
  MoveWatch(QWidget* window, QObject* owner, std::function<bool(const QWidget*)> skip, std::function<void()> react);

  // True for the event that makes window draw its next frame: its widgets'
  // request, or the platform's expose or frame request to its handle.
  static bool drawsAFrameOf(const QObject* watched, const QEvent* event, const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _window;
  std::function<bool(const QWidget*)> _skip;
  std::function<void()> _react;
  bool _due = false;
};
