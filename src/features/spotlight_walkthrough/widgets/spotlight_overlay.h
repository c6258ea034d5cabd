#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "core/utils/responsive.h"

class LiveCover;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QTimer;
class QPushButton;
class SpotlightController;
struct SpotlightStep;

// The tour step's card: title, text, "Skip" and the advance button, sized in
// the units of the window it shows over.
class SpotlightTooltipCard final : public QWidget {
  Q_OBJECT
 public:
  explicit SpotlightTooltipCard(QWidget* parent = nullptr);
  // Sizes the card for the window; nothing changes while the window keeps its size.
  void setScale(const Responsive& r);
  void showStep(const SpotlightStep& step);
  QPushButton* skipButton() const { return _skip; }
  QPushButton* nextButton() const { return _next; }
  // The white box, inside the room left around it for the shadow.
  QRect boxRect() const;

 signals:
  void skipRequested();
  void nextRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _shadowRoom() const;
  void _fitHeight();

  Responsive _r;
  bool _scaled = false;
  QVBoxLayout* _column = nullptr;
  QSpacerItem* _titleGap = nullptr;
  QSpacerItem* _bodyGap = nullptr;
  QSpacerItem* _buttonGap = nullptr;
  QLabel* _title = nullptr;
  QLabel* _body = nullptr;
  QPushButton* _skip = nullptr;
  QPushButton* _next = nullptr;
};

// The layer over the window while a tour shows: a grey scrim with a rounded
// hole around the step's target, barriers that swallow clicks (the hole lets
// them through only for an interactive step) and the step's card.
class SpotlightOverlay final : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kScrimColor = 0xFF878787;
  static constexpr double kScrimOpacity = 0.7;

  SpotlightOverlay(SpotlightController& controller, QWidget* host);

  // The layer showing that controller's tour, or nullptr.
  static SpotlightOverlay* of(const SpotlightController& controller);

  // Moves the layer over another window (a step whose target lives elsewhere).
  void attachTo(QWidget* host);
  // Lays out the current step; measures its target once, after the next frame.
  void rebuild();

  const std::optional<QRectF>& holeRect() const { return _holeRect; }
  bool isInteractive() const;
  SpotlightTooltipCard* card() const { return _card; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The line the window shows while the layer steps aside; "" for none.
  QString _waitLine() const;
  void _measure();
  // Watches the target and the widgets it sits in, so that the hole follows it.
  void _follow(QWidget* target);
  void _applyBarriers();
  void _placeCard();

  SpotlightController& _controller;
  LiveCover* _live = nullptr;
  SpotlightTooltipCard* _card = nullptr;
  std::optional<QRectF> _holeRect;
  std::optional<int> _measuredIndex;
  // The widget the hole was cut for; a screen that rebuilds replaces it.
  QPointer<QWidget> _measuredTarget;
  QMetaObject::Connection _targetGone;
  // The target and its ancestors below the layer's window, while it is measured.
  QList<QPointer<QWidget>> _followed;
  // Looks for the target again while it has not shown yet.
  QTimer* _remeasure = nullptr;
  QElapsedTimer _sinceStepShown;
};
