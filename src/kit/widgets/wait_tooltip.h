#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

// A short message in white on a dark rounded box, shown above a widget on
// demand and hidden again after a while or when the pointer leaves it.
class WaitTooltip final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 3000;

  // Lives in the anchor's window and goes away with the anchor.
  explicit WaitTooltip(QWidget* anchor);

  void setMessage(const QString& message);
  QString message() const { return _message; }
  // Shows at once (the pointer entered the anchor or clicked it) and
  // restarts the display time.
  void ensureVisible();
  void dismiss();
  void setPixelSize(double pixelSize);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place();

  QPointer<QWidget> _anchor;
  QString _message;
  QTimer* _showTimer = nullptr;
};
