/*
 * Keeps the chosen day and asks the doctor controller for its schedule. Start-up, a new sign-in
 * token, a return to the home page and the day arrows all end in fetchScheduleForDate, which
 * stores and signals the day before it awaits the request. The token and page triggers go back to
 * the present day, while the arrows and the calendar move on from the day stored last.
 */
#include "state/home/patient_schedule_controller.h"

#include <QLocale>

#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/patients/schedule_clock.h"

PatientScheduleController::PatientScheduleController(QObject* parent)
    : QObject(parent), _selectedDate(ScheduleClock::now()) {}

PatientScheduleController& PatientScheduleController::to() {
  return Registry::instance().ensure<PatientScheduleController>();
}

void PatientScheduleController::onInit() {
  HomeActions::runDetached(fetchScheduleForDate(_selectedDate));
  // The sign-out asked for no schedule: the next doctor signing in on this console gets their own.
  if (auto* doctor = Registry::instance().find<DoctorController>()) {
    connect(doctor, &DoctorController::tokenChanged, this, [this] {
      const auto* signedIn = Registry::instance().find<DoctorController>();
      if (signedIn != nullptr && !signedIn->token().isEmpty()) {
        HomeActions::runDetached(fetchScheduleForDate(ScheduleClock::now()));
      }
    });
  }
  if (auto* dashboard = Registry::instance().find<DashboardController>()) {
    connect(dashboard, &DashboardController::pageIndexChanged, this, &PatientScheduleController::_onDashboardPage);
  }
}

void PatientScheduleController::_onDashboardPage(int index) {
  if (index != DashboardController::home) return;
  // A sign-out comes home with the token gone: the refusal would stay on the next doctor's home.
  const auto* doctor = Registry::instance().find<DoctorController>();
  if (doctor == nullptr || doctor->token().isEmpty()) return;
  HomeActions::runDetached(fetchScheduleForDate(ScheduleClock::now()));
}

// Compares calendar days, not moments, so today is not past at any hour.
bool PatientScheduleController::isPast() const { return selectedDay() < ScheduleClock::today(); }

QString PatientScheduleController::dayLabel() const {
  if (selectedDay() == ScheduleClock::today()) return QStringLiteral("Today");
  return QLocale().toString(selectedDay(), QStringLiteral("ddd, MMM d"));
}

QCoro::Task<bool> PatientScheduleController::fetchScheduleForDate(QDateTime date) {
  // In local time, so the day on the label is the day the request names.
  _selectedDate = date.toLocalTime();
  // Sent before the doctor controller is looked up, so the label moves even when the result is
  // false, and the day is not put back then.
  emit selectedDateChanged();
  auto* doctor = Registry::instance().find<DoctorController>();
  if (doctor == nullptr) co_return false;
  co_return co_await doctor->fetchDoctorSchedule(date);
}

QCoro::Task<bool> PatientScheduleController::navigateToNextDay() {
  return fetchScheduleForDate(_selectedDate.addDays(1));
}

QCoro::Task<bool> PatientScheduleController::navigateToPrevDay() {
  return fetchScheduleForDate(_selectedDate.addDays(-1));
}

QCoro::Task<bool> PatientScheduleController::navigateToDay(QDate day) {
  // Shifts the stored value by whole days, which keeps its time of day: with the 10th shown,
  // picking the 7th adds -3 days.
  return fetchScheduleForDate(_selectedDate.addDays(selectedDay().daysTo(day)));
}
