#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QWidget>
#include <optional>

// What a day of the add and reschedule calendars shows, decided by the
// dialog that owns the calendar; the cell only draws it.
struct ScheduleDayLook {
  QColor fill = Qt::transparent;
  std::optional<QColor> outline;
  double outlineWidth = 1;
  QColor text;
  // At most two: the first at the left edge, the second at the right.
  QList<QColor> markers;
  // Markers drawn as a bare logo (tinted) beside a divider, without a fill.
  bool bareMarks = false;
  QColor markTint = Qt::white;
};

class ScheduleDayCell final : public QWidget {
  Q_OBJECT
 public:
  ScheduleDayCell(const QDate& date, ScheduleDayLook look, QWidget* parent = nullptr);

  QDate date() const { return _date; }
  const ScheduleDayLook& look() const { return _look; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QDate _date;
  ScheduleDayLook _look;
};
