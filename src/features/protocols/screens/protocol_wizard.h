#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class ExpandablePageView;

// The protocol wizard's five pages in one page view that the working
// protocol's page controller moves. A page is made when first shown; the
// instant-session and entire-protocol pages are made anew on every arrival,
// so their opening work runs again.
class ProtocolWizard final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPageCount = 5;
  static constexpr int kInstantSessionPage = 3;
  static constexpr int kEntireProtocolPage = 4;

  explicit ProtocolWizard(QWidget* parent = nullptr);

  ExpandablePageView* pageView() const { return _view; }
  // The page made for `index`, if any yet.
  QWidget* page(int index) const;
  int shownPage() const { return _shownPage; }
  // The wizard comes back into sight or to another patient: its page counts
  // as arrived at again, and the type page is made for the patient now selected.
  void arriveAgain();
  // Back to the type page, made afresh for the patient now selected.
  void restart();

 private:
  void _arrive(int index);
  void _build(int index);

  QList<QWidget*> _slots;
  ExpandablePageView* _view = nullptr;
  int _shownPage = -1;
};
