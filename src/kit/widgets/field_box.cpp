/*
 * Paints a rounded rectangle with a fill and a one pixel outline, and repaints when its colours or
 * radius change. The corners are square until a radius is set.
 */
#include "kit/widgets/field_box.h"

#include <QPainter>

namespace {
constexpr double kBoxBorderWidth = 1;
}

FieldBox::FieldBox(const QColor& fill, const QColor& border, QWidget* parent)
    : QWidget(parent), _fill(fill), _border(border) {
  setObjectName(QStringLiteral("field_box"));
}

void FieldBox::setBorderColor(const QColor& color) {
  if (color == _border) return;
  _border = color;
  update();
}

void FieldBox::setRadius(double radius) {
  _radius = radius;
  update();
}

void FieldBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so half its width would fall outside the widget and be clipped
  // without this inset.
  const double inset = kBoxBorderWidth / 2;
  painter.setPen(QPen(_border, kBoxBorderWidth));
  painter.setBrush(_fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
}

void FieldBox::setFill(const QColor& color) {
  if (color == _fill) return;
  _fill = color;
  update();
}
