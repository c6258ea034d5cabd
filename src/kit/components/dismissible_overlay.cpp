/*
 * Covers a window with a barrier and keeps one card placed on it. An event filter on the window
 * calls _fit() when the window's size or kept room changes. A press outside the card leads to
 * close(), which hides the overlay at once and deletes it later. The card becomes a child of the
 * overlay, which is how closeHostOf() finds the overlay again.
 */
#include "kit/components/dismissible_overlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/widgets/focus_fence.h"
#include "kit/widgets/window_room.h"

DismissibleOverlay::DismissibleOverlay(QWidget* window, QWidget* card, QRgb barrier, Placement place)
    : QWidget(window), _card(card), _barrier(barrier), _place(std::move(place)) {
  setAttribute(Qt::WA_NoMousePropagation);
  card->setParent(this);
  window->installEventFilter(this);
  _fit();
  show();
  raise();
  card->show();
  FocusFence::of(this);
}

void DismissibleOverlay::closeHostOf(QWidget* card) {
  if (auto* overlay = qobject_cast<DismissibleOverlay*>(card->parentWidget())) {
    overlay->close();
  } else {
    card->hide();
    card->deleteLater();
  }
}

void DismissibleOverlay::close() {
  // hide() or a slot on closed() may lead back here; the flag keeps closed() to one emission and
  // one deletion.
  if (_closing) return;
  _closing = true;
  hide();
  emit closed();
  deleteLater();
}

bool DismissibleOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || WindowRoom::changedBy(event))) _fit();
  return QWidget::eventFilter(watched, event);
}

void DismissibleOverlay::_fit() {
  QWidget* window = parentWidget();
  if (window == nullptr || !_card) return;
  setGeometry(window->rect());
  // The card stands above a line that keeps its room along the bottom.
  _card->setGeometry(_place(window->size() - QSize(0, WindowRoom::bottom(window))));
}

void DismissibleOverlay::paintEvent(QPaintEvent*) {
  if (qAlpha(_barrier) == 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(_barrier));
}

void DismissibleOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (!_closesOnOutsidePress || (_keepsOpen && _keepsOpen())) return;
  if (_card && !_card->geometry().contains(event->position().toPoint())) close();
}
