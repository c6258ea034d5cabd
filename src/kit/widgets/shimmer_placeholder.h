#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A placeholder that owns one repeating sweep while it is on screen. Its
// boxes follow animationValueChanged; nothing else repaints on a tick.
class ShimmerPlaceholder : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSweepStart = -1.0;
  static constexpr double kSweepEnd = 2.0;
  // Slow in, slow out.
  static QEasingCurve sweepCurve();

  ~ShimmerPlaceholder() override;

  double animationValue() const { return _animation; }
  bool isAnimating() const;
  // The running sweep; none while the placeholder is off screen.
  QVariantAnimation* animationController() const;
  int periodMs() const { return _periodMs; }

 signals:
  void animationValueChanged(double value);

 protected:
  ShimmerPlaceholder(int periodMs, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _setValue(double value);
  void _dispose();

  int _periodMs;
  QPointer<QVariantAnimation> _animationController;
  double _animation = kSweepStart;
};
