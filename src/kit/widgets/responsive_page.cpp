/*
 * Keeps content matched to the size of its top-level window. ResponsiveBuilder builds once in its
 * constructor, then checks again when shown and when the window it filters is resized, replacing
 * the content if the size differs. ResponsivePage keeps its child and only recomputes the geometry
 * on its own resize.
 */
#include "kit/widgets/responsive_page.h"

#include <QEvent>
#include <QVBoxLayout>

Responsive responsiveOf(const QWidget* widget) { return Responsive::fromSize(widget->window()->size()); }

ResponsiveBuilder::ResponsiveBuilder(Builder builder, QWidget* parent) : QWidget(parent), _builder(std::move(builder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _rebuild();
}

void ResponsiveBuilder::_rebuild() {
  const QSize windowSize = window()->size();
  // A show or resize event that leaves the window size unchanged keeps the content and whatever
  // state it holds.
  if (_content != nullptr && windowSize == _builtFor) return;
  _builtFor = windowSize;
  QWidget* fresh = _builder(this, responsiveOf(this));
  if (_content != nullptr) {
    // The layout hands back the old item, which is ours to free.
    delete layout()->replaceWidget(_content, fresh);
    // Deferred, so a handler of the old content that is still running can finish first.
    _content->deleteLater();
  } else {
    layout()->addWidget(fresh);
  }
  _content = fresh;
}

void ResponsiveBuilder::showEvent(QShowEvent* event) {
  QWidget* top = window();
  // The top-level window can change when the widget is reparented, so the filter moves to the new
  // one on the next show.
  if (top != _watchedWindow) {
    if (_watchedWindow != nullptr) _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    _watchedWindow->installEventFilter(this);
  }
  _rebuild();
  QWidget::showEvent(event);
}

bool ResponsiveBuilder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow && event->type() == QEvent::Resize) _rebuild();
  return QWidget::eventFilter(watched, event);
}

ResponsivePage::ResponsivePage(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  _child->setParent(this);
}

void ResponsivePage::resizeEvent(QResizeEvent* event) {
  const Responsive r = responsiveOf(this);
  const QMarginsF padding = r.pagePadding();
  const QRectF inner = QRectF(rect()).marginsRemoved(padding);
  // The narrower of the padded space and the tier's limit wins; the child is then centred
  // horizontally and takes the full padded height.
  const double width = std::min(inner.width(), r.maxContentWidth());
  _child->setGeometry(QRectF(inner.center().x() - width / 2, inner.top(), width, inner.height()).toRect());
  QWidget::resizeEvent(event);
}
