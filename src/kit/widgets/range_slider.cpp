/*
 * Draws a two-thumb slider and turns mouse positions into a lower and an upper value. Values
 * become pixels through xOf and pixels become values through valueAt, both measured against the
 * same track rectangle, so painting and dragging agree. Bounds changes and drags go through
 * setRange, which orders, clamps, stores, repaints and signals. A press picks the thumb that later
 * moves act on, and the release clears it.
 */
#include "kit/widgets/range_slider.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/constants/chart_theme.h"

namespace {
constexpr double kThumbRadius = 9;
constexpr double kTrackHeight = 4;
// Wider than the thumb radius, so a thumb at either end of the track is drawn whole.
constexpr double kSideMargin = 24;
constexpr int kLabelHeight = 18;
// Room between the two labels where they are pushed apart.
constexpr double kThumbLabelGap = 6;
}  // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) {
  // Comes to 2 * 9 + 18 + 8 = 44 pixels: the label line, the thumb below it and some spare room.
  setMinimumHeight(static_cast<int>(2 * kThumbRadius) + kLabelHeight + 8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RangeSlider::sizeHint() const { return {400, minimumHeight()}; }

QString RangeSlider::valueText(double value) { return QString::number(value, 'f', 1); }

void RangeSlider::setBounds(double minimum, double maximum) {
  _minimum = minimum;
  // A maximum below the minimum collapses to the minimum, which keeps the limits valid for the
  // clamps in setRange. The current selection is then clamped again and may emit rangeChanged.
  _maximum = std::max(minimum, maximum);
  setRange(_lower, _upper);
  update();
}

void RangeSlider::setRange(double lower, double upper) {
  if (lower > upper) std::swap(lower, upper);
  lower = std::clamp(lower, _minimum, _maximum);
  upper = std::clamp(upper, _minimum, _maximum);
  // Stops repeated signals: a listener that sets the same range again ends here instead of
  // looping.
  if (lower == _lower && upper == _upper) return;
  _lower = lower;
  _upper = upper;
  update();
  emit rangeChanged(_lower, _upper);
}

QRectF RangeSlider::track() const {
  const double y = kLabelHeight + kThumbRadius;
  // The width is at least 1 even in a very narrow widget, because valueAt divides by it.
  return {kSideMargin, y - kTrackHeight / 2, std::max(1.0, width() - 2 * kSideMargin), kTrackHeight};
}

double RangeSlider::xOf(double value) const {
  const QRectF t = track();
  const double span = _maximum - _minimum;
  // On a track from 24 to 424 with bounds 0 to 100, the value 25 lands at 24 + 0.25 * 400 = 124.
  // Equal bounds have no span to divide by, so both thumbs sit at the left end.
  return t.left() + (span > 0 ? (value - _minimum) / span : 0) * t.width();
}

double RangeSlider::valueAt(double x) const {
  const QRectF t = track();
  // Positions beyond the track count as its ends, so a drag outside the widget still gives a value
  // within the bounds.
  const double fraction = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
  return _minimum + fraction * (_maximum - _minimum);
}

void RangeSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF t = track();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(ChartColors::kSliderTrack));
  painter.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
  const double a = xOf(_lower);
  const double b = xOf(_upper);
  painter.setBrush(QColor::fromRgba(ChartColors::kSliderRange));
  painter.drawRect(QRectF(a, t.top(), b - a, t.height()));
  for (const double x : {a, b}) painter.drawEllipse(QPointF(x, t.center().y()), kThumbRadius, kThumbRadius);
  painter.setPen(QColor::fromRgba(ChartColors::kAxisText));
  const auto [lowerLabel, upperLabel] = labelRects();
  painter.drawText(lowerLabel, Qt::AlignCenter, valueText(_lower));
  painter.drawText(upperLabel, Qt::AlignCenter, valueText(_upper));
}

std::pair<QRectF, QRectF> RangeSlider::labelRects() const {
  const QFontMetricsF metrics(font());
  const double lowerWidth = metrics.horizontalAdvance(valueText(_lower)) + 2;
  const double upperWidth = metrics.horizontalAdvance(valueText(_upper)) + 2;
  double lowerLeft = xOf(_lower) - lowerWidth / 2;
  double upperLeft = xOf(_upper) - upperWidth / 2;
  // Too close for both: each moves away from the other by half of what they lack.
  const double lacking = lowerLeft + lowerWidth + kThumbLabelGap - upperLeft;
  if (lacking > 0) {
    lowerLeft -= lacking / 2;
    upperLeft += lacking / 2;
  }
  // At an end, the one that meets the edge stops there and the other keeps its distance.
  const double right = width();
  if (lowerLeft < 0) {
    lowerLeft = 0;
    upperLeft = std::max(upperLeft, lowerWidth + kThumbLabelGap);
  }
  if (upperLeft + upperWidth > right) {
    upperLeft = right - upperWidth;
    lowerLeft = std::min(lowerLeft, upperLeft - kThumbLabelGap - lowerWidth);
  }
  return {QRectF(lowerLeft, 0, lowerWidth, kLabelHeight), QRectF(upperLeft, 0, upperWidth, kLabelHeight)};
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
  const double x = event->position().x();
  // At equal distance the lower thumb wins, except where both thumbs share one value.
  _dragging = std::abs(x - xOf(_lower)) <= std::abs(x - xOf(_upper)) ? Thumb::lower : Thumb::upper;
  // Thumbs on top of each other: the one on the side of the press moves.
  if (_lower == _upper) _dragging = x < xOf(_lower) ? Thumb::lower : Thumb::upper;
  // The press is handled as a first move, so the chosen thumb jumps to the pointer at once.
  mouseMoveEvent(event);
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
  if (_dragging == Thumb::none) return;
  const double value = valueAt(event->position().x());
  // The dragged thumb stops at the other one. Without this limit setRange would swap the two
  // values and the drag would start pushing the wrong thumb.
  if (_dragging == Thumb::lower) setRange(std::min(value, _upper), _upper);
  else setRange(_lower, std::max(value, _lower));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*) { _dragging = Thumb::none; }
