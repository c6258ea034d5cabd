/*
 * Lays pages side by side in slots as wide as the view and keeps the view as tall as the current
 * page. A page in sight reports its height into _sizes, and the controller's scrolled signal moves
 * the slots and picks the current page; both paths end in retargetHeight(), which jumps or
 * animates to the new height. A change of the shown height resizes the view, and the resize places
 * the slots again.
 */
#include "external/expandable_page_view/expandable_page_view.h"

#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "external/expandable_page_view/overflow_page.h"
#include "external/expandable_page_view/page_controller.h"

QEasingCurve ExpandablePageView::easeInOutCubic() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
  return curve;
}

ExpandablePageView::ExpandablePageView(const QList<QWidget*>& children, PageController* controller, QWidget* parent)
    : QWidget(parent), _sizes(_prepareSizes(children.size())), _heightAnimation(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  for (int i = 0; i < children.size(); ++i) {
    auto* page = new OverflowPage(
        children[i], [this, i](const QSizeF& size) { onPageSize(i, size.height()); }, Qt::AlignTop | Qt::AlignHCenter,
        this);
    page->hide();
    _pages.append(page);
  }
  connect(_heightAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setShownHeight(value.toDouble()); });

  // Comes after the loop: attaching passes the number of pages, and placing the slots walks
  // _pages.
  setController(controller);
  // With no pages this gives 0 rather than -1, so the clamp below keeps a valid range.
  const int last = std::max(0, int(_pages.size()) - 1);
  _currentPage = _pageController ? std::clamp(int(std::lround(_pageController->page())), 0, last) : 0;
  _previousPage = std::max(0, _currentPage - 1);
  setShownHeight(0);
}

ExpandablePageView::~ExpandablePageView() {
  if (_pageController) _pageController->detach();
}

QList<double> ExpandablePageView::_prepareSizes(qsizetype count) { return QList<double>(count, 0.0); }

double ExpandablePageView::_currentSize() const { return _sizes.value(_currentPage, 0.0); }

double ExpandablePageView::_previousSize() const { return _sizes.value(_previousPage, 0.0); }

int ExpandablePageView::_getDuration() const { return _shouldAnimate ? _animationDuration : 0; }

void ExpandablePageView::setController(PageController* controller) {
  if (controller == _pageController) return;
  if (_pageController) {
    disconnect(_pageController, nullptr, this, nullptr);
    _pageController->detach();
  }
  _pageController = controller;
  if (_pageController) {
    // Attached before the connection is made: the jump inside attach() may emit scrolled, and
    // placePages() below covers that move.
    _pageController->attach(int(_pages.size()));
    connect(_pageController, &PageController::scrolled, this, [this] {
      placePages();
      _updatePage();
    });
  }
  placePages();
}

void ExpandablePageView::setAlignment(Qt::Alignment alignment) {
  for (OverflowPage* page : std::as_const(_pages)) page->setAlignment(alignment);
}

// The height follows whole pages only: it changes when the position passes
// half-way between two pages, never with the fraction of a movement.
void ExpandablePageView::_updatePage() {
  if (!_pageController || _pages.isEmpty()) return;
  // A half rounds up: going from 0 to 1 the page changes at 0.5, going back just below it.
  const int rounded = std::clamp(int(std::lround(_pageController->page())), 0, int(_pages.size()) - 1);
  if (rounded == _currentPage) return;
  // Set before retargetHeight(), which reads it through _getDuration(); otherwise the first page
  // change would jump.
  _shouldAnimate = true;
  _previousPage = _currentPage;
  _currentPage = rounded;
  retargetHeight();
}

void ExpandablePageView::onPageSize(int index, double height) {
  // A page that is not current only stores its height; the target stays the same and
  // retargetHeight() returns.
  _sizes[index] = height;
  retargetHeight();
}

void ExpandablePageView::retargetHeight() {
  const double target = _currentSize();
  if (target == _targetHeight) return;
  _targetHeight = target;
  _heightAnimation->stop();
  const int duration = _getDuration();
  if (duration <= 0) {
    setShownHeight(target);
    return;
  }
  // Starts from the height on show, so a new target half-way through carries on from there without
  // a step.
  _heightAnimation->setStartValue(_shownHeight);
  _heightAnimation->setEndValue(target);
  _heightAnimation->setDuration(duration);
  _heightAnimation->setEasingCurve(_animationCurve);
  _heightAnimation->start();
}

void ExpandablePageView::setShownHeight(double height) {
  _shownHeight = height;
  setFixedHeight(int(std::lround(height)));
}

QSize ExpandablePageView::sizeHint() const {
  const OverflowPage* page = _pages.value(_currentPage);
  return {page && page->child() ? page->child()->sizeHint().width() : 0, height()};
}

void ExpandablePageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePages();
}

void ExpandablePageView::placePages() {
  const double position = _pageController ? _pageController->page() : 0.0;
  const int w = width();
  for (int i = 0; i < _pages.size(); ++i) {
    OverflowPage* page = _pages[i];
    // At position 0.25 and width 400, page 0 lies at -100, page 1 at 300, and page 2, 1.75 away,
    // is hidden.
    const double offset = i - position;
    page->setGeometry(int(std::lround(offset * w)), 0, w, height());
    page->setVisible(std::abs(offset) < 1);
  }
}
