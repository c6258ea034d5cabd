#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>

// Dims the whole window and holds one card centred on it. Taps outside the
// card are swallowed, not treated as a close: only its owner closes it,
// through its own handle (dismiss or delete). The keyboard stays with the
// card and the live cards (FocusFence).
class ModalBarrier final : public QWidget {
  Q_OBJECT
 public:
  // card: becomes the barrier's child. maxDesignSize: the card's largest size,
  // in units of the window's scale record; it shrinks to fit a smaller window.
  ModalBarrier(QWidget* window, QWidget* card, const QSizeF& maxDesignSize);

  QWidget* card() const { return _card; }
  // For a card whose size follows its content: fits it again at once.
  void setMaxDesignSize(const QSizeF& maxDesignSize);
  // Hides the barrier and deletes it once the current event is done.
  void dismiss();
  // Closes a card with the barrier it was shown over; a card shown on its own
  // is hidden and deleted alone.
  static void dismissCard(QWidget* card);
  // A dialog that a tap outside closes runs this on such a tap.
  void setOnOutsideTap(std::function<void()> onOutsideTap) { _onOutsideTap = std::move(onOutsideTap); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void _fit();

  QPointer<QWidget> _card;
  QSizeF _maxDesignSize;
  std::function<void()> _onOutsideTap;
};
