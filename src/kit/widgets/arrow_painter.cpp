/*
 * Turns the elements registered with an ArrowContainer into stroked paths. For each source with a
 * target, strokes finds both anchor points in container coordinates, getArrow derives the curve
 * between them and createPath adds the head; paint then draws the list. Nothing is cached, so a
 * paint measures the elements where they are at that moment.
 */
#include "kit/widgets/arrow_painter.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/widgets/arrow_container.h"
#include "kit/widgets/arrow_element.h"

namespace {

// QPainterPath gives tangents as counter-clockwise degrees with y pointing
// up; widgets have y pointing down.
QPointF unitDirectionAt(const QPainterPath& path, double length) {
  // angleAtPercent wants a share of the curve, not a length, hence the conversion. An angle of 90
  // degrees, which is up for the path, becomes (0, -1), which is up in a widget.
  const double radians = qDegreesToRadians(path.angleAtPercent(path.percentAtLength(length)));
  return {std::cos(radians), -std::sin(radians)};
}

// How far from the end the bend of a curved arrow is measured, and the
// shortest arrow for which that is worth doing.
constexpr double kBendProbe = 5;
constexpr double kBendMinLength = 10;
// Below this a line is rounding noise of two equal points, not a line.
constexpr double kMinLength = 1e-6;

}  // namespace

std::optional<QPainterPath> ArrowPainter::createPath(const Arrow& arrow, double tipLength, double tipAngle) {
  QPainterPath path(arrow.start());
  path.quadTo(arrow.control(), arrow.end());
  const double length = path.length();
  // Written as a negation so that a NaN length is turned away too.
  if (!(length > kMinLength)) return std::nullopt;

  const QPointF tip = path.pointAtPercent(1);
  const QPointF v = unitDirectionAt(path, length);
  double bend = 0;
  if (length > kBendMinLength) bend = getAngleBetweenVectors(v, unitDirectionAt(path, length - kBendProbe));

  // Half a turn points back along the line, so each stroke ends up tipAngle away from that. For a
  // straight arrow to the right with tipAngle pi/5 and tipLength 15, the strokes end about (-12.1,
  // 8.8) and (-12.1, -8.8) from the tip.
  const double turn = std::numbers::pi - tipAngle;
  const QPointF h1 = rotateVector(v, turn - bend) * tipLength;
  const QPointF h2 = rotateVector(v, -turn - bend) * tipLength;
  path.moveTo(tip);
  path.lineTo(tip + h1);
  path.moveTo(tip);
  path.lineTo(tip + h2);
  path.moveTo(tip);
  return path;
}

// With y pointing down, a positive angle turns clockwise on screen: (1, 0) turned by pi/2 gives
// (0, 1).
QPointF ArrowPainter::rotateVector(const QPointF& v, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {c * v.x() - s * v.y(), s * v.x() + c * v.y()};
}

double ArrowPainter::getVectorsDotProduct(const QPointF& u, const QPointF& v) {
  return u.x() * v.x() + u.y() * v.y();
}

double ArrowPainter::getAngleBetweenVectors(const QPointF& u, const QPointF& v) {
  const double lengths = std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y());
  // Rounding can push the quotient just past 1, where acos would give NaN. Neither vector may have
  // zero length, as that divides by zero.
  return std::acos(std::clamp(getVectorsDotProduct(u, v) / lengths, -1.0, 1.0));
}

QList<ArrowStroke> ArrowPainter::strokes(const ArrowContainer& container) {
  // isVisibleTo ignores whether the container itself is on screen. The ancestor test also guards
  // boxOf, since mapTo requires the container to be a parent of the element.
  const auto drawable = [&container](const ArrowElement* element) {
    return element && container.isAncestorOf(element) && element->isVisibleTo(&container);
  };
  const auto boxOf = [&container](const ArrowElement* element) {
    return QRectF(element->mapTo(&container, QPoint(0, 0)), QSizeF(element->size()));
  };

  QList<ArrowStroke> result;
  for (const auto& [id, source] : container.arrows()) {
    if (!source || source->targetId().isEmpty()) continue;
    // An id that is not registered gives null, which drawable rejects.
    const ArrowElement* target = container.arrow(source->targetId());
    if (!drawable(source) || !drawable(target)) continue;

    const QPointF from = anchorPoint(boxOf(source), source->sourceAnchor());
    const QPointF to = anchorPoint(boxOf(target), source->targetAnchor());
    const Arrow arrow = getArrow(from.x(), from.y(), to.x(), to.y(), source->padStart(), source->padEnd());
    const auto path = createPath(arrow, source->tipLength(), source->tipAngle());
    if (!path) continue;
    result.append({id, source->targetId(), arrow, *path,
                   QPen(source->color(), source->strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)});
  }
  return result;
}

void ArrowPainter::paint(QPainter& painter, const ArrowContainer& container) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  for (const ArrowStroke& stroke : strokes(container)) {
    painter.setPen(stroke.pen);
    painter.drawPath(stroke.path);
  }
}
