/*
 * Arranges layout items in wrapping rows and reports the height they take. Measuring and placing
 * run the same pass in _doLayout, so the height promised for a width matches the rows placed at
 * it. The layout owns an item from addItem until takeAt hands it to the caller.
 */
#include "kit/widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), _hSpacing(horizontalSpacing), _vSpacing(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < _items.size() ? _items.at(index) : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return _doLayout(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _doLayout(rect, true);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::clear() {
  while (QLayoutItem* item = takeAt(0)) {
    // Deleting a layout item leaves its widget alive, so the widget is hidden at once and deleted
    // later from the event loop.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  invalidate();
}

int FlowLayout::_doLayout(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : _items) {
    // Hidden widgets take neither room nor spacing.
    if (item->widget() != nullptr && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    const int width = qMin(hint.width(), area.width());
    // right() is the last pixel inside, hence the 1. In a width of 100 with spacing 8, items 45
    // wide start at 0 and 53, and the third wraps. A row's first item never wraps.
    if (x > area.x() && x + width > area.right() + 1) {
      x = area.x();
      y += rowHeight + _vSpacing;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
    x += width + _hSpacing;
    rowHeight = qMax(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y() + m.bottom();
}
