#pragma once

#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <optional>

#include "kit/widgets/connecting_arrows.h"

class ArrowContainer;
class QPainter;

// One arrow of a container, ready to stroke.
struct ArrowStroke {
  QString sourceId;
  QString targetId;
  Arrow arrow;
  QPainterPath path;
  QPen pen;
};

// Draws the arrows registered with an ArrowContainer over its child.
class ArrowPainter final {
 public:
  // The line of `arrow` with an open V head at its end, or nothing when the
  // line has no length.
  static std::optional<QPainterPath> createPath(const Arrow& arrow, double tipLength, double tipAngle);

  static QPointF rotateVector(const QPointF& v, double angle);
  static double getVectorsDotProduct(const QPointF& u, const QPointF& v);
  // Unsigned, in radians.
  static double getAngleBetweenVectors(const QPointF& u, const QPointF& v);

  // The arrows to draw, in registration order and container coordinates.
  // Elements without a drawable arrow are left out; they never stop the ones
  // after them.
  static QList<ArrowStroke> strokes(const ArrowContainer& container);

  static void paint(QPainter& painter, const ArrowContainer& container);
};
