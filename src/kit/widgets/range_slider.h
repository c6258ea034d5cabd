#pragma once

#include <QRectF>
#include <QWidget>
#include <utility>

// A continuous slider with two thumbs that chooses a window [lower, upper]
// within [minimum, maximum]; each thumb is labelled with its value.
class RangeSlider final : public QWidget {
  Q_OBJECT

 public:
  explicit RangeSlider(QWidget* parent = nullptr);

  void setBounds(double minimum, double maximum);
  // Clamped to the bounds and put in order; emits rangeChanged when it moves.
  void setRange(double lower, double upper);
  double minimum() const { return _minimum; }
  double maximum() const { return _maximum; }
  double lower() const { return _lower; }
  double upper() const { return _upper; }
  // The label of a thumb: its value as decimal text ("0.0", "150.0").
  static QString valueText(double value);

  QSize sizeHint() const override;
  // Where the two thumbs' labels are drawn: each centred over its thumb, pushed
  // apart where the thumbs stand too close for both, and kept inside the widget.
  std::pair<QRectF, QRectF> labelRects() const;

 signals:
  void rangeChanged(double lower, double upper);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Thumb { none, lower, upper };
  double valueAt(double x) const;
  double xOf(double value) const;
  QRectF track() const;

  double _minimum = 0;
  double _maximum = 100;
  double _lower = 0;
  double _upper = 0;
  Thumb _dragging = Thumb::none;
};
