/*
 * Holds the shared panel values and asks the open forms whether they may be left. The two confirm
 * functions are coroutines that await the guards one after another: details tab, treatment report,
 * protocol plan. An unset guard counts as consent, and the first refusal ends the chain, so later
 * forms are not asked.
 */
#include "state/patients/patient_panel_values.h"

PatientPanelValues::PatientPanelValues(QObject* parent) : QObject(parent) {}

PatientPanelValues& PatientPanelValues::to() { return Registry::instance().ensure<PatientPanelValues>(); }

PatientPanelValues& patientPanelValues() { return PatientPanelValues::to(); }

void PatientPanelValues::setSelectedScheduleView(int tab) {
  // Setting the same value again emits nothing, so a listener that writes the value back does not
  // start a loop. The other setters here work alike.
  if (_selectedScheduleView == tab) return;
  _selectedScheduleView = tab;
  emit selectedScheduleViewChanged();
}

void PatientPanelValues::setShowPastProtocolsTableFromSchedule(bool show) {
  if (_showPastProtocolsTableFromSchedule == show) return;
  _showPastProtocolsTableFromSchedule = show;
  emit showPastProtocolsTableFromScheduleChanged();
}

void PatientPanelValues::setShowResetPopUpCalendar(bool show) {
  if (_showResetPopUpCalendar == show) return;
  _showResetPopUpCalendar = show;
  emit showResetPopUpCalendarChanged();
}

void PatientPanelValues::setEditProtocolCalendar(bool edit) {
  if (_editProtocolCalendar == edit) return;
  _editProtocolCalendar = edit;
  emit editProtocolCalendarChanged();
}

void PatientPanelValues::setAutoOpenEditOnDetailsTab(bool open) {
  if (_autoOpenEditOnDetailsTab == open) return;
  _autoOpenEditOnDetailsTab = open;
  emit autoOpenEditOnDetailsTabChanged();
}

QCoro::Task<bool> confirmLeaveIfEditingPatientDetails() {
  // A copy: the guard clears itself when the form closes, possibly while it runs.
  const PatientPanelValues::LeaveGuard guard = patientPanelValues().patientDetailsLeaveGuard();
  if (guard && !co_await guard()) co_return false;
  co_return co_await confirmLeaveTypedForms();
}

QCoro::Task<bool> confirmLeaveTypedForms() {
  // Copies: a guard clears itself when its form closes, possibly while it runs.
  const PatientPanelValues::LeaveGuard report = patientPanelValues().treatmentReportLeaveGuard();
  if (report && !co_await report()) co_return false;
  // Read only after the report's guard has answered, so a plan guard set or cleared during that
  // wait is seen as it is now.
  const PatientPanelValues::LeaveGuard plan = patientPanelValues().protocolPlanLeaveGuard();
  if (plan && !co_await plan()) co_return false;
  co_return true;
}
