#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator: an arc that grows, shrinks and
// turns. It animates only while shown.
class BusySpinner final : public QWidget {
  Q_OBJECT
 public:
  BusySpinner(const QSizeF& box, double strokeWidth, const QColor& color, QWidget* parent = nullptr);

  QColor color() const { return _color; }
  double strokeWidth() const { return _strokeWidth; }
  bool isSpinning() const;

  static constexpr int kCycleMs = 1333;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor _color;
  double _strokeWidth;
  double _phase = 0;
  QVariantAnimation* _cycle = nullptr;
};
