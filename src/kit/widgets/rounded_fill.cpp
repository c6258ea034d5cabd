/*
 * Paints the widget as one rounded rectangle, asking a stored function for the corner radius at
 * each paint. Fixed, design-scaled and half-height radii are all expressed as such functions, so
 * painting has a single path.
 */
#include "kit/widgets/rounded_fill.h"

#include <QPainter>

#include "core/utils/design_scale.h"

RoundedFill::RoundedFill(QRgb fill, Radius radius, QWidget* parent)
    : QWidget(parent), _fill(fill), _radius(std::move(radius)) {}

RoundedFill::RoundedFill(QRgb fill, double radius, QWidget* parent)
    : RoundedFill(fill, [radius](const QWidget&) { return radius; }, parent) {}

RoundedFill::Radius RoundedFill::designRadius(double x) {
  // Captures the unscaled x; the scaling happens when the function is called.
  return [x](const QWidget&) { return design::r(x); };
}

RoundedFill::Radius RoundedFill::halfHeight() {
  return [](const QWidget& widget) { return widget.height() / 2.0; };
}

void RoundedFill::setOutline(QRgb outline) {
  _outline = outline;
  update();
}

void RoundedFill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFill(painter);
}

void RoundedFill::paintFill(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromRgba(_fill));
  const double radius = _radius(*this);
  if (!_outline) {
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    return;
  }
  // Half a pixel in, so the one-pixel line falls on whole pixels.
  painter.setPen(QPen(QColor::fromRgba(*_outline), 1));
  // In a widget 100 wide the left edge of the path lies at 0.5, so the line covers 0 to 1 and is
  // not cut off by the widget's border.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
