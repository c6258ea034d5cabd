/*
 * Keeps one child filling this widget and passes its size to a callback. Show, resize and layout
 * requests each ask for a report, which runs from a zero timer once the event loop is back, so
 * several events in a row lead to one call.
 */
#include "external/expandable_page_view/size_reporting_widget.h"

#include <QEvent>
#include <QTimer>
#include <algorithm>

SizeReportingWidget::SizeReportingWidget(QWidget* child, SizeCallback onSizeChange, QWidget* parent)
    : QWidget(parent), _child(child), _onSizeChange(std::move(onSizeChange)) {
  if (_child) _child->setParent(this);
}

int SizeReportingWidget::naturalHeight(int width) const {
  if (!_child) return 0;
  const int wanted = _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
  // The upper bound is raised to the minimum so that clamp gets an ordered range; a wanted 40 with
  // a minimum of 100 gives 100.
  return std::clamp(std::max(0, wanted), _child->minimumHeight(), std::max(_child->minimumHeight(), _child->maximumHeight()));
}

QSize SizeReportingWidget::sizeHint() const { return _child ? _child->sizeHint() : QSize(0, 0); }

bool SizeReportingWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LayoutRequest:
      // The child's wanted size changed: our holder places us again, and the
      // size is read once that layout is done.
      updateGeometry();
      scheduleNotify();
      break;
    case QEvent::Show:
      scheduleNotify();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void SizeReportingWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_child) _child->setGeometry(rect());
  scheduleNotify();
}

void SizeReportingWidget::scheduleNotify() {
  if (_notifyScheduled) return;
  _notifyScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _notifyScheduled = false;
    _notifySize();
  });
}

void SizeReportingWidget::_notifySize() {
  // A hidden widget reports nothing; Show asks again. Until the first report oldSize is empty and
  // equals no size.
  if (!isVisible()) return;
  const QSizeF size(this->size());
  if (oldSize == size) return;
  oldSize = size;
  if (_onSizeChange) _onSizeChange(size);
}
