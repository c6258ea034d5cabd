#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;

// Moves a page view between its pages. The position is a page number that is
// fractional while a movement is under way; `scrolled` fires on every change.
// The controller belongs to its owner; views only attach to it.
class PageController final : public QObject {
  Q_OBJECT
 public:
  explicit PageController(int initialPage = 0, QObject* parent = nullptr);

  int initialPage() const { return _initialPage; }
  // The position, limited to the pages of the attached view.
  double page() const { return _page; }
  // Whether a page view is attached.
  bool hasClients() const { return _clients > 0; }

  void jumpTo(double page);
  void jumpToPage(int page);
  void animateToPage(int page, int durationMs, const QEasingCurve& curve);

  // Called by the page view that shows the pages; the position stays within
  // its pageCount pages.
  void attach(int pageCount);
  void detach();

 signals:
  void scrolled();

 private:
  double limited(double page) const;

  int _initialPage;
  double _page;
  int _clients = 0;
  int _pageCount = 0;
  QVariantAnimation* _animation = nullptr;
};
