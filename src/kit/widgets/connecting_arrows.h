#pragma once

#include <QPointF>
#include <QRectF>

// One straight arrow: start, quadratic control point, end.
struct Arrow {
  double sx = 0;
  double sy = 0;
  double cx = 0;
  double cy = 0;
  double ex = 0;
  double ey = 0;

  QPointF start() const { return {sx, sy}; }
  QPointF control() const { return {cx, cy}; }
  QPointF end() const { return {ex, ey}; }
};

// The arrow from (x0, y0) to (x1, y1), pulled in by the paddings. Paddings are
// cut down so the arrow never grows past its anchors and the two never cross.
Arrow getArrow(double x0, double y0, double x1, double y1, double padStart, double padEnd);

QPointF projectPoint(double x, double y, double angle, double distance);

QPointF getPointBetween(double x0, double y0, double x1, double y1, double d = 0.5);

// The point of `box` that `anchor` names: each coordinate from -1 (left/top
// edge) through 0 (centre) to 1 (right/bottom edge).
QPointF anchorPoint(const QRectF& box, const QPointF& anchor);

// Anchors by name, as (x, y).
namespace ArrowAnchor {
inline constexpr QPointF topLeft{-1, -1};
inline constexpr QPointF topCenter{0, -1};
inline constexpr QPointF topRight{1, -1};
inline constexpr QPointF centerLeft{-1, 0};
inline constexpr QPointF center{0, 0};
inline constexpr QPointF centerRight{1, 0};
inline constexpr QPointF bottomLeft{-1, 1};
inline constexpr QPointF bottomCenter{0, 1};
inline constexpr QPointF bottomRight{1, 1};
}  // namespace ArrowAnchor
