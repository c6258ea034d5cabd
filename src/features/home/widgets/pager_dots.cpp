/*
 * Paints a centred row of page dots, limited to a window of maxDots when that is set. setPages
 * stores the count and the current page, and shownCount and firstShown derive the window from
 * them. sizeHint and paintEvent both build on shownCount, so the reserved width matches what is
 * drawn.
 */
#include "features/home/widgets/pager_dots.h"

#include <QPainter>

#include "core/utils/design_scale.h"

PagerDots::PagerDots(Look look, QWidget* parent) : QWidget(parent), _look(std::move(look)) {
  // Clicks on the dots go to the widget beneath them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PagerDots::setPages(int count, int current) {
  if (count == _count && current == _current) return;
  const int shownBefore = shownCount();
  _count = count;
  _current = current;
  // A new page beyond the dots shown changes no size: no layout around is redone for it.
  if (shownCount() != shownBefore) updateGeometry();
  update();
}

int PagerDots::shownCount() const { return _look.maxDots > 0 ? qMin(_count, _look.maxDots) : _count; }

int PagerDots::firstShown() const {
  const int shown = shownCount();
  // Keeps the current page near the middle, except at the ends. With 20 pages and 5 dots, page 10
  // starts the window at 8, page 0 at 0, and page 19 at 15 rather than 17.
  return qBound(0, _current - shown / 2, qMax(0, _count - shown));
}

QSize PagerDots::sizeHint() const {
  const int shown = shownCount();
  if (shown <= 0) return {0, qRound(design::r(_look.height))};
  // One active dot, the others idle, and a gap between neighbours: five dots of the default look
  // take 8 + 32 + 24 = 64 units.
  const double width = _look.activeWidth + (shown - 1) * _look.idleWidth + (shown - 1) * _look.gap;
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
  const int first = firstShown();
  for (int i = first; i < first + shownCount(); ++i) {
    const bool active = i == _current;
    const double w = design::r(active ? _look.activeWidth : _look.idleWidth);
    painter.setBrush(active ? _look.active : _look.idle);
    painter.drawRoundedRect(QRectF(x, y, w, h), h / 2, h / 2);
    x += w + design::r(_look.gap);
  }
}
