#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/utils/registry.h"

// The values through which other parts steer the patient right panel: the
// selected tab, the schedule tab's views, the details tab's edit opening, and
// the details tab's leave confirmation while its edit form is open. One set
// for the whole run; nothing resets them on sign-out.
class PatientPanelValues final : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(int selectedScheduleView READ selectedScheduleView WRITE setSelectedScheduleView NOTIFY selectedScheduleViewChanged)
  Q_PROPERTY(bool showPastProtocolsTableFromSchedule READ showPastProtocolsTableFromSchedule WRITE
                 setShowPastProtocolsTableFromSchedule NOTIFY showPastProtocolsTableFromScheduleChanged)
  Q_PROPERTY(bool showResetPopUpCalendar READ showResetPopUpCalendar WRITE setShowResetPopUpCalendar NOTIFY
                 showResetPopUpCalendarChanged)
  Q_PROPERTY(bool editProtocolCalendar READ editProtocolCalendar WRITE setEditProtocolCalendar NOTIFY
                 editProtocolCalendarChanged)
  Q_PROPERTY(bool autoOpenEditOnDetailsTab READ autoOpenEditOnDetailsTab WRITE setAutoOpenEditOnDetailsTab NOTIFY
                 autoOpenEditOnDetailsTabChanged)
 public:
  // Tabs of the right panel.
  enum Tab { sessionsTab = 0, reportsTab = 1, detailsTab = 2 };
  // Answers whether the edit form may be left (false: the doctor keeps editing).
  using LeaveGuard = std::function<QCoro::Task<bool>()>;

  explicit PatientPanelValues(QObject* parent = nullptr);
  // The one set, made on first use.
  static PatientPanelValues& to();

  int selectedScheduleView() const { return _selectedScheduleView; }
  void setSelectedScheduleView(int tab);
  bool showPastProtocolsTableFromSchedule() const { return _showPastProtocolsTableFromSchedule; }
  void setShowPastProtocolsTableFromSchedule(bool show);
  bool showResetPopUpCalendar() const { return _showResetPopUpCalendar; }
  void setShowResetPopUpCalendar(bool show);
  bool editProtocolCalendar() const { return _editProtocolCalendar; }
  void setEditProtocolCalendar(bool edit);
  bool autoOpenEditOnDetailsTab() const { return _autoOpenEditOnDetailsTab; }
  void setAutoOpenEditOnDetailsTab(bool open);

  // Set by the details tab while its edit form is open; empty otherwise.
  const LeaveGuard& patientDetailsLeaveGuard() const { return _patientDetailsLeaveGuard; }
  void setPatientDetailsLeaveGuard(LeaveGuard guard) { _patientDetailsLeaveGuard = std::move(guard); }
  // Set by the treatment-report page while its form holds something typed.
  const LeaveGuard& treatmentReportLeaveGuard() const { return _treatmentReportLeaveGuard; }
  void setTreatmentReportLeaveGuard(LeaveGuard guard) { _treatmentReportLeaveGuard = std::move(guard); }
  // Set by the entire-protocol page while it holds typed totals or a laid-out plan.
  const LeaveGuard& protocolPlanLeaveGuard() const { return _protocolPlanLeaveGuard; }
  void setProtocolPlanLeaveGuard(LeaveGuard guard) { _protocolPlanLeaveGuard = std::move(guard); }

  // The record id the schedule part saw last; none for no patient.
  const std::optional<QString>& lastScheduleDetailsPatientId() const { return _lastScheduleDetailsPatientId; }
  void setLastScheduleDetailsPatientId(std::optional<QString> id) { _lastScheduleDetailsPatientId = std::move(id); }

  // The Calendar/Tabular tab of the schedule page a session review was
  // opened from, for the page that the review's back action builds anew.
  struct ScheduleTabToRestore {
    QString pageKey;
    int tab = 0;
  };
  void rememberScheduleTab(const QString& pageKey, int tab) { _scheduleTabToRestore = {pageKey, tab}; }
  // The remembered tab when it was kept for that page; forgotten either way.
  std::optional<int> takeScheduleTab(const QString& pageKey) {
    const auto kept = std::exchange(_scheduleTabToRestore, std::nullopt);
    if (!kept || kept->pageKey != pageKey) return std::nullopt;
    return kept->tab;
  }

 signals:
  void selectedScheduleViewChanged();
  void showPastProtocolsTableFromScheduleChanged();
  void showResetPopUpCalendarChanged();
  void editProtocolCalendarChanged();
  void autoOpenEditOnDetailsTabChanged();

 private:
  int _selectedScheduleView = sessionsTab;
  bool _showPastProtocolsTableFromSchedule = false;
  bool _showResetPopUpCalendar = false;
  bool _editProtocolCalendar = false;
  bool _autoOpenEditOnDetailsTab = false;
  LeaveGuard _patientDetailsLeaveGuard;
  LeaveGuard _treatmentReportLeaveGuard;
  LeaveGuard _protocolPlanLeaveGuard;
  std::optional<QString> _lastScheduleDetailsPatientId;
  std::optional<ScheduleTabToRestore> _scheduleTabToRestore;
};

// The registered set of panel values.
PatientPanelValues& patientPanelValues();

// True at once while no edit form of the details tab is open; otherwise the
// tab's own answer (its discard-changes dialog when there are unsaved edits).
// Every navigation that can leave the form asks this first. The typed forms
// below are asked the same way.
QCoro::Task<bool> confirmLeaveIfEditingPatientDetails();
// Only the forms outside the details tab (a touched treatment-report form, a
// protocol plan being built): for the ways out (the Patients item, the logo)
// that never ask the details tab but would still empty them.
QCoro::Task<bool> confirmLeaveTypedForms();
