#pragma once

#include <QPointer>
#include <QWidget>

#include "features/home/widgets/schedule_calendar_popup.h"

// The pill between the schedule's arrows: a calendar glyph, "Today" or the
// day's date, and a down arrow. A tap opens the month calendar beside it.
class DateSelector final : public QWidget {
  Q_OBJECT
 public:
  explicit DateSelector(QWidget* parent = nullptr);

  QString label() const { return _label; }
  ScheduleCalendarPopup* popup() const { return _popup; }
  void showCalendar();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _refresh();

  QString _label;
  QPointer<ScheduleCalendarPopup> _popup;
};
