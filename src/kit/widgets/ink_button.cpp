#include "kit/widgets/ink_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/constants/theme.h"
#include "kit/widgets/held_keys.h"
#include "kit/widgets/keyboard_focus.h"

InkButton::InkButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  // Reached with Tab, not taken by a click: clicking a button leaves the
  // keyboard in the field the user was typing in.
  setFocusPolicy(Qt::TabFocus);
  HeldKeys::watch();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Copied first: the handler may replace itself or close the screen.
    const Callback onTap = _onTap;
    if (onTap) onTap();
  });
  _refreshEnabled();
}

void InkButton::setOnTap(Callback onTap) {
  _onTap = std::move(onTap);
  _refreshEnabled();
}

void InkButton::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  _refreshEnabled();
}

void InkButton::_refreshEnabled() {
  const bool tappable = _onTap && !_busy;
  setEnabled(tappable);
  // Only on a change, so a cursor the screen set on an inert button stays.
  if (tappable != _tappable) {
    _tappable = tappable;
    if (tappable)
      setCursor(Qt::PointingHandCursor);
    else
      unsetCursor();
  }
  update();
}

void InkButton::setDecoration(const Decoration& decoration) {
  _decoration = decoration;
  update();
}

void InkButton::passPointerThrough(QWidget* content) {
  if (content != nullptr) content->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InkButton::setContentColor(QWidget* content, const QColor& color) {
  QPalette palette = content->palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(role, color);
  content->setPalette(palette);
}

QRectF InkButton::boxRect() const { return QRectF(rect()).marginsRemoved(_decoration.margin); }

QPainterPath InkButton::_shapePath() const { return _shapePath(boxRect()); }

QPainterPath InkButton::_shapePath(const QRectF& box) const {
  QPainterPath path;
  const double inset = (boxRect().width() - box.width()) / 2;
  switch (_decoration.shape) {
    case Shape::circle: path.addEllipse(box); break;
    case Shape::pill: path.addRoundedRect(box, box.height() / 2, box.height() / 2); break;
    case Shape::rounded: {
      const double radius = qMax(0.0, _decoration.radius - inset);
      path.addRoundedRect(box, radius, radius);
      break;
    }
  }
  return path;
}

void InkButton::keyPressEvent(QKeyEvent* event) {
  if (KeyboardFocus::isEnter(*event)) {
    // Held down, Enter repeats; a tap is one press.
    if (!HeldKeys::isRepeat(*event)) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void InkButton::focusInEvent(QFocusEvent* event) {
  if (KeyboardFocus::refuseWindowFocus(*this, *event, _focusedBefore)) return;
  QAbstractButton::focusInEvent(event);
  update();
}

void InkButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

bool InkButton::hitButton(const QPoint& pos) const {
  if (_decoration.shape == Shape::circle) return _shapePath().contains(QPointF(pos) + QPointF(0.5, 0.5));
  return QAbstractButton::hitButton(pos);
}

void InkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = _shapePath();
  painter.setPen(Qt::NoPen);
  if (_decoration.fill) painter.fillPath(shape, *_decoration.fill);

  if (isEnabled() && (isDown() || underMouse())) {
    // White feedback shows on a dark fill, a dark one everywhere else.
    const bool onDark = _decoration.fill && _decoration.fill->alpha() > 0 && _decoration.fill->lightness() < 128;
    const QRgb overlay = isDown() ? (onDark ? AppColors::kTapPressedOverlay : AppColors::kTapPressedOverlayOnLight)
                                  : (onDark ? AppColors::kTapHoverOverlay : AppColors::kTapHoverOverlayOnLight);
    painter.fillPath(shape, QColor::fromRgba(overlay));
  }

  if (_decoration.border && _decoration.borderWidth > 0) {
    // The border lies inside the box, as the box's size is the outer size.
    const double half = _decoration.borderWidth / 2;
    const QRectF inner = boxRect().adjusted(half, half, -half, -half);
    painter.setPen(QPen(*_decoration.border, _decoration.borderWidth));
    painter.setBrush(Qt::NoBrush);
    switch (_decoration.shape) {
      case Shape::circle: painter.drawEllipse(inner); break;
      case Shape::pill: painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2); break;
      case Shape::rounded: {
        const double radius = qMax(0.0, _decoration.radius - half);
        painter.drawRoundedRect(inner, radius, radius);
        break;
      }
    }
  }
  if (KeyboardFocus::showsRing(*this)) _paintFocusRing(painter);
}

void InkButton::_paintFocusRing(QPainter& painter) const {
  // A blue ring with a white line inside it shows on dark and light fills alike.
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor::fromRgba(AppColors::kFocusRing), 2));
  painter.drawPath(_shapePath(boxRect().adjusted(1, 1, -1, -1)));
  painter.setPen(QPen(QColor::fromRgba(AppColors::kWhite), 1));
  painter.drawPath(_shapePath(boxRect().adjusted(2.5, 2.5, -2.5, -2.5)));
  painter.restore();
}
