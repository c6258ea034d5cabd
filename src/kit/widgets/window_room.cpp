#include "kit/widgets/window_room.h"

#include <QDynamicPropertyChangeEvent>
#include <QLayout>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kBottom = "ovra_bottom_room";
// The bottom margin the window's layout had before any room was kept.
constexpr const char* kBaseMargin = "ovra_bottom_room_base";
}  // namespace

int WindowRoom::bottom(const QWidget* window) {
  return window != nullptr ? window->property(kBottom).toInt() : 0;
}

void WindowRoom::setBottom(QWidget* window, int pixels) {
  if (window == nullptr || bottom(window) == pixels) return;
  if (QLayout* layout = window->layout()) {
    if (!window->property(kBaseMargin).isValid()) window->setProperty(kBaseMargin, layout->contentsMargins().bottom());
    QMargins margins = layout->contentsMargins();
    margins.setBottom(window->property(kBaseMargin).toInt() + pixels);
    layout->setContentsMargins(margins);
    // At once, so the line is placed against the page as it now stands.
    layout->activate();
  }
  window->setProperty(kBottom, pixels);
}

bool WindowRoom::changedBy(const QEvent* event) {
  return event->type() == QEvent::DynamicPropertyChange &&
         static_cast<const QDynamicPropertyChangeEvent*>(event)->propertyName() == kBottom;
}
