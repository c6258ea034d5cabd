/*
 * Computes the geometry of a straight arrow by moving both ends inwards along the line between two
 * points, and maps named anchors to points of a box.
 */
#include "kit/widgets/connecting_arrows.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <numbers>

Arrow getArrow(double x0, double y0, double x1, double y1, double padStart, double padEnd) {
  const double angle = std::atan2(y1 - y0, x1 - x0);
  const double distance = std::hypot(x1 - x0, y1 - y0);
  // The start padding is settled first and the end gets what is left. For a distance of 30 and
  // paddings of 20, ps is 10 and pe is 20, so the ends meet but do not pass.
  const double ps = std::max(0.0, std::min(distance - padStart, padStart));
  const double pe = std::max(0.0, std::min(distance - ps, padEnd));
  const QPointF start = projectPoint(x0, y0, angle, ps);
  const QPointF end = projectPoint(x1, y1, angle + std::numbers::pi, pe);
  const QPointF control = getPointBetween(start.x(), start.y(), end.x(), end.y());
  return {start.x(), start.y(), control.x(), control.y(), end.x(), end.y()};
}

QPointF projectPoint(double x, double y, double angle, double distance) {
  return {x + std::cos(angle) * distance, y + std::sin(angle) * distance};
}

QPointF getPointBetween(double x0, double y0, double x1, double y1, double d) {
  return {x0 + (x1 - x0) * d, y0 + (y1 - y0) * d};
}

QPointF anchorPoint(const QRectF& box, const QPointF& anchor) {
  return {box.left() + box.width() / 2 * (1 + anchor.x()),
          box.top() + box.height() / 2 * (1 + anchor.y())};
}
