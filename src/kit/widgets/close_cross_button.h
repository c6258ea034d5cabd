#pragma once

#include <QAbstractButton>

// A plain cross that closes whatever holds it, with free space around it.
class CloseCrossButton final : public QAbstractButton {
  Q_OBJECT
 public:
  CloseCrossButton(double size, const QColor& color, double padding, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  double _padding;
};
