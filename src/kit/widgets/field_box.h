#pragma once

#include <QColor>
#include <QWidget>

// The rounded, filled and outlined box that holds the input of a labelled field.
class FieldBox final : public QWidget {
  Q_OBJECT
 public:
  FieldBox(const QColor& fill, const QColor& border, QWidget* parent = nullptr);

  void setBorderColor(const QColor& color);
  void setFill(const QColor& color);
  QColor borderColor() const { return _border; }
  void setRadius(double radius);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _fill;
  QColor _border;
  double _radius = 0;
};
