#include "core/utils/design_scale.h"

#include <algorithm>

namespace {
QSizeF _windowSize{DesignScale::kDesignWidth, DesignScale::kDesignHeight};
}

void DesignScale::setWindowSize(const QSizeF& size) {
  if (size.width() > 0 && size.height() > 0) _windowSize = size;
}

QSizeF DesignScale::windowSize() { return _windowSize; }

double DesignScale::scaleWidth() { return _windowSize.width() / kDesignWidth; }

double DesignScale::scaleHeight() { return _windowSize.height() / kDesignHeight; }

double DesignScale::scaleRadius() { return std::min(scaleWidth(), scaleHeight()); }

double DesignScale::scaleText() { return scaleWidth(); }
