#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// A layer over the whole window holding one card: a press anywhere outside
// the card closes it (the card's own controls close it otherwise). The
// barrier is drawn in the given colour, fully transparent if need be, and the
// card is placed anew by place() whenever the window changes size. The
// keyboard stays with the card and the live cards (FocusFence).
class DismissibleOverlay final : public QWidget {
  Q_OBJECT
 public:
  using Placement = std::function<QRect(const QSize& windowSize)>;

  DismissibleOverlay(QWidget* window, QWidget* card, QRgb barrier, Placement place);

  QWidget* card() const { return _card; }
  // Hides the overlay and deletes it, with its card, once the current event is done.
  void close();
  // Closes the overlay that holds card, or card itself when it stands alone
  // (tests show cards without an overlay).
  static void closeHostOf(QWidget* card);
  // Places the card again, for a card whose size changed.
  void refit() { _fit(); }
  // For a card only its own controls may close: a press outside is swallowed.
  void setClosesOnOutsidePress(bool closes) { _closesOnOutsidePress = closes; }
  // A press outside is swallowed while keep says so (a form holding typed input).
  void setKeepsOpenWhile(std::function<bool()> keep) { _keepsOpen = std::move(keep); }

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void _fit();

  QPointer<QWidget> _card;
  QRgb _barrier;
  Placement _place;
  bool _closing = false;
  bool _closesOnOutsidePress = true;
  std::function<bool()> _keepsOpen;
};
