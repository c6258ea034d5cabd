/*
 * Turns a window size into scale factors, a size tier and text sizes. The tier follows the width
 * alone, while fonts follow the smaller of the two scales.
 */
#include "core/utils/responsive.h"

#include <algorithm>

#include "core/utils/design_scale.h"

Responsive Responsive::fromSize(const QSizeF& windowSize) {
  Responsive r;
  r.width = windowSize.width();
  r.height = windowSize.height();
  r.scaleW = std::clamp(r.width / kReferenceWidth, kMinScale, kMaxScale);
  r.scaleH = std::clamp(r.height / kReferenceHeight, kMinScale, kMaxScale);
  // The tighter side decides: 1920x800 gives 1.5 and 1, so 1.
  r.scale = std::min(r.scaleW, r.scaleH);
  r.tier = tierFor(r.width);
  // Must follow scale, which sp() reads. At 0.45 the body's 12 becomes 5.4 and is raised to 8.
  r.text = RText{{700, r.sp(25), 1.15}, {600, r.sp(20), 1.2}, {400, r.sp(12), 1.35}, {400, r.sp(10), 1.3}};
  return r;
}

double Responsive::sp(double designFontSize) const { return std::clamp(designFontSize * scale, kMinFont, kMaxFont); }

double Responsive::readableSp(double designFontSize) const {
  return std::max(sp(designFontSize), DesignScale::kMinTextPixels);
}

double Responsive::maxContentWidth() const {
  const double limit = tier == DesktopTier::large ? 1440 : tier == DesktopTier::medium ? 1280 : 1100;
  return std::min(width, limit);
}

DesktopTier Responsive::tierFor(double width) {
  if (width >= 1536) return DesktopTier::large;
  if (width >= 1280) return DesktopTier::medium;
  return DesktopTier::small;
}
