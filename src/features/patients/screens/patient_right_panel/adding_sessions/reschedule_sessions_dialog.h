#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "data/dto/create_protocol_dto.h"
#include "data/models/patient_calendar_new_model.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "kit/widgets/app_button.h"

class DismissibleOverlay;
class QVBoxLayout;

// Moves scheduled sessions to other days on a month calendar, one session or
// the two of a day at a time, on copies; "Update Protocol" hands the whole
// plan to the opener's action in one go. Only its close button or a
// finished update closes it: a press outside and Escape do not.
class RescheduleSessionsDialog final : public QWidget {
  Q_OBJECT
 public:
  using OnUpdate = std::function<QCoro::Task<>(QList<CreateSessionPlanDTO>)>;
  struct Params {
    QList<PatientCalendarNewSession> sessions;
    OnUpdate onUpdate;
  };
  static constexpr int kDaysAround = 45;

  explicit RescheduleSessionsDialog(Params params, QWidget* parent = nullptr);
  // Centre right of the window, 60 % wide and 85 % high.
  static RescheduleSessionsDialog* showOver(QWidget* window, Params params);

  const QList<PatientCalendarNewSession>& workingSessions() const { return _workingSessions; }
  std::optional<QDate> selectedDate() const { return _selectedDate; }
  SessionMonthView* monthView() const { return _month; }
  AppButton* updateButton() const { return _update; }

  static bool isDateValidForRescheduling(const QDate& day);
  static bool canEditSession(const PatientCalendarNewSession& session);
  bool hasChanges();
  bool isMoved(const PatientCalendarNewSession& working) const;
  QList<CreateSessionPlanDTO> getUpdatedSessions() const;
  // workingIndex: position in workingSessions(); date: the day at local midnight.
  void handleDateSelection(int workingIndex, const QDateTime& date);
  void showSessionSelectionDialog(const QList<int>& onDay, const QDate& tapped);
  void showRescheduleDialog(int workingIndex);
  void showRescheduleBothDialog(const QList<int>& workingIndexes);
  void _onMainTap(const std::optional<QDate>& day);
  QCoro::Task<> _updateProtocol();
  void _close();

  // The cell colours, exposed for the tests of the drawing rules.
  QColor sessionColor(const PatientCalendarNewSession& working) const;
  static QColor sessionColorForReschedule(const PatientCalendarNewSession& session, bool blocked);

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<int> _indexesOn(const QDate& day) const;
  // The calendars reach the later of 45 days ahead and the last movable session.
  QDate _lastDate() const;
  void _boundCalendar(SessionMonthView::Params& params) const;
  void _redraw();
  QWidget* _buildHeader();
  QWidget* _mainCell(const QDate& day, QWidget* parent) const;
  QWidget* _rescheduleCell(const QDate& day, const QSet<int>& moving, QWidget* parent) const;
  void _openDateDialog(const QList<int>& moving, std::function<void(const QDate&)> onDay);
  void _closeDateDialog();

  Params _params;
  QList<PatientCalendarNewSession> _workingSessions;
  QList<PatientCalendarNewSession> _initialSessions;
  bool _changed = false;
  bool _updating = false;
  bool _closed = false;
  std::optional<QDate> _selectedDate;
  QDate _shownMonth;  // kept while the calendar is redrawn
  QPointer<QWidget> _header;
  QVBoxLayout* _panel = nullptr;
  QPointer<SessionMonthView> _month;
  QPointer<AppButton> _update;
  QPointer<DismissibleOverlay> _selection;
  QPointer<DismissibleOverlay> _dateDialog;
};
