/*
 * Makes empty boxes that hold a fixed gap open along one axis of a layout and let the mouse
 * through to what lies behind.
 */
#include "kit/widgets/spacing.h"

#include <QWidget>

#include "core/utils/design_scale.h"

QWidget* verticalSpace(double x) {
  auto* box = new QWidget;
  // Negative results become 0.
  box->setFixedHeight(qMax(0, qRound(design::h(x))));
  box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  return box;
}

QWidget* horizontalSpace(double x) {
  auto* box = new QWidget;
  box->setFixedWidth(qMax(0, qRound(design::w(x))));
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  return box;
}
