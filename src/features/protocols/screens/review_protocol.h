#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

#include "core/utils/one_submission.h"

class AppButton;
class ProtocolController;
class QVBoxLayout;
class SessionMonthView;
struct PlanDayCellSpec;

// The fixed plan on a month calendar with its assessment points; for an OVRA
// protocol a tap skips a treatment day or takes a skip back.
class ReviewProtocolScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit ReviewProtocolScreen(QWidget* parent = nullptr);

  QDate minDate() const { return _minDate; }
  QDate maxDate() const { return _maxDate; }
  SessionMonthView* calendar() const { return _calendar; }
  QWidget* skipHint() const { return _hint; }
  AppButton* saveButton() const { return _save; }

  // What the calendar shows on one day.
  PlanDayCellSpec cellSpec(const QDate& date) const;
  void onDateTap(const QDate& date);
  // The calendar's range from today to the last planned date, redrawn.
  void createSessionPlan();
  QCoro::Task<> saveProtocol();

 private:
  void _buildCalendar();
  void _refresh();

  ProtocolController& _pc;
  QDate _minDate;
  QDate _maxDate;
  QVBoxLayout* _column = nullptr;
  QWidget* _hint = nullptr;
  SessionMonthView* _calendar = nullptr;
  AppButton* _save = nullptr;
  OneSubmission _saving;
};
