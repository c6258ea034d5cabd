#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <chrono>

#include "data/models/doctor_schedule_model.h"

class BuildPatientItem;
class PagerDots;
class QStackedWidget;
class QTimer;
class DateNavigationRow;
class ScheduleBody;
class SessionNavButton;

// The home page's left card: the pager of live sessions with its navigation
// row, and under it today's schedule. Turns by itself to a card whose errors
// have just appeared.
class LeftSection final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
 public:
  // After a jump, the request is cleared this much later so it can come again.
  static constexpr std::chrono::milliseconds kJumpResetDelay{600};
  static void setJumpResetDelay(std::chrono::milliseconds delay);
  // A jump waits while the doctor acts on the card shown: a press held on it,
  // one of its questions open, a click or key on it this recently, or the
  // pointer moving over it (aiming) this recently. The card never turns under a click.
  static constexpr std::chrono::milliseconds kJumpHoldAfterAct{1000};
  static constexpr std::chrono::milliseconds kJumpHoldAfterAim{500};
  static void setJumpHolds(std::chrono::milliseconds afterAct, std::chrono::milliseconds afterAim);
  // While a jump waits, how often it looks again.
  static constexpr std::chrono::milliseconds kJumpHoldCheck{100};
  // Dots of the navigation row at most; beyond that they follow the current page.
  static constexpr int kMaxPagerDots = 15;

  explicit LeftSection(QWidget* parent = nullptr);

  int currentPage() const { return _currentPage; }
  int pageCount() const;
  BuildPatientItem* page(int index) const;
  QStackedWidget* pager() const { return _pager; }
  QWidget* navigationRow() const { return _navigation; }
  SessionNavButton* previousButton() const { return _previous; }
  SessionNavButton* nextButton() const { return _next; }

  void nextPage();
  void prevPage();
  void updateOngoingPage(int position);
  // A jump to a card that needs the doctor waits for the doctor's act to end.
  bool isJumpHeld() const { return !_heldJump.isEmpty(); }

  DateNavigationRow* dateNavigation() const { return _dateNavigation; }
  ScheduleBody* scheduleBody() const { return _scheduleBody; }
  // What a schedule card offers: the report page of its session, and the
  // session details of the day the schedule shows.
  static QCoro::Task<> _onGenerateReport(DoctorScheduleModel::Datum row);
  static QCoro::Task<> _openSessionDetailsDialog(DoctorScheduleModel::Datum row);
  // Between showing the patients page and opening the day's details over it.
  static constexpr std::chrono::milliseconds kDetailsDialogDelay{50};

 signals:
  void currentPageChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _doctorActs() const;
  void _jumpTo(int index);
  void _retryHeldJump();
  void _syncPages();
  void _fitPager();
  void _onActivePatientsChanged();
  void _onGoToSessionIndex();
  void _setCurrentPage(int page);
  void _refreshNavigation();

  int _currentPage = 0;
  // The patient a held jump turns to; empty when none waits.
  QString _heldJump;
  bool _pressHeld = false;
  QTimer* _afterAct = nullptr;
  QTimer* _afterAim = nullptr;
  QTimer* _holdCheck = nullptr;
  QWidget* _pagerRegion = nullptr;
  QStackedWidget* _pager = nullptr;
  QWidget* _navigation = nullptr;
  SessionNavButton* _previous = nullptr;
  SessionNavButton* _next = nullptr;
  PagerDots* _dots = nullptr;
  DateNavigationRow* _dateNavigation = nullptr;
  ScheduleBody* _scheduleBody = nullptr;
};
