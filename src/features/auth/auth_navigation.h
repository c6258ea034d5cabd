#pragma once

#include <functional>

// Where the start screen and the sign-in screen go once their work is done.
namespace AuthNavigation {

// Replaces every screen with the dashboard.
void openDashboard();
// Replaces every screen with the sign-in screen.
void openLogin();
// Replaces every screen with a new start screen (after a sign-out).
void openStart();
// Starts loading the patient list without waiting for it; does nothing
// until the patient hub installs its loader.
void startPatientListFetch();
void setPatientListFetcher(std::function<void()> fetcher);

}  // namespace AuthNavigation
