/*
 * Paints a round button with a chevron, both scaled from a glyph height that the constructor and
 * later resizes set through the same method. Painting goes from back to front: the hover or press
 * disc, the chevron, then the keyboard focus ring.
 */
#include "kit/widgets/chevron_button.h"

#include <QPainter>
#include <QPainterPath>

#include "core/constants/theme.h"
#include "kit/widgets/keyboard_focus.h"

ChevronButton::ChevronButton(Direction direction, double glyph, double box, QWidget* parent)
    : QToolButton(parent), _direction(direction) {
  setSizes(glyph, box);
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
}

void ChevronButton::setSizes(double glyph, double box) {
  _glyph = qMax(kMinGlyph, glyph);
  // The box grows when the chevron needs it: a glyph of 20 in a box of 30 gives a side of 36.
  const int side = qRound(qMax(box, _glyph * 1.8));
  setFixedSize(side, side);
  update();
}

void ChevronButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isEnabled() && (isDown() || underMouse())) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(isDown() ? AppColors::kTapPressedOverlayOnLight : AppColors::kTapHoverOverlayOnLight));
    painter.drawEllipse(box);
  }
  // A chevron half as wide as it is high, pointing its way.
  const double half = _glyph / 2;
  const double depth = _glyph / 4;
  const QPointF c = box.center();
  // The sign of tip turns the chevron round: its point lies at c.x() + tip and its two ends at
  // c.x() - tip. With a glyph of 20, depth is 5, so the shape is 10 wide and 20 high.
  const double tip = _direction == Direction::left ? -depth : depth;
  QPainterPath chevron;
  chevron.moveTo(c.x() - tip, c.y() - half);
  chevron.lineTo(c.x() + tip, c.y());
  chevron.lineTo(c.x() - tip, c.y() + half);
  const QColor ink = QColor::fromRgba(isEnabled() ? AppColors::kNavUnselected : AppColors::kMutedButton);
  painter.setPen(QPen(ink, qMax(1.5, _glyph * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(chevron);
  if (KeyboardFocus::showsRing(*this)) KeyboardFocus::drawRing(painter, box, box.height() / 2);
}
