/*
 * Shows a round button while a list is scrolled past a threshold and animates the list to the top
 * when tapped. Each change of the vertical scroll bar reaches _onScroll, which compares the
 * position, switches visibility through _setShown and restarts the single-shot hide timer. The tap
 * animation moves the same scroll bar, so it passes through _onScroll too and the button
 * disappears on the way up. The list is held by a guarded pointer and may be destroyed first.
 */
#include "kit/widgets/scroll_to_top_button.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include "core/constants/theme.h"
#include "kit/widgets/ink_button.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/screen_scale.h"

namespace {

// The white round button, raised a little; it sits flat while pressed.
class FloatingRoundButton final : public InkButton {
 public:
  explicit FloatingRoundButton(QWidget* parent) : InkButton(parent) {
    // 40 + 2 * 4 = 48 pixels a side: the circle keeps its 40 and the margin around it holds the
    // shadow.
    const int side = ScrollToTopButton::kButtonSize + 2 * ScrollToTopButton::kShadowMargin;
    setFixedSize(side, side);
    Decoration decoration;
    decoration.fill = QColor::fromRgba(AppColors::kWhite);
    decoration.shape = Shape::circle;
    const double m = ScrollToTopButton::kShadowMargin;
    decoration.margin = QMarginsF(m, m, m, m);
    setDecoration(decoration);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!isDown()) {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      // A soft shadow below the circle: rings fading outwards.
      const QRectF circle = boxRect().translated(0, 1);
      // Drawn from the largest ring inwards with alpha 14, 28 and 42, so the overlap darkens
      // towards the circle. The outermost ring grows 2.7 pixels at the bottom, which with the
      // one-pixel shift makes 3.7 and still fits the margin of 4.
      for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 14 * (4 - i)));
        painter.drawEllipse(circle.adjusted(-i * 0.7, -i * 0.5, i * 0.7, i * 0.9));
      }
    }
    // The base paints last so that the circle covers the middle of the shadow.
    InkButton::paintEvent(event);
  }
};

}  // namespace

ScrollToTopButton::ScrollToTopButton(Params params, QWidget* parent)
    : QWidget(parent), _controller(params.controller), _threshold(params.threshold) {
  setObjectName(QStringLiteral("scroll_to_top_button"));
  _button = new FloatingRoundButton(this);
  _button->setObjectName(QStringLiteral("scroll_to_top_fab"));
  _button->setOnTap([this] { _scrollToTop(); });
  const double iconSize = params.iconSize.value_or(16 * screenResponsive(this).scale);
  auto* arrow = new LocalSvgView(QStringLiteral("assets/images/ic_arrow_upward.svg"), iconSize, iconSize,
                                 params.iconColor, _button);
  arrow->move((_button->width() - arrow->width()) / 2, (_button->height() - arrow->height()) / 2);
  setFixedSize(_button->size());

  _fade = new QGraphicsOpacityEffect(this);
  _fade->setOpacity(0);
  setGraphicsEffect(_fade);
  _fadeAnimation = new QVariantAnimation(this);
  _fadeAnimation->setDuration(kFadeMs);
  connect(_fadeAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _fade->setOpacity(value.toDouble()); });

  _hideTimer = new QTimer(this);
  _hideTimer->setSingleShot(true);
  _hideTimer->setInterval(params.hideAfter);
  connect(_hideTimer, &QTimer::timeout, this, [this] { _setShown(false); });

  if (_controller) {
    connect(_controller->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollToTopButton::_onScroll);
  }
  // Starts hidden; without a controller nothing is connected that would show it.
  QWidget::setVisible(false);
}

double ScrollToTopButton::opacity() const { return _fade->opacity(); }

void ScrollToTopButton::_onScroll() {
  _hideTimer->stop();
  // With a threshold of 2 the limit is 120 pixels: at 120 the button stays hidden, at 121 it
  // shows.
  const bool show = _controller && _controller->verticalScrollBar()->value() > _threshold * kPixelsPerStep;
  if (show != _isVisible) _setShown(show);
  // Each scroll step starts the wait again, so the button hides only after the list has been still
  // for the whole interval.
  if (_isVisible) _hideTimer->start();
}

void ScrollToTopButton::_setShown(bool show) {
  _isVisible = show;
  // Hiding takes the button away at once; only its appearance fades in.
  QWidget::setVisible(show);
  if (show) raise();
  _fadeAnimation->stop();
  // Starts from the present opacity, so a change of direction halfway through a fade does not
  // jump.
  _fadeAnimation->setStartValue(_fade->opacity());
  _fadeAnimation->setEndValue(show ? 1.0 : 0.0);
  _fadeAnimation->start();
}

void ScrollToTopButton::_scrollToTop() {
  if (!_controller) return;
  QScrollBar* bar = _controller->verticalScrollBar();
  // A second tap ends the running animation first, since two of them would both write the bar's
  // value. A finished animation deletes itself and the guarded pointer becomes null.
  if (_scroll) _scroll->stop();
  _scroll = new QPropertyAnimation(bar, "value", this);
  _scroll->setDuration(kScrollMs);
  _scroll->setStartValue(bar->value());
  _scroll->setEndValue(0);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // An ease-in-out curve: slow at both ends, fastest in the middle.
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  _scroll->setEasingCurve(curve);
  _scroll->start(QAbstractAnimation::DeleteWhenStopped);
}
