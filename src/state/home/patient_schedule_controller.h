#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>

#include "core/utils/registry.h"

// The day the home page's schedule shows and its loading. Whatever chooses a
// day goes through fetchScheduleForDate, so the label changes at once and the
// rows follow the answer.
class PatientScheduleController final : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QDateTime selectedDate READ selectedDate NOTIFY selectedDateChanged)
 public:
  explicit PatientScheduleController(QObject* parent = nullptr);
  // The registered instance, made and registered on first use.
  static PatientScheduleController& to();

  void onInit() override;

  // The value the schedule request is given; its own date is the day shown.
  QDateTime selectedDate() const { return _selectedDate; }
  QDate selectedDay() const { return _selectedDate.date(); }
  // The day shown lies before the present calendar day.
  bool isPast() const;
  // "Today", or the day as "Tue, Dec 15".
  QString dayLabel() const;

  // True when the answer was loaded and is still the newest.
  QCoro::Task<bool> fetchScheduleForDate(QDateTime date);
  // One calendar day on, whatever a daylight-saving change does to the hours.
  QCoro::Task<bool> navigateToNextDay();
  QCoro::Task<bool> navigateToPrevDay();
  // A day picked on a calendar: that local day, asked for as the arrows ask.
  QCoro::Task<bool> navigateToDay(QDate day);

 signals:
  void selectedDateChanged();

 private:
  void _onDashboardPage(int index);

  QDateTime _selectedDate;
};
