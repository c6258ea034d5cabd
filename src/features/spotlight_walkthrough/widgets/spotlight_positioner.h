#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <optional>

#include "state/spotlight_step.h"

// Where a tour card stands next to the hole: the first side that fits inside
// the margins, else centred, always clamped into the window. Where that spot
// would lie over what must stay uncovered (the live cards), the card takes the
// nearest spot beside the hole that does not, sliding along a side if need be.
class SpotlightPositioner final {
 public:
  SpotlightPositioner(double margin, double gap) : _margin(margin), _gap(gap) {}

  double margin() const { return _margin; }
  double gap() const { return _gap; }

  QPointF resolve(const QSizeF& card, SpotlightPlacement placement, const QSizeF& window,
                  const std::optional<QRectF>& target, const QRegion& avoid = QRegion()) const;

 private:
  QRectF _rectFor(SpotlightPlacement side, const QSizeF& card, const QSizeF& window, const QRectF& target) const;
  bool _fitsScreen(const QRectF& rect, const QSizeF& window) const;
  double _clampY(double y, double height, const QSizeF& window) const;
  QPointF _clamp(const QPointF& at, const QSizeF& card, const QSizeF& window) const;
  std::optional<QPointF> _besideClearOf(const QSizeF& card, SpotlightPlacement placement, const QSizeF& window,
                                        const QRectF& target, const QRegion& avoid) const;

  double _margin;
  double _gap;
};
