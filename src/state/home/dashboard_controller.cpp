/*
 * Switches dashboard pages by index and runs the callbacks other sections have stored for it;
 * goHome goes through changePage, so the page hooks run between its own before and after steps.
 */
#include "state/home/dashboard_controller.h"

#include "state/clarity_controller.h"
#include "state/controllers.h"

DashboardController::DashboardController(QObject* parent) : QObject(parent) {}

DashboardController& DashboardController::to() { return Registry::instance().ensure<DashboardController>(); }

void DashboardController::onInit() { clarityController().trackPageView(QStringLiteral("dashboard")); }

void DashboardController::changePage(int index) {
  if (index < 0 || index >= kPageCount) return;
  // Both hooks run before _pageIndex moves, so pageIndex() still gives the old page inside them.
  // Choosing the page already shown runs its onLeave and then its onEnter again; only
  // pageIndexChanged is held back.
  if (const auto& leave = _hooks[static_cast<size_t>(_pageIndex)].onLeave) leave();
  if (const auto& enter = _hooks[static_cast<size_t>(index)].onEnter) enter();
  const bool changed = _pageIndex != index;
  _pageIndex = index;
  if (changed) emit pageIndexChanged(index);
  emit jumpToPage(index);
  emit updated();
}

// Replaces both hooks of the page: leaving out onLeave drops an earlier one.
void DashboardController::setPageHooks(int index, std::function<void()> onEnter, std::function<void()> onLeave) {
  if (index < 0 || index >= kPageCount) return;
  _hooks[static_cast<size_t>(index)] = Hooks{std::move(onEnter), std::move(onLeave)};
}

void DashboardController::setLeaveGuard(std::function<QCoro::Task<bool>()> guard) { _leaveGuard = std::move(guard); }

QCoro::Task<bool> DashboardController::confirmLeave() {
  if (!_leaveGuard) co_return true;
  co_return co_await _leaveGuard();
}

void DashboardController::setGoingHomeHooks(std::function<void()> before, std::function<void()> after) {
  _beforeGoingHome = std::move(before);
  _afterGoingHome = std::move(after);
}

void DashboardController::goHome() {
  if (_beforeGoingHome) _beforeGoingHome();
  changePage(home);
  if (_afterGoingHome) _afterGoingHome();
}
