/*
 * Shared keyboard behaviour for custom controls: filtering the focus a window activation brings,
 * recognising Enter and painting the focus ring.
 */
#include "shared/widgets/keyboard_focus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "core/constants/theme.h"

namespace KeyboardFocus {

bool refuseWindowFocus(QWidget& control, const QFocusEvent& event, bool& reachedBefore) {
  if (event.reason() == Qt::ActiveWindowFocusReason && !reachedBefore) {
    control.clearFocus();
    return true;
  }
  // From here on the control also accepts focus when its window is activated again.
  reachedBefore = true;
  return false;
}

bool isEnter(const QKeyEvent& event) {
  return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && event.modifiers() == Qt::NoModifier;
}

void drawRing(QPainter& painter, const QRectF& box, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor::fromRgba(AppColors::kFocusRing), 2));
  // Moved in by 1, half the pen width of 2, so the stroke stays inside box.
  painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  painter.restore();
}

}  // namespace KeyboardFocus
