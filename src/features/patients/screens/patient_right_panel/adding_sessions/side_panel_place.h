#pragma once

#include <QRect>
#include <QSize>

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
