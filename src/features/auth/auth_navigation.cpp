/*
 * Swaps the whole screen stack through the root navigator, or does nothing when there is none, and
 * runs a patient-list loader that another part installs, so callers need not know it.
 */
#include "features/auth/auth_navigation.h"

#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/splash_screen.h"
#include "features/home/screens/dashboard_screen.h"
#include "kit/widgets/navigator.h"

namespace AuthNavigation {
namespace {
std::function<void()>& _fetcher() {
  // Created on first use, so the setter can run during static initialisation too.
  static std::function<void()> fetcher;
  return fetcher;
}
}  // namespace

void openDashboard() {
  if (auto* navigator = Navigator::root()) navigator->pushAndRemoveAll(new DashboardScreen());
}

void openLogin() {
  if (auto* navigator = Navigator::root()) navigator->pushAndRemoveAll(new LoginScreen());
}

void openStart() {
  if (auto* navigator = Navigator::root()) navigator->pushAndRemoveAll(new SplashScreen());
}

void startPatientListFetch() {
  if (_fetcher()) _fetcher()();
}

void setPatientListFetcher(std::function<void()> fetcher) { _fetcher() = std::move(fetcher); }

}  // namespace AuthNavigation
