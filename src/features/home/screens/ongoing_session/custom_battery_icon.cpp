/*
 * Draws a battery whose fill follows a level in percent, either through paintBattery() on a
 * caller's painter or through a widget that centres the same drawing in its own area.
 */
#include "features/home/screens/ongoing_session/custom_battery_icon.h"

#include <QPainter>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

void paintBattery(QPainter& painter, const QRectF& square, int level) {
  // Only the width is read as the side. For a side of 100 the body spans x 10 to 80 and the
  // terminal 80 to 90, so the shift of 0.05 centres the two together.
  const double s = square.width();
  const QColor grey = QColor::fromRgba(AppColors::kBodyDarkGrey);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body(square.left() + 0.15 * s - 0.05 * s, square.top() + 0.25 * s, 0.7 * s, 0.5 * s);
  QPen pen(grey, 1.5);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(body, 0.1 * s, 0.1 * s);
  const QRectF terminal(body.right(), body.center().y() - 0.1 * s, 0.1 * s, 0.2 * s);
  painter.drawRoundedRect(terminal, 0.05 * s, 0.05 * s);
  // Levels outside 0..100 are drawn as empty or full rather than outside the body.
  const double fraction = qBound(0, level, 100) / 100.0;
  // Two pixels stay free inside the outline: a 70 px body at level 50 gets a fill of 33 px.
  const QRectF fill(body.left() + 2, body.top() + 2, (body.width() - 4) * fraction, body.height() - 4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(grey);
  if (fill.width() > 0) painter.drawRoundedRect(fill, 0.08 * s, 0.08 * s);
  painter.restore();
}

CustomBatteryIcon::CustomBatteryIcon(int level, double size, QWidget* parent)
    : QWidget(parent), _level(level), _size(size) {
  setObjectName(QStringLiteral("battery_icon"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The level is stored as given; bounding happens when it is drawn.
void CustomBatteryIcon::setLevel(int level) {
  if (level == _level) return;
  _level = level;
  update();
}

QSize CustomBatteryIcon::sizeHint() const {
  const int side = qRound(design::w(_size));
  return {side, side};
}

void CustomBatteryIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double side = qMin(width(), height());
  paintBattery(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _level);
}
