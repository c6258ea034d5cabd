#pragma once

#include <QWidget>

class QPainter;

// The headband battery: an outline with a terminal and a fill by level, all in
// one neutral grey, drawn in a square of side `side`.
void paintBattery(QPainter& painter, const QRectF& square, int level);

class CustomBatteryIcon final : public QWidget {
  Q_OBJECT
 public:
  // size: the side of the square, in font units.
  CustomBatteryIcon(int level, double size, QWidget* parent = nullptr);

  int level() const { return _level; }
  void setLevel(int level);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _level;
  double _size;
};
