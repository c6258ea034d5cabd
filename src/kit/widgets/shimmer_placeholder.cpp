/*
 * Runs one endless sweep between a show and the next hide, and republishes its values through
 * animationValueChanged. The animation object exists only for that span, so a null controller
 * means no sweep.
 */
#include "kit/widgets/shimmer_placeholder.h"

#include <QVariantAnimation>

QEasingCurve ShimmerPlaceholder::sweepCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

ShimmerPlaceholder::ShimmerPlaceholder(int periodMs, QWidget* parent) : QWidget(parent), _periodMs(periodMs) {}

ShimmerPlaceholder::~ShimmerPlaceholder() { _dispose(); }

QVariantAnimation* ShimmerPlaceholder::animationController() const { return _animationController; }

bool ShimmerPlaceholder::isAnimating() const {
  return _animationController && _animationController->state() == QAbstractAnimation::Running;
}

void ShimmerPlaceholder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A repeated show event with no hide between them keeps the running sweep.
  if (_animationController) return;
  // Each appearance starts a fresh sweep from the left.
  _animationController = new QVariantAnimation(this);
  _animationController->setStartValue(kSweepStart);
  _animationController->setEndValue(kSweepEnd);
  _animationController->setDuration(_periodMs);
  _animationController->setEasingCurve(sweepCurve());
  _animationController->setLoopCount(-1);
  connect(_animationController, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _setValue(value.toDouble()); });
  // After an earlier hide _animation still holds the last swept value; this resets it and tells
  // listeners before the first tick.
  _setValue(kSweepStart);
  _animationController->start();
}

void ShimmerPlaceholder::hideEvent(QHideEvent* event) {
  _dispose();
  QWidget::hideEvent(event);
}

void ShimmerPlaceholder::_dispose() {
  if (!_animationController) return;
  _animationController->stop();
  // Deleting clears the QPointer, so the destructor's call after a hide returns early and the next
  // show builds a new animation.
  delete _animationController.data();
}

void ShimmerPlaceholder::_setValue(double value) {
  // Stored before the signal, so a slot calling animationValue() reads the same value.
  _animation = value;
  emit animationValueChanged(value);
}
