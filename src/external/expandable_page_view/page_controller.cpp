/*
 * Holds the position of a page view and emits scrolled when it changes, by a jump or step by step
 * through one reused animation. Both ways pass through limited(), which keeps a new position
 * between the first and last page.
 */
#include "external/expandable_page_view/page_controller.h"

#include <QVariantAnimation>
#include <algorithm>

PageController::PageController(int initialPage, QObject* parent)
    : QObject(parent), _initialPage(initialPage), _page(initialPage) {}

double PageController::limited(double page) const {
  // Before a view attaches the page count is 0, so only the lower bound holds.
  if (_pageCount <= 0) return std::max(0.0, page);
  return std::clamp(page, 0.0, double(_pageCount - 1));
}

void PageController::jumpTo(double page) {
  if (_animation) _animation->stop();
  const double next = limited(page);
  if (next == _page) return;
  _page = next;
  emit scrolled();
}

void PageController::jumpToPage(int page) { jumpTo(page); }

void PageController::animateToPage(int page, int durationMs, const QEasingCurve& curve) {
  if (durationMs <= 0) {
    jumpToPage(page);
    return;
  }
  if (!_animation) {
    _animation = new QVariantAnimation(this);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      const double next = limited(value.toDouble());
      if (next == _page) return;
      _page = next;
      emit scrolled();
    });
  }
  _animation->stop();
  _animation->setDuration(durationMs);
  _animation->setEasingCurve(curve);
  _animation->setStartValue(_page);
  _animation->setEndValue(limited(page));
  _animation->start();
}

void PageController::attach(int pageCount) {
  ++_clients;
  _pageCount = pageCount;
  // Pulls the position into the new range, 5 becoming 2 for three pages, and stops a running
  // animation.
  jumpTo(_page);
}

void PageController::detach() { _clients = std::max(0, _clients - 1); }
