#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;
class QVariantAnimation;
class InkButton;

// A small floating button over a list that appears once the list is scrolled
// past threshold x 60 pixels, hides again when the list has been still for
// hideAfter, and scrolls the list back to the top when pressed. The list must
// scroll per pixel. It follows the list it was made with, never another.
class ScrollToTopButton final : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QAbstractScrollArea* controller = nullptr;
    int threshold = 0;
    std::chrono::milliseconds hideAfter{0};
    QColor iconColor = Qt::black;
    std::optional<double> iconSize{};  // 16 x scale
  };

  explicit ScrollToTopButton(Params params, QWidget* parent = nullptr);

  bool isButtonVisible() const { return _isVisible; }
  InkButton* button() const { return _button; }
  // The appearance's fade, 0 .. 1.
  double opacity() const;

  static constexpr double kPixelsPerStep = 60;
  static constexpr int kFadeMs = 300;
  static constexpr int kScrollMs = 500;
  static constexpr int kButtonSize = 40;
  // Room for the button's shadow.
  static constexpr int kShadowMargin = 4;

 private:
  void _onScroll();
  void _setShown(bool show);
  void _scrollToTop();

  QPointer<QAbstractScrollArea> _controller;
  int _threshold;
  bool _isVisible = false;
  QTimer* _hideTimer = nullptr;
  InkButton* _button = nullptr;
  QGraphicsOpacityEffect* _fade = nullptr;
  QVariantAnimation* _fadeAnimation = nullptr;
  QPointer<QPropertyAnimation> _scroll;
};
