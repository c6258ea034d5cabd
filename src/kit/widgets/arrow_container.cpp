#include "kit/widgets/arrow_container.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/widgets/arrow_element.h"
#include "kit/widgets/arrow_painter.h"

namespace {

// Paints the arrows above the child and lets every pointer event through.
class ArrowOverlay final : public QWidget {
 public:
  explicit ArrowOverlay(ArrowContainer* container) : QWidget(container), _container(container) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    ArrowPainter::paint(painter, *_container);
  }

 private:
  ArrowContainer* _container;
};

}  // namespace

ArrowContainer::ArrowContainer(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (_child) layout->addWidget(_child);
  _overlay = new ArrowOverlay(this);
  _overlay->raise();
  connect(this, &ArrowContainer::arrowsChanged, _overlay, qOverload<>(&QWidget::update));

  // Elements built inside the child before it came here could not find us.
  if (_child) {
    for (ArrowElement* element : _child->findChildren<ArrowElement*>()) element->findContainerAndAddOneself();
  }
}

ArrowContainer::~ArrowContainer() {
  _disposing = true;
  // The child goes after this object is half gone; its elements must not
  // reach back into it.
  for (ArrowElement* element : findChildren<ArrowElement*>()) {
    if (element->_container == this) element->_container = nullptr;
  }
}

ArrowElement* ArrowContainer::arrow(const QString& id) const {
  for (const auto& [key, element] : _arrows) {
    if (key == id) return element;
  }
  return nullptr;
}

void ArrowContainer::addArrow(ArrowElement* element) {
  const QString id = element->id();
  auto it = std::find_if(_arrows.begin(), _arrows.end(), [&id](const Entry& e) { return e.first == id; });
  if (it != _arrows.end()) {
    it->second = element;
  } else {
    _arrows.append({id, element});
  }
  watchGeometry(element);
  notify();
}

void ArrowContainer::removeArrow(ArrowElement* element) {
  element->removeEventFilter(this);
  const bool removed = _arrows.removeIf([element](const Entry& e) { return e.second == element; }) > 0;
  if (removed && !_disposing) notify();
}

// An element moves when it or any widget between it and us moves, so all of
// them are watched.
void ArrowContainer::watchGeometry(ArrowElement* element) {
  for (QWidget* w = element; w && w != this; w = w->parentWidget()) w->installEventFilter(this);
}

bool ArrowContainer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      _overlay->update();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ArrowContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _overlay->setGeometry(rect());
  _overlay->raise();
}

void ArrowContainer::notify() { emit arrowsChanged(); }
