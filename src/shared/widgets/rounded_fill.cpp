/*
 * Paints a widget's rectangle as one solid rounded shape, asking a stored function for the corner
 * radius at each paint.
 */
#include "shared/widgets/rounded_fill.h"

#include <QPainter>

#include "core/utils/design_scale.h"

RoundedFill::RoundedFill(QRgb fill, Radius radius, QWidget* parent)
    : QWidget(parent), _fill(fill), _radius(std::move(radius)) {}

// A fixed radius becomes a function that ignores the widget, so painting knows only one form.
RoundedFill::RoundedFill(QRgb fill, double radius, QWidget* parent)
    : RoundedFill(fill, [radius](const QWidget&) { return radius; }, parent) {}

RoundedFill::Radius RoundedFill::designRadius(double x) {
  return [x](const QWidget&) { return design::r(x); };
}

// Read at paint time, so it follows resizes: a height of 40 gives a radius of 20.
RoundedFill::Radius RoundedFill::halfHeight() {
  return [](const QWidget& widget) { return widget.height() / 2.0; };
}

void RoundedFill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFill(painter);
}

void RoundedFill::paintFill(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(_fill));
  const double radius = _radius(*this);
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
