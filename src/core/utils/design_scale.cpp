#include "core/utils/design_scale.h"

#include <algorithm>

namespace {
QSizeF _windowSize{DesignScale::kDesignWidth, DesignScale::kDesignHeight};
std::function<QSizeF()> _source;
}

void DesignScale::setWindowSizeSource(std::function<QSizeF()> source) { _source = std::move(source); }

void DesignScale::setWindowSize(const QSizeF& size) {
  if (size.width() > 0 && size.height() > 0) _windowSize = size;
}

QSizeF DesignScale::windowSize() {
  if (_source) {
    const QSizeF size = _source();
    if (size.width() > 0 && size.height() > 0) return size;
  }
  return _windowSize;
}

double DesignScale::scaleWidth() { return windowSize().width() / kDesignWidth; }

double DesignScale::scaleHeight() { return windowSize().height() / kDesignHeight; }

double DesignScale::scaleRadius() { return std::min(scaleWidth(), scaleHeight()); }

double DesignScale::scaleText() { return scaleWidth(); }
