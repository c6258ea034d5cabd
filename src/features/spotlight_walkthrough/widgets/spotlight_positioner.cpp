/*
 * Finds the top-left corner for a card beside a target rectangle inside a window. resolve tries
 * the sides in order of preference, falls back to the middle height of the window, and clamps the
 * result to the margins. Only when that spot lies on the region to avoid does _besideClearOf
 * search for one that slides clear; if it finds none, the first spot stands.
 */
#include "features/spotlight_walkthrough/widgets/spotlight_positioner.h"

#include <QLineF>
#include <QList>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace {
QRect covered(const QRectF& rect) {
  // Gives the whole pixels a rectangle touches. QRect takes its last pixel, not the edge after it,
  // hence the - 1: 10.2 to 20.5 becomes 10 to 20.
  return QRect(QPoint(qFloor(rect.left()), qFloor(rect.top())), QPoint(qCeil(rect.right()) - 1, qCeil(rect.bottom()) - 1));
}

// How far apart two rectangles stand; 0 when they touch or overlap.
double distanceBetween(const QRectF& a, const QRectF& b) {
  const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
  const double dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
  return std::hypot(dx, dy);
}

// The wanted side comes first, then its opposite. Left and right go on to below and above, while
// top and bottom do not try the sides.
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
  // The inner max keeps the upper bound from dropping under the lower, which std::clamp does not
  // allow. With a window of 300, a margin of 16 and a card of 290 it is 16, not -6, so the card
  // starts at the margin.
  return std::clamp(y, _margin, std::max(_margin, window.height() - _margin - height));
}

QRectF SpotlightPositioner::_rectFor(SpotlightPlacement side, const QSizeF& card, const QSizeF& window,
                                     const QRectF& target) const {
  // Above and below, the card is centred on the target and not clamped, so near a window edge it
  // can fail _fitsScreen. Beside the target its height is clamped already.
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

QPointF SpotlightPositioner::_clamp(const QPointF& at, const QSizeF& card, const QSizeF& window) const {
  return {std::clamp(at.x(), _margin, std::max(_margin, window.width() - _margin - card.width())),
          std::clamp(at.y(), _margin, std::max(_margin, window.height() - _margin - card.height()))};
}

std::optional<QPointF> SpotlightPositioner::_besideClearOf(const QSizeF& card, SpotlightPlacement placement,
                                                           const QSizeF& window, const QRectF& target,
                                                           const QRegion& avoid) const {
  // Where the card may slide to along a side: just past each part to keep clear of.
  QList<double> xs;
  QList<double> ys;
  for (const QRect& part : avoid) {
    // QRect::right() is the last pixel inside, so + 1 gives the edge. A part over pixels 100 to
    // 199, with a gap of 12 and a card 320 wide, gives 212 and -232; clamping later pulls the
    // second back to the margin.
    xs << part.right() + 1 + _gap << part.left() - _gap - card.width();
    ys << part.bottom() + 1 + _gap << part.top() - _gap - card.height();
  }
  // Nearest to the hole first; then centred on it rather than slid, the sides
  // in their order, the shortest slide.
  using Rank = std::tuple<double, bool, qsizetype, double>;
  std::optional<QPointF> best;
  Rank bestRank;
  const QList<SpotlightPlacement> sides = sidesFor(placement);
  for (qsizetype order = 0; order < sides.size(); ++order) {
    const SpotlightPlacement side = sides[order];
    const QRectF base = _rectFor(side, card, window, target);
    const bool across = side == SpotlightPlacement::top || side == SpotlightPlacement::bottom;
    QList<QPointF> spots{base.topLeft()};
    // Above or below the target the card slides sideways; beside it, up and down. The distance to
    // the target on the other axis is kept.
    for (double along : across ? xs : ys) spots << (across ? QPointF(along, base.top()) : QPointF(base.left(), along));
    for (const QPointF& spot : spots) {
      const QRectF rect(_clamp(spot, card, window), card);
      // Clamping may have pushed the spot onto the target or a part to avoid, so each is tested
      // after it.
      if (!_fitsScreen(rect, window) || rect.intersects(target) || avoid.intersects(covered(rect))) continue;
      const double slide = QLineF(rect.topLeft(), base.topLeft()).length();
      // Tuples compare from the left, and false sorts before true: at equal distance an unslid
      // spot on the second side beats a slid one on the first. Rounding keeps tiny fractions from
      // deciding.
      const Rank rank{std::round(distanceBetween(rect, target)), slide > 0.5, order, slide};
      if (!best || rank < bestRank) {
        best = rect.topLeft();
        bestRank = rank;
      }
    }
  }
  return best;
}

QPointF SpotlightPositioner::resolve(const QSizeF& card, SpotlightPlacement placement, const QSizeF& window,
                                     const std::optional<QRectF>& target, const QRegion& avoid) const {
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
      // No side has room: the card is centred on the target across and on the window in height,
      // and may cover the target.
      x = target->center().x() - card.width() / 2;
      y = (window.height() - card.height()) / 2;
    }
  }
  const QPointF at = _clamp(QPointF(x, y), card, window);
  // Without a target the centred spot is final, even over the region to avoid.
  if (!target || avoid.isEmpty() || !avoid.intersects(covered(QRectF(at, card)))) return at;
  return _besideClearOf(card, placement, window, *target, avoid).value_or(at);
}
