/*
 * Draws a round chevron button whose ring shows the two facts given to setState. The enabled flag
 * lives in the Qt base class and the error flag here; colour and width are derived from both at
 * paint time, so a change needs only a repaint.
 */
#include "features/home/widgets/session_nav_button.h"

#include <QPainter>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

SessionNavButton::SessionNavButton(Direction direction, double size, QWidget* parent)
    : QAbstractButton(parent), _direction(direction), _size(size) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SessionNavButton::setState(bool enabled, bool hasErrors) {
  if (enabled == isEnabled() && hasErrors == _hasErrors) return;
  setEnabled(enabled);
  _hasErrors = hasErrors;
  update();
}

QColor SessionNavButton::ringColor() const {
  if (!isEnabled()) return QColor::fromRgba(AppColors::kPagerDotIdle);
  return QColor::fromRgba(_hasErrors ? AppColors::kSessionRed : AppColors::kMutedText);
}

// A disabled button keeps the thin ring even with errors, as ringColor also tests enabled first.
double SessionNavButton::ringWidth() const { return isEnabled() && _hasErrors ? 2 : 1; }

QSize SessionNavButton::sizeHint() const {
  const int side = qRound(design::r(_size));
  return {side, side};
}

void SessionNavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double ring = design::r(ringWidth());
  // A pen is centred on its outline, so the inset keeps the stroke inside the widget.
  const QRectF box = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
  painter.setPen(QPen(ringColor(), ring));
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  painter.drawEllipse(box);
  const double a = box.width() * 0.16;
  const QPointF c = box.center();
  // The tip lies at c.x - dx: a positive dx points left, a negative one right.
  const double dx = _direction == Direction::left ? a * 0.5 : -a * 0.5;
  painter.setPen(QPen(ringColor(), qMax(1.5, ring), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(c.x() + dx, c.y() - a), QPointF(c.x() - dx, c.y()),
                                  QPointF(c.x() + dx, c.y() + a)}));
}
