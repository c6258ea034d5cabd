#include "features/home/widgets/pager_dots.h"

#include <QPainter>

#include "core/utils/design_scale.h"

PagerDots::PagerDots(Look look, QWidget* parent) : QWidget(parent), _look(std::move(look)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PagerDots::setPages(int count, int current) {
  if (count == _count && current == _current) return;
  _count = count;
  _current = current;
  updateGeometry();
  update();
}

QSize PagerDots::sizeHint() const {
  if (_count <= 0) return {0, qRound(design::r(_look.height))};
  const double width = _look.activeWidth + (_count - 1) * _look.idleWidth + (_count - 1) * _look.gap;
  return {qCeil(design::r(width)), qCeil(design::r(_look.height))};
}

void PagerDots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QSize hint = sizeHint();
  double x = (width() - hint.width()) / 2.0;
  const double h = design::r(_look.height);
  const double y = (height() - h) / 2.0;
  for (int i = 0; i < _count; ++i) {
    const bool active = i == _current;
    const double w = design::r(active ? _look.activeWidth : _look.idleWidth);
    painter.setBrush(active ? _look.active : _look.idle);
    painter.drawRoundedRect(QRectF(x, y, w, h), h / 2, h / 2);
    x += w + design::r(_look.gap);
  }
}
