/*
 * Draws an "i" inside a ring from plain painter shapes, sized by the ring's height and with
 * strokes never thinner than the given one.
 */
#include "features/home/screens/ongoing_session/info_mark.h"

#include <QPainter>

void paintInfoMark(QPainter& painter, const QRectF& ring, const QColor& color, double stroke) {
  painter.save();
  painter.setPen(QPen(color, stroke));
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so half the stroke comes off each side to keep the outer edge inside
  // ring.
  const QRectF circle = ring.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  painter.drawEllipse(circle);
  const double side = circle.height();
  const double x = circle.center().x();
  painter.setPen(QPen(color, qMax(stroke, side * 0.13), Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(x, circle.top() + side * 0.45), QPointF(x, circle.top() + side * 0.74));
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  const double dot = qMax(stroke, side * 0.15);
  painter.drawEllipse(QPointF(x, circle.top() + side * 0.27), dot / 2, dot / 2);
  painter.restore();
}
