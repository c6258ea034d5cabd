#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>

#include "core/utils/responsive.h"

class QTimer;

// Where the card of a hover tooltip goes, in overlay coordinates: its left edge,
// whether it opens below the icon (else above), and the arrow's centre measured
// from the card's left edge.
struct TooltipPlacement {
  double left = 0;
  bool below = true;
  double arrowX = 0;
};

// Keeps the card inside the overlay and opens it below the icon when there is
// room (or at least no more room above). targetOffset is the icon's top-left
// corner in overlay coordinates.
TooltipPlacement computeTooltipPlacement(const QSizeF& overlaySize, const QSizeF& targetSize,
                                         const QPointF& targetOffset, double cardWidth);

// An information icon; while the pointer rests on it a white card with one or
// more short messages opens in the window above a dimmed backdrop, with buttons
// to page through them or close it. It may open by itself a limited number of
// times in all, counted per id in the default box of the key-value store.
class HoverInfoTooltip final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
 public:
  struct Params {
    QString id{};
    // One page each; a message's first line is its title, the rest its body.
    QStringList messages{};
    // Owned by the tooltip from here on.
    QWidget* icon = nullptr;
    int autoShowLimit = 0;
    std::chrono::milliseconds autoShowDuration{3000};
  };

  static constexpr char kAutoShowCountPrefix[] = "hoverTooltipAutoShowCount:";
  static constexpr int kHideDelayMs = 100;
  static constexpr double kEdgeMargin = 12;
  static constexpr double kCardGap = 12;
  static constexpr double kArrowInset = 16;
  static constexpr double kRoomBelow = 150;
  static constexpr double kCardWidth = 305;
  static constexpr double kArrowWidth = 14;
  static constexpr double kArrowHeight = 7;

  explicit HoverInfoTooltip(Params params, QWidget* parent = nullptr);
  ~HoverInfoTooltip() override;

  int pageIndex() const { return _pageIndex; }
  bool isOpen() const { return !_cardEntry.isNull(); }
  // The arrow and card while open, else nullptr.
  QWidget* card() const { return _cardEntry; }
  QWidget* backdrop() const { return _backdropEntry; }
  QWidget* icon() const { return _params.icon; }

 signals:
  void pageIndexChanged(int pageIndex);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _show();
  void _hide();
  void _scheduleHide();
  void _cancelTimers();
  void _next();
  void _maybeAutoShow();
  double _cardWidth(const Responsive& r) const { return kCardWidth * r.scaleW; }
  QString _autoShowCountKey() const { return QString::fromLatin1(kAutoShowCountPrefix) + _params.id; }
  void _setPageIndex(int index);
  void _buildCard();

  Params _params;
  QPointer<QWidget> _cardEntry;
  QPointer<QWidget> _backdropEntry;
  QTimer* _hideTimer = nullptr;
  QTimer* _autoHideTimer = nullptr;
  int _pageIndex = 0;

  bool _autoShowScheduled = false;
  QPointer<QWidget> _overlay;
  Responsive _responsive;
  TooltipPlacement _placement;
  QRectF _iconRect;
  double _shownCardWidth = 0;
};
