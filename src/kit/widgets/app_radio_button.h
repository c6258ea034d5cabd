#pragma once

#include <QRadioButton>

// A radio option in the console's own look: a round mark in the primary
// colour, filled with a dot while chosen, and its label beside it. Mark and
// gap follow the label's font. Like the console's buttons it is reached with
// Tab, not focused by a click, and shows the focus ring only then.
class AppRadioButton final : public QRadioButton {
  Q_OBJECT
 public:
  explicit AppRadioButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The round mark, in the button's coordinates.
  QRectF markRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  double _markSize() const;
  double _gap() const;
  bool _focusedBefore = false;
};
