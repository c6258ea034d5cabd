#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QWidget>
#include <optional>

#include "data/models/patient_calendar_new_model.h"

// What one day of the session calendar shows. Decided apart from drawing so
// the rules can be read and tested on their own.
struct MonthCellSpec {
  enum class Kind { otherMonth, empty, greyed, session };
  Kind kind = Kind::empty;
  bool isToday = false;
  int sessionCount = 0;
  QColor firstColor;
  std::optional<QColor> secondColor;
};

// The colour of a session's status on a day; a scheduled session before
// today is greyed like a missed one.
QColor sessionStatusColor(const QString& status, const QDate& day, const QDate& today);

// The first rule that holds: another month, no sessions at all, a past empty
// day, a day with sessions, else a plain (possibly today's) day.
MonthCellSpec monthCellSpecFor(const QDate& day, const QList<PatientCalendarNewSession>& sessions, int shownMonth,
                               const QDate& today);

// One day cell of the session calendar, drawn as a pill.
class MonthCellWidget final : public QWidget {
  Q_OBJECT
 public:
  MonthCellWidget(const QDate& date, MonthCellSpec spec, QWidget* parent = nullptr);

  QDate date() const { return _date; }
  const MonthCellSpec& spec() const { return _spec; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QDate _date;
  MonthCellSpec _spec;
};
