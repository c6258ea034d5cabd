#include "features/spotlight_walkthrough/widgets/spotlight_positioner.h"

#include <QList>
#include <algorithm>

namespace {
QList<SpotlightPlacement> sidesFor(SpotlightPlacement placement) {
  using P = SpotlightPlacement;
  switch (placement) {
    case P::top:
      return {P::top, P::bottom};
    case P::bottom:
      return {P::bottom, P::top};
    case P::left:
      return {P::left, P::right, P::bottom, P::top};
    case P::right:
      return {P::right, P::left, P::bottom, P::top};
    case P::automatic:
      break;
  }
  return {P::bottom, P::top, P::right, P::left};
}
}  // namespace

double SpotlightPositioner::_clampY(double y, double height, const QSizeF& window) const {
  return std::clamp(y, _margin, std::max(_margin, window.height() - _margin - height));
}

QRectF SpotlightPositioner::_rectFor(SpotlightPlacement side, const QSizeF& card, const QSizeF& window,
                                     const QRectF& target) const {
  const double alignedX = target.center().x() - card.width() / 2;
  switch (side) {
    case SpotlightPlacement::top:
      return QRectF(QPointF(alignedX, target.top() - _gap - card.height()), card);
    case SpotlightPlacement::left:
      return QRectF(QPointF(target.left() - _gap - card.width(), _clampY(target.top(), card.height(), window)), card);
    case SpotlightPlacement::right:
      return QRectF(QPointF(target.right() + _gap, _clampY(target.top(), card.height(), window)), card);
    case SpotlightPlacement::bottom:
    case SpotlightPlacement::automatic:
      break;
  }
  return QRectF(QPointF(alignedX, target.bottom() + _gap), card);
}

bool SpotlightPositioner::_fitsScreen(const QRectF& rect, const QSizeF& window) const {
  return rect.left() >= _margin && rect.top() >= _margin && rect.right() <= window.width() - _margin &&
         rect.bottom() <= window.height() - _margin;
}

QPointF SpotlightPositioner::resolve(const QSizeF& card, SpotlightPlacement placement, const QSizeF& window,
                                     const std::optional<QRectF>& target) const {
  double x = 0;
  double y = 0;
  if (!target) {
    x = (window.width() - card.width()) / 2;
    y = (window.height() - card.height()) / 2;
  } else {
    bool placed = false;
    for (SpotlightPlacement side : sidesFor(placement)) {
      const QRectF rect = _rectFor(side, card, window, *target);
      if (_fitsScreen(rect, window)) {
        x = rect.left();
        y = rect.top();
        placed = true;
        break;
      }
    }
    if (!placed) {
      x = target->center().x() - card.width() / 2;
      y = (window.height() - card.height()) / 2;
    }
  }
  x = std::clamp(x, _margin, std::max(_margin, window.width() - _margin - card.width()));
  y = std::clamp(y, _margin, std::max(_margin, window.height() - _margin - card.height()));
  return {x, y};
}
