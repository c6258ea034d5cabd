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

 private:
  void _syncPages();
  void _fitPager();
  void _onActivePatientsChanged();
  void _onGoToSessionIndex();
  void _setCurrentPage(int page);
  void _refreshNavigation();

  int _currentPage = 0;
  QWidget* _pagerRegion = nullptr;
  QStackedWidget* _pager = nullptr;
  QWidget* _navigation = nullptr;
  SessionNavButton* _previous = nullptr;
  SessionNavButton* _next = nullptr;
  PagerDots* _dots = nullptr;
  DateNavigationRow* _dateNavigation = nullptr;
  ScheduleBody* _scheduleBody = nullptr;
};
