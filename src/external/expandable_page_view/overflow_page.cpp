/*
 * Places the reporting widget inside the slot at the page's natural height, capped in width by the
 * page's maximum, and does so again on each resize, alignment change or layout request.
 */
#include "external/expandable_page_view/overflow_page.h"

#include <QEvent>
#include <QStyle>
#include <algorithm>

OverflowPage::OverflowPage(QWidget* child, SizeReportingWidget::SizeCallback onSizeChange, Qt::Alignment alignment,
                           QWidget* parent)
    : QWidget(parent), _reporter(new SizeReportingWidget(child, std::move(onSizeChange), this)), _alignment(alignment) {
  place();
}

void OverflowPage::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  place();
}

bool OverflowPage::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void OverflowPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void OverflowPage::place() {
  const int maxWidth = child() ? child()->maximumWidth() : QWIDGETSIZE_MAX;
  const int width = std::min(this->width(), maxWidth);
  const QSize size(width, _reporter->naturalHeight(width));
  // With AlignTop, a page 500 high in a slot 300 high starts at 0 and loses its lower 200.
  _reporter->setGeometry(QStyle::alignedRect(layoutDirection(), _alignment, size, rect()));
}
