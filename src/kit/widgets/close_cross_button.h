#pragma once

#include <QAbstractButton>

// A plain cross that closes whatever holds it, with free space around it.
class CloseCrossButton final : public QAbstractButton {
  Q_OBJECT
 public:
  CloseCrossButton(double size, const QColor& color, double padding, QWidget* parent = nullptr);
  // The cross and the space around it at another scale.
  void resizeCross(double size, double padding);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  double _padding;
};
