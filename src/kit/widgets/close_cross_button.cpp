/*
 * Draws two crossing diagonals in a square button whose side is the cross area plus padding on
 * both sides; the padding belongs to the widget, so it takes clicks too.
 */
#include "kit/widgets/close_cross_button.h"

#include <QPainter>

CloseCrossButton::CloseCrossButton(double size, const QColor& color, double padding, QWidget* parent)
    : QAbstractButton(parent), _color(color) {
  resizeCross(size, padding);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void CloseCrossButton::resizeCross(double size, double padding) {
  // The constructor also comes through here, which gives _padding its first value before any
  // painting.
  _padding = padding;
  const int side = qRound(size + 2 * padding);
  setFixedSize(side, side);
  update();
}

void CloseCrossButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF glyph = QRectF(rect()).adjusted(_padding, _padding, -_padding, -_padding);
  // A glyph area 40 wide loses 10 on each side, leaving diagonals across a 20 pixel square.
  const double inset = glyph.width() * 0.25;
  const QRectF cross = glyph.adjusted(inset, inset, -inset, -inset);
  painter.setPen(QPen(_color, qMax(1.5, glyph.width() * 0.09), Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.topRight(), cross.bottomLeft());
}
