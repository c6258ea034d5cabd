#pragma once

#include <QRgb>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// A rounded rectangle of one colour over the whole widget, with an optional
// one-pixel outline: card bodies, panels and dims that draw nothing else of their own.
class RoundedFill : public QWidget {
 public:
  // Asked at every paint, so a radius that follows the window's scale or the
  // widget's own height stays right after a resize.
  using Radius = std::function<double(const QWidget&)>;

  RoundedFill(QRgb fill, Radius radius, QWidget* parent);
  RoundedFill(QRgb fill, double radius, QWidget* parent);

  // design::r(x), taken when painting.
  static Radius designRadius(double x);
  // Half the height: a pill.
  static Radius halfHeight();

  void setOutline(QRgb outline);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Fills the shape; a subclass that draws over it calls this first.
  void paintFill(QPainter& painter) const;

 private:
  QRgb _fill;
  Radius _radius;
  std::optional<QRgb> _outline;
};
