/*
 * Lays a dimmed layer over a window and keeps one card centred on it. Construction adopts the card
 * and watches the window; resizes, room changes and a new maximum size all run _fit again. Closing
 * hides at once and deletes later, taking the card along as a child.
 */
#include "kit/widgets/modal_barrier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/constants/theme.h"
#include "core/utils/responsive.h"
#include "kit/widgets/focus_fence.h"
#include "kit/widgets/window_room.h"

ModalBarrier::ModalBarrier(QWidget* window, QWidget* card, const QSizeF& maxDesignSize)
    : QWidget(window), _card(card), _maxDesignSize(maxDesignSize) {
  setAttribute(Qt::WA_NoMousePropagation);
  card->setParent(this);
  window->installEventFilter(this);
  _fit();
  show();
  raise();
  FocusFence::of(this);
}

void ModalBarrier::setMaxDesignSize(const QSizeF& maxDesignSize) {
  _maxDesignSize = maxDesignSize;
  _fit();
}

void ModalBarrier::dismiss() {
  hide();
  deleteLater();
}

void ModalBarrier::dismissCard(QWidget* card) {
  if (auto* barrier = qobject_cast<ModalBarrier*>(card->parentWidget())) {
    barrier->dismiss();
  } else {
    card->hide();
    card->deleteLater();
  }
}

bool ModalBarrier::eventFilter(QObject* watched, QEvent* event) {
  // A child is not told of its parent's resize, so the barrier learns of it through this filter.
  if (watched == parentWidget() && (event->type() == QEvent::Resize || WindowRoom::changedBy(event))) _fit();
  return QWidget::eventFilter(watched, event);
}

void ModalBarrier::_fit() {
  QWidget* window = parentWidget();
  // The card may have been deleted by its owner while the barrier still stands.
  if (window == nullptr || !_card) return;
  setGeometry(window->rect());
  const double scale = Responsive::fromSize(window->size()).scale;
  const double margin = 24 * scale;
  // The card stands above a line that keeps its room along the bottom.
  const int areaHeight = window->height() - WindowRoom::bottom(window);
  // At scale 1 and with no room kept at the bottom, a 600 x 400 maximum in a 500 x 800 window
  // gives a card of 452 x 400.
  const double width = qMin(_maxDesignSize.width() * scale, window->width() - 2 * margin);
  const double height = qMin(_maxDesignSize.height() * scale, areaHeight - 2 * margin);
  const QSize size(qMax(1, qRound(width)), qMax(1, qRound(height)));
  _card->setGeometry(QRect(QPoint((window->width() - size.width()) / 2, (areaHeight - size.height()) / 2), size));
}

void ModalBarrier::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kModalBarrier));
}

void ModalBarrier::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (_onOutsideTap) _onOutsideTap();
}
