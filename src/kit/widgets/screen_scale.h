#pragma once

#include <QWidget>

#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/widgets/responsive_page.h"

// The scale record of the screen a widget is drawn on. Until the widget sits in
// a shown window, the root window (whose size the root keeps in DesignScale)
// stands in, so widgets built before they are placed still get sensible sizes.
inline Responsive screenResponsive(const QWidget* widget) {
  const QWidget* top = widget->window();
  if (top != widget && top->isVisible()) return responsiveOf(widget);
  return Responsive::fromSize(DesignScale::windowSize());
}
