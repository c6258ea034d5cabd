/*
 * Fades a screen's content in over a still picture of the screen below. The constructor takes the
 * picture, setContent makes the content transparent, and the first show event starts the fade that
 * raises its opacity. When the fade ends, both the effect and the picture are dropped.
 */
#include "features/auth/widgets/fade_in_route.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include "kit/widgets/navigator.h"

// Build the route before pushing it, because the picture is of whatever is on top at this moment.
FadeInRoute::FadeInRoute(QWidget* parent) : QWidget(parent) {
  if (Navigator* navigator = Navigator::root()) {
    if (QWidget* top = navigator->top(); top != nullptr && top->isVisible()) _under = top->grab();
  }
  _fade = new QVariantAnimation(this);
  _fade->setDuration(kFadeMs);
  _fade->setStartValue(0.0);
  _fade->setEndValue(1.0);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (_effect) _effect->setOpacity(value.toReal());
  });
  connect(_fade, &QVariantAnimation::finished, this, &FadeInRoute::_finish);
}

void FadeInRoute::setContent(QWidget* content) {
  _content = content;
  content->setParent(this);
  content->setGeometry(rect());
  // Content set after the first show gets no effect and appears at full opacity at once.
  if (!_started) {
    _effect = new QGraphicsOpacityEffect(content);
    _effect->setOpacity(0);
    content->setGraphicsEffect(_effect);
  }
}

void FadeInRoute::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  _fade->start();
}

void FadeInRoute::_finish() {
  // The content draws directly again and the old picture is no longer needed.
  if (_content) _content->setGraphicsEffect(nullptr);
  _under = QPixmap();
  update();
}

void FadeInRoute::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_content) _content->setGeometry(rect());
}

void FadeInRoute::paintEvent(QPaintEvent*) {
  if (_under.isNull()) return;
  QPainter painter(this);
  // Stretches the picture if the route is resized during the fade.
  painter.drawPixmap(rect(), _under);
}
