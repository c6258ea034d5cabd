/*
 * Paints a rounded box filled with a three-stop gradient whose offset follows a
 * ShimmerPlaceholder's sweep value. The constructor reads the current value, so sweep must not be
 * null; later signals store a new value and schedule a repaint.
 */
#include "kit/widgets/shimmer_box.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/constants/theme.h"
#include "kit/widgets/shimmer_placeholder.h"

ShimmerBox::ShimmerBox(double width, double height, double radius, ShimmerPlaceholder* sweep, QWidget* parent)
    : QWidget(parent), _radius(radius), _value(sweep->animationValue()) {
  setObjectName(QStringLiteral("shimmer_box"));
  setFixedSize(qMax(1, qRound(width)), qMax(1, qRound(height)));
  connect(sweep, &ShimmerPlaceholder::animationValueChanged, this, [this](double value) {
    _value = value;
    update();
  });
}

void ShimmerBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  // With width 100 the highlight sits at 50 + 100 * value: -1 gives -50 and 2 gives 250, both
  // leaving only the base colour inside.
  const double shift = w * _value;
  QLinearGradient gradient(QPointF(shift, 0), QPointF(w + shift, 0));
  gradient.setSpread(QGradient::PadSpread);
  gradient.setColorAt(0.0, QColor::fromRgba(AppColors::kShimmerBase));
  gradient.setColorAt(0.5, QColor::fromRgba(AppColors::kShimmerHighlight));
  gradient.setColorAt(1.0, QColor::fromRgba(AppColors::kShimmerBase));
  // Capped at half the shorter side: 40 by 10 with radius 8 uses 5.
  const double r = std::min({_radius, w / 2, height() / 2.0});
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), r, r);
  painter.fillPath(path, gradient);
}
