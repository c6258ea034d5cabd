#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "data/models/patient_calendar_new_model.h"
#include "features/patients/screens/patient_right_panel/session_details_dialog.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "features/patients/screens/patient_right_panel/session_protocol_table.h"

class PatientPanelValues;
class QStackedLayout;
class QVBoxLayout;
class CalendarCapsuleTab;

// The panel's flags the page is handed: the calendar edit mode (unread here)
// and the reset confirmation, which the panel raises and the card lowers.
struct CalendarViewPageCallbacks {
  PatientPanelValues* values = nullptr;
};

// The schedule of the open patient's current protocol: a month calendar of
// its sessions or a table of those that ran, the colour legend, the details
// dialog of a tapped day and the reset confirmation card.
class CalendarViewPage final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kBlockHeight = 470;
  static constexpr double kMinBlockHeight = 192;
  static constexpr double kContentHeight = 375;

  // key: "calendar-" and the patient record id, so another patient gets a fresh page.
  CalendarViewPage(const QString& key, CalendarViewPageCallbacks callbacks, QWidget* parent = nullptr);

  int shownMonth() const { return _shownMonth; }
  int selectedTab() const { return _selectedTab; }
  void setSelectedTab(int tab);
  QDateTime minDate() const { return _minDate; }
  QDateTime maxDate() const { return _maxDate; }
  const QList<PatientCalendarNewSession>& calendarSessions() const { return _calendarSessions; }
  bool isLoading() const { return _isLoading; }
  bool isDialogOpen() const { return _isDialogOpen; }
  SessionMonthView* monthView() const { return _monthView; }
  QWidget* tableContent() const { return _tableContent; }
  QWidget* resetCard() const { return _resetCard; }
  SessionDetailsDialog* openDialog() const { return _dialog; }
  // The text whose change makes the month view start over.
  QString monthViewKey() const;

  QCoro::Task<> getSessions();
  void _syncV3SessionsFromController();
  QDate _computeInitialDisplayDate() const;
  void _onCalendarTap(bool header, std::optional<QDate> day);
  QCoro::Task<> _onCurrentProtocolSessionTap(int index);
  static QList<PatientCalendarNewSession> _getTableCurrentSessions(const QList<PatientCalendarNewSession>& sessions);
  static QList<SessionTableRow> _buildCurrentProtocolTableRowsFromV3(const QList<PatientCalendarNewSession>& sessions);
  static bool _isShownInCurrentTable(const PatientCalendarNewSession& session);
  static bool _isViewableCurrentSession(const PatientCalendarNewSession& session);

 signals:
  // A load of the protocol's sessions has ended, in any way.
  void sessionsLoaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _rebuild();
  void _sizeForTab();
  void _rebuildMonthView(bool force);
  void _rebuildTable();
  void _updateResetCard();
  QWidget* _buildResetProtocolOverlay();
  QCoro::Task<> _resetProtocol();

  CalendarViewPageCallbacks _callbacks;
  int _shownMonth;
  int _selectedTab = 0;
  QDateTime _minDate;
  QDateTime _maxDate;
  QList<PatientCalendarNewSession> _calendarSessions;
  bool _isLoading = false;
  bool _isDialogOpen = false;
  QString _builtKey;

  QWidget* _spinner = nullptr;
  QWidget* _block = nullptr;
  QWidget* _areaHost = nullptr;
  QStackedLayout* _area = nullptr;
  QWidget* _calendarArea = nullptr;
  QVBoxLayout* _calendarColumn = nullptr;
  QPointer<SessionMonthView> _monthView;
  QWidget* _tableArea = nullptr;
  QPointer<QWidget> _tableContent;
  CalendarCapsuleTab* _calendarTab = nullptr;
  CalendarCapsuleTab* _tabularTab = nullptr;
  QWidget* _resetCard = nullptr;
  QWidget* _legend = nullptr;
  QPointer<SessionDetailsDialog> _dialog;
};
