#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

#include "core/utils/one_submission.h"

class AppButton;
class AppTextField;
class DiscardGuard;
class ProtocolController;
class SessionMonthView;
class TextController;

// The entire-protocol page: the session and day totals, the plan on this
// month's calendar with a per-date picker, and "Add Protocol". Made anew on
// each arrival, so its totals start unconfirmed and empty. While it holds
// typed totals or a laid-out plan, every way out asks before dropping them.
class PatientDetailsSetEntireProtocolScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit PatientDetailsSetEntireProtocolScreen(QWidget* parent = nullptr);

  bool totalsSaved() const { return _totalsSaved; }
  AppTextField* totalSessionsField() const { return _sessionsField; }
  AppTextField* totalDaysField() const { return _daysField; }
  TextController* totalSessionsController() const { return _totalSessionsController; }
  TextController* totalDaysController() const { return _totalDaysController; }
  AppButton* saveButton() const { return _saveButton; }
  AppButton* addProtocolButton() const { return _addProtocol; }
  SessionMonthView* calendar() const { return _calendar; }

  // The "Save"/"Edit" button.
  void confirmTotals();
  // A tap on a day of the calendar.
  void onDateTap(const QDate& date);
  QCoro::Task<> addProtocol();
  // The back arrow: to the type page, once the doctor agreed to drop the work.
  QCoro::Task<> goBack();
  // "Discard changes?" while the page holds work; true at once otherwise.
  QCoro::Task<bool> confirmDiscard();
  bool holdsWork() const;

 private:
  QWidget* _cellFor(const QDate& date, QWidget* parent) const;
  void _refresh();
  void _redrawCalendar();
  void _followWork();

  ProtocolController& _pc;
  bool _totalsSaved = false;
  // Holds the panel's protocol-plan leave guard while the page holds work.
  DiscardGuard* _discard = nullptr;
  TextController* _totalSessionsController = nullptr;
  TextController* _totalDaysController = nullptr;
  AppTextField* _sessionsField = nullptr;
  AppTextField* _daysField = nullptr;
  AppButton* _saveButton = nullptr;
  AppButton* _addProtocol = nullptr;
  OneSubmission _saving;
  SessionMonthView* _calendar = nullptr;
};
