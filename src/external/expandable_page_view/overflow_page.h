#pragma once

#include <QWidget>

#include "external/expandable_page_view/size_reporting_widget.h"

// One page slot of a horizontal page view: the page takes the slot's width
// and the height it wants, however tall, and reports its size. Whatever
// passes the slot's bottom edge is cut off.
class OverflowPage final : public QWidget {
  Q_OBJECT
 public:
  OverflowPage(QWidget* child, SizeReportingWidget::SizeCallback onSizeChange,
               Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter, QWidget* parent = nullptr);

  QWidget* child() const { return _reporter->child(); }
  void setAlignment(Qt::Alignment alignment);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  SizeReportingWidget* _reporter;
  Qt::Alignment _alignment;
};
