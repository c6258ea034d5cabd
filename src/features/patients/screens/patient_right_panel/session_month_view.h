#pragma once

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QToolButton;

// A month of six Sunday-first weeks, the neighbouring months' days shown,
// each day drawn by the owner's cell builder. A tap reports the day hit and
// leaves no mark; a day outside the minimum and maximum dates reports none
// unless the owner asks otherwise.
// The arrows move within the navigable months.
class SessionMonthView final : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QDate minDate;
    QDate maxDate;
    QDate displayDate;
    std::function<QWidget*(const QDate&, QWidget*)> cellBuilder;
    // header: the tap hit the header band; day: the tapped cell's date.
    std::function<void(bool header, std::optional<QDate> day)> onTap;
    std::function<void(const QList<QDate>&)> onViewChanged;
    // Shown at the right of the header band.
    QWidget* headerAccessory = nullptr;
    double headerHeight = 40;
    // Off: the view stays on the month it opened on.
    bool showArrows = true;
    // Off: a day outside the minimum and maximum dates still reports its date.
    bool refusesOutsideRange = true;
    // The months the arrows reach; the minimum and maximum dates when unset.
    QDate firstMonth;
    QDate lastMonth;
  };
  static constexpr int kWeeks = 6;
  static constexpr double kHeaderHeight = 40;

  explicit SessionMonthView(Params params, QWidget* parent = nullptr);

  // Shows the month holding `day`, kept within the navigable range.
  void showMonthOf(const QDate& day);
  QDate shownMonth() const { return _month; }
  QList<QDate> visibleDates() const;
  QWidget* cellFor(const QDate& day) const;
  QToolButton* previousButton() const { return _previous; }
  QToolButton* nextButton() const { return _next; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _build();
  QDate _firstMonth() const;
  QDate _lastMonth() const;

  Params _params;
  QDate _month;  // the first of the shown month
  QLabel* _title = nullptr;
  QToolButton* _previous = nullptr;
  QToolButton* _next = nullptr;
  QWidget* _header = nullptr;
  QWidget* _grid = nullptr;
  QGridLayout* _cells = nullptr;
  QList<QPair<QDate, QWidget*>> _shown;
};
