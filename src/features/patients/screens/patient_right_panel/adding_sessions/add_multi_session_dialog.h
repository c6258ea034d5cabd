#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "data/dto/create_protocol_dto.h"
#include "data/models/patient_calendar_new_model.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"

class QLineEdit;
class QVBoxLayout;
class DismissibleOverlay;

// Adds several sessions in three steps: how many, their current, minutes and
// EEG, then their days on a month calendar (never more than 2 sessions a day
// counting the planned ones, never a past day). "Add" hands the new sessions
// alone, earliest first, to the action, waits for it and closes. The sessions
// it is given are never changed; closing it otherwise calls nothing.
class AddMultiSessionDialog final : public QWidget {
  Q_OBJECT
 public:
  // False when nothing could be sent: the dialog then stays open.
  using OnAddSessions = std::function<QCoro::Task<bool>(QList<CreateSessionPlanDTO>)>;
  struct Params {
    QList<PatientCalendarNewSession> existingSessions;
    OnAddSessions onAddSessions;
  };
  // Today and the next 44 calendar days.
  static constexpr int kWindowDays = 45;
  static constexpr int kMaxSessionsPerDay = 2;

  explicit AddMultiSessionDialog(Params params, QWidget* parent = nullptr);
  // At the window's right edge, 58 % wide and 90 % high; a press outside closes it.
  static AddMultiSessionDialog* showOver(QWidget* window, Params params);

  int currentStep() const { return _currentStep; }
  double current() const { return _current; }
  int tdcsDuration() const { return _tdcsDuration; }
  bool prePostEeg() const { return _prePostEeg; }
  bool isSubmitted() const { return _isSubmitted; }
  int scheduledSessionsCount() const { return _scheduledSessionsCount; }
  QString countText() const { return _countText; }
  const QList<PatientCalendarNewSession>& newSessions() const { return _new; }
  SessionMonthView* monthView() const { return _month; }

  int getMaxAvailableSessions() const;
  bool canEditStep(int step) const;
  void resetToStep(int step);
  bool areAllSessionsScheduled() const { return _count() == getNewSessionsCount(); }
  int getNewSessionsCount() const { return _new.size(); }
  bool isDateValidForNewSessions(const QDateTime& date) const;
  void showSimpleSessionPicker(const QDateTime& tapped);
  QList<CreateSessionPlanDTO> getMergedSessions() const;
  QString _dateOverrideForNewSession(const QDateTime& date) const;

  void _nextFromTotal();
  void _nextFromSettings();
  QCoro::Task<> _add();
  void _close();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _count() const;
  int _countOn(const QDate& day) const;
  void _updateScheduledSessionsCount();
  void _rebuildCounts();
  void _choose(const QDate& day, int sessions, int existingOnDay);
  void _rebuild();
  void _enterStep(int step);
  QWidget* _buildHeader(QWidget* parent);
  QWidget* _buildStepIndicators(QWidget* parent);
  QWidget* _buildTotalSessionsStep(QWidget* parent);
  QWidget* _buildTDCSettingsStep(QWidget* parent);
  QWidget* _buildSelectDatesStep(QWidget* parent);
  QWidget* _monthCell(const QDate& day, QWidget* parent) const;

  Params _params;
  QString _countText;
  int _currentStep = 0;
  double _current = 2.0;
  int _tdcsDuration = 20;
  bool _prePostEeg = false;
  bool _settingsConfirmed = false;
  bool _isSubmitted = false;
  bool _closed = false;
  QList<PatientCalendarNewSession> _new;
  QHash<QString, int> _sessionCountByDay;
  int _scheduledSessionsCount = 0;
  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _content;
  QPointer<SessionMonthView> _month;
  QDate _shownMonth;  // kept while the steps are rebuilt
  QPointer<DismissibleOverlay> _picker;
};
