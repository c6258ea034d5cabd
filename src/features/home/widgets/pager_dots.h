#pragma once

#include <QColor>
#include <QWidget>

// One dot per page, the current one wider or stronger; not tappable. With
// more pages than `maxDots`, only that many show, in a window that follows the
// current page: a row of a thousand dots would widen the whole window.
class PagerDots final : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    double activeWidth = 8;  // design units
    double idleWidth = 8;
    double height = 8;
    double gap = 6;
    QColor active;
    QColor idle;
    int maxDots = 0;  // 0: every page has its dot
  };

  explicit PagerDots(Look look, QWidget* parent = nullptr);

  void setPages(int count, int current);
  int count() const { return _count; }
  int current() const { return _current; }
  // The pages whose dots are drawn: [first, first + shown).
  int firstShown() const;
  int shownCount() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look _look;
  int _count = 0;
  int _current = 0;
};
