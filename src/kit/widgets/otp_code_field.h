#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class TextController;

// A one-time code entry: a row of cells over one hidden text field bound to a
// text controller. The characters show in the cells, unmasked; any character
// is accepted up to the cell count. Cells look empty, focused (the next one to
// fill while the entry has the keyboard focus), filled or refused.
class OtpCodeField final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLength = 6;

  struct Metrics {
    double cellSize = 50;
    double gap = 12;
    double fontPixelSize = 22;
    double radius = 8;
  };

  explicit OtpCodeField(TextController* controller, QWidget* parent = nullptr);

  QString text() const;
  QLineEdit* editor() const { return _editor; }
  void setHasError(bool hasError);
  bool hasError() const { return _hasError; }
  void setMetrics(const Metrics& metrics);
  // The cell the caret is in while the entry has the focus, else -1.
  int focusedCell() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // The user changed the code (typing, deleting, pasting).
  void changed(const QString& text);
  // The user's change filled the last cell.
  void completed(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRectF _cellRect(int index) const;
  void _onEdited(const QString& text);

  QPointer<TextController> _controller;
  QLineEdit* _editor = nullptr;
  Metrics _metrics;
  bool _hasError = false;
  QString _last;
  bool _focusedBefore = false;
};
