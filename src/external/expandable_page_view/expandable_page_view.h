#pragma once

#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QWidget>

class OverflowPage;
class PageController;
class QVariantAnimation;

// A horizontal page view that takes the height of the page it shows. Each
// page is measured as it is laid out; the view's height moves to the current
// page's height, at once until the first page change and animated from then
// on. Only the controller moves between pages; the user cannot swipe.
class ExpandablePageView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultAnimationDurationMs = 100;
  // Cubic in-and-out: Bézier (0.645, 0.045), (0.355, 1).
  static QEasingCurve easeInOutCubic();

  ExpandablePageView(const QList<QWidget*>& children, PageController* controller, QWidget* parent = nullptr);
  ~ExpandablePageView() override;

  PageController* controller() const { return _pageController; }
  // Moves to another controller; sizes and page indices stay.
  void setController(PageController* controller);
  int animationDuration() const { return _animationDuration; }
  void setAnimationDuration(int ms) { _animationDuration = ms; }
  QEasingCurve animationCurve() const { return _animationCurve; }
  void setAnimationCurve(const QEasingCurve& curve) { _animationCurve = curve; }
  // Where a page sits in its slot.
  void setAlignment(Qt::Alignment alignment);

  int currentPage() const { return _currentPage; }
  int previousPage() const { return _previousPage; }
  bool shouldAnimate() const { return _shouldAnimate; }
  // The measured height of each page; 0 until it has been shown.
  const QList<double>& sizes() const { return _sizes; }
  // The height the view is on its way to.
  double targetHeight() const { return _targetHeight; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QList<double> _prepareSizes(qsizetype count);
  double _currentSize() const;
  double _previousSize() const;
  int _getDuration() const;
  void _updatePage();
  void onPageSize(int index, double height);
  void retargetHeight();
  void setShownHeight(double height);
  // Lays the page slots out at the controller's position; only the pages in
  // sight are shown, and so measured.
  void placePages();

  QPointer<PageController> _pageController;
  QList<OverflowPage*> _pages;
  QList<double> _sizes;
  int _currentPage = 0;
  int _previousPage = 0;
  bool _shouldAnimate = false;
  int _animationDuration = kDefaultAnimationDurationMs;
  QEasingCurve _animationCurve = easeInOutCubic();
  QVariantAnimation* _heightAnimation;
  double _shownHeight = 0;
  double _targetHeight = 0;
};
