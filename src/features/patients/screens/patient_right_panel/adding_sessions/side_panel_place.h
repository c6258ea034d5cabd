#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <algorithm>

#include "core/utils/design_scale.h"

// Where a dialog of the patient's sessions stands: at the window's right edge,
// centred from top to bottom, as far from the edges as the pages keep their
// panels, and never larger than the room that leaves.
inline QRect sidePanelPlace(const QSize& window, int width, int height) {
  const int margin = qRound(design::r(16));
  width = qMin(width, window.width() - 2 * margin);
  height = qMin(height, window.height() - 2 * margin);
  return QRect(window.width() - width - margin, (window.height() - height) / 2, width, height);
}

// Where a tapped day stands in its window; empty once its cell is gone.
inline QRect dayInWindow(const QPointer<QWidget>& cell) {
  if (!cell || !cell->isVisible()) return {};
  return QRect(cell->mapTo(cell->window(), QPoint(0, 0)), cell->size());
}

// The top of a day's pop-up of that height: level with the tapped day, within
// the window, so that it opens where the doctor is looking.
inline int levelWithDay(int windowHeight, const QRect& day, int height) {
  const int margin = qRound(design::r(16));
  const int top = day.isEmpty() ? (windowHeight - height) / 2 : day.center().y() - height / 2;
  return std::clamp(top, margin, std::max(margin, windowHeight - height - margin));
}

// The left of a day's pop-up of that width: just right of the tapped day, or
// just left of it where the window ends first.
inline int besideDay(int windowWidth, const QRect& day, int width) {
  const int margin = qRound(design::r(16));
  const int gap = qRound(design::r(8));
  int left = day.isEmpty() ? (windowWidth - width) / 2 : day.right() + 1 + gap;
  if (!day.isEmpty() && left + width > windowWidth - margin) left = day.left() - gap - width;
  return std::clamp(left, margin, std::max(margin, windowWidth - width - margin));
}
