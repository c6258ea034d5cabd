/*
 * Converts the design-unit size once, at construction, and passes no tint colour.
 */
#include "kit/widgets/app_svg_view.h"

#include "core/utils/design_scale.h"

AppSvgView::AppSvgView(const QString& assetPath, double width, double height, QWidget* parent)
    : LocalSvgView(assetPath, design::w(width), design::h(height), std::nullopt, parent) {}
