#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <array>
#include <functional>

#include "core/utils/registry.h"

// The dashboard's page index and the one way pages change.
class DashboardController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
 public:
  enum Page { home = 0, patients = 1, resources = 2, sessionLogs = 3, settings = 4, gettingStarted = 5, whatsNew = 6 };
  static constexpr int kPageCount = 7;

  explicit DashboardController(QObject* parent = nullptr);
  static DashboardController& to();

  // Sets the analytics screen name "dashboard".
  void onInit() override;

  int pageIndex() const { return _pageIndex; }

  // Leaves the current page (its reset), enters the new one (its
  // initialisation), then shows it. Asks nothing; the side menu applies the
  // leave guard before calling it.
  void changePage(int index);

  // What a page's owner runs when the page is entered or left.
  void setPageHooks(int index, std::function<void()> onEnter, std::function<void()> onLeave = {});

  // Whether unsaved patient edits may be left; true unless the patient section says otherwise.
  void setLeaveGuard(std::function<QCoro::Task<bool>()> guard);
  QCoro::Task<bool> confirmLeave();

  // Steps of going home, before and after the page switch, that other sections contribute.
  void setGoingHomeHooks(std::function<void()> before, std::function<void()> after);
  void goHome();

 signals:
  void pageIndexChanged(int index);
  // The page view must show index at once, without animation.
  void jumpToPage(int index);
  void updated();

 private:
  struct Hooks {
    std::function<void()> onEnter;
    std::function<void()> onLeave;
  };
  int _pageIndex = 0;
  std::array<Hooks, kPageCount> _hooks;
  std::function<QCoro::Task<bool>()> _leaveGuard;
  std::function<void()> _beforeGoingHome;
  std::function<void()> _afterGoingHome;
};
