#pragma once

#include <QAbstractButton>
#include <QColor>

// A round chevron button in a ring: red and thicker when the page it leads to
// has errors, light grey and deaf to taps when there is nowhere to go.
class SessionNavButton final : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Direction { left, right };

  // size: the diameter in design units.
  SessionNavButton(Direction direction, double size, QWidget* parent = nullptr);

  void setState(bool enabled, bool hasErrors);
  bool hasErrors() const { return _hasErrors; }
  QColor ringColor() const;
  double ringWidth() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Direction _direction;
  double _size;
  bool _hasErrors = false;
};
