/*
 * Keeps a node of the arrow diagram registered with the nearest ArrowContainer above it.
 * Construction and the setters lead to findContainerAndAddOneself, which leaves a former container
 * and joins the one found; parent changes and shows do so only when the container differs. Setters
 * store their value first, since joining announces the change.
 */
#include "kit/widgets/arrow_element.h"

#include <QEvent>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "kit/widgets/arrow_container.h"

ArrowElement::ArrowElement(const QString& id, QWidget* child, QWidget* parent)
    : QWidget(parent), _id(id), _child(child), _color(QColor::fromRgba(AppColors::kBlack)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (_child) layout->addWidget(_child);
  findContainerAndAddOneself();
}

ArrowElement::~ArrowElement() {
  // The pointer is null if the container went first, as its destructor clears it in the elements
  // it still holds.
  if (_container) _container->removeArrow(this);
}

ArrowContainer* ArrowElement::nearestContainer() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* container = qobject_cast<ArrowContainer*>(w)) return container;
  }
  return nullptr;
}

void ArrowElement::findContainerAndAddOneself() {
  ArrowContainer* found = nearestContainer();
  // Also runs when no container was found, so the old one keeps no entry for an element that moved
  // out.
  if (_container && _container != found) _container->removeArrow(this);
  _container = found;
  if (found) found->addArrow(this);
}

void ArrowElement::followContainer() {
  if (nearestContainer() != _container) findContainerAndAddOneself();
}

bool ArrowElement::event(QEvent* event) {
  // Show also covers an ancestor that was moved into a container.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) followContainer();
  return QWidget::event(event);
}

// Registers again even in the same container, because addArrow emits the signal that repaints the
// arrows. It also takes the id back from an element that registered it later.
void ArrowElement::changed() { findContainerAndAddOneself(); }

void ArrowElement::setId(const QString& id) {
  _id = id;
  changed();
}

void ArrowElement::setTargetId(const QString& targetId) {
  _targetId = targetId;
  changed();
}

void ArrowElement::setSourceAnchor(const QPointF& anchor) {
  _sourceAnchor = anchor;
  changed();
}

void ArrowElement::setTargetAnchor(const QPointF& anchor) {
  _targetAnchor = anchor;
  changed();
}

void ArrowElement::setColor(const QColor& color) {
  _color = color;
  changed();
}

void ArrowElement::setStrokeWidth(double width) {
  _strokeWidth = width;
  changed();
}

void ArrowElement::setTipLength(double length) {
  _tipLength = length;
  changed();
}

void ArrowElement::setTipAngle(double angle) {
  _tipAngle = angle;
  changed();
}

void ArrowElement::setPadStart(double pad) {
  _padStart = pad;
  changed();
}

void ArrowElement::setPadEnd(double pad) {
  _padEnd = pad;
  changed();
}
