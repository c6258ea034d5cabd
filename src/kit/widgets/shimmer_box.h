#pragma once

#include <QWidget>

class ShimmerPlaceholder;

// One grey box of a placeholder with the light band of the sweep passing over
// it. The band moves by the box's own width per unit of the sweep, so wider
// boxes sweep faster and all boxes start together.
class ShimmerBox final : public QWidget {
  Q_OBJECT
 public:
  ShimmerBox(double width, double height, double radius, ShimmerPlaceholder* sweep, QWidget* parent = nullptr);

  double radius() const { return _radius; }
  double sweepValue() const { return _value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _radius;
  double _value;
};
