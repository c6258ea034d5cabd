/*
 * Decides what a doctor sees on first visiting the home page: the onboarding carousel, then the
 * spotlight tour. The page enters through afterHomeFirstFrame, which awaits the carousel and then
 * calls maybeStart. The two keep separate seen keys, so a doctor who has closed the carousel but
 * not yet seen the tour is offered just the tour. A shared flag marks the carousel as up, which
 * stops a second one from opening and tells other pages to hold back their tours.
 */
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"

#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/spotlight_controller.h"

namespace {
constexpr auto step = &SpotlightStep::plain;
}  // namespace

QList<SpotlightStep> HomeWalkthrough::steps() {
  QList<SpotlightStep> list{
      step("spotlight_home_nav_tab", "Home", "This is your Home menu button."),
      step("spotlight_patient_search_bar", "Search Patients", "Find a patient by their name or patient ID."),
      step("spotlight_overview_card", "Overview", "See your total and monthly stats at a glance."),
      step("spotlight_ongoing_session_card", "Ongoing Sessions",
           "Track a patient's session in real time, right here. You can monitor several patient sessions at once."),
      step("spotlight_add_patient_cta", "Add Patient", "Add a new patient with this button."),
      step("spotlight_schedule_session_cta", "Schedule Session",
           "Schedule a session for an existing patient with this button."),
      step("spotlight_todays_schedule_section", "Today's Schedule",
           "See today's appointments and past sessions at a glance, everything upcoming and completed, in one place."),
      step("spotlight_protocol_guidelines_cards", "Protocols & Guidelines",
           "A prescribing reference for tDCS - montage, intensity, duration, and schedule per disorder plus device, "
           "safety, and burn-prevention guidelines."),
  };
  // Tied to the end of the list and not to an index, so the label stays on the closing step when
  // steps are added.
  list.last().nextLabel = QStringLiteral("Explore or Begin");
  return list;
}

QCoro::Task<> HomeWalkthrough::maybeStart() {
  auto& spotlight = SpotlightController::to();
  if (spotlight.isSeen(kSeenKey)) co_return;
  co_await spotlight.offer(steps(), kSeenKey, DashboardController::home);
}

namespace {
// One carousel at a time, however many home pages show their first frame.
bool g_carouselOpen = false;
}  // namespace

bool HomeWalkthrough::carouselOpen() { return g_carouselOpen; }

// Asks the carousel to leave but does not touch the flag: afterHomeFirstFrame lowers it when its
// awaited show() returns. With no main window, or no carousel found in it, nothing happens.
void HomeWalkthrough::giveWayToAGuide() {
  if (!g_carouselOpen) return;
  QWidget* window = SpotlightController::mainWindow();
  if (auto* carousel = window ? window->findChild<OnboardingCarouselView*>(AppOnboardingCarousel::kName) : nullptr) carousel->giveWay();
}

QCoro::Task<> HomeWalkthrough::afterHomeFirstFrame() {
  auto& spotlight = SpotlightController::to();
  // A home page drawn on its way out, after a sign-out, welcomes nobody: the
  // carousel would stand over the sign-in screen and hold its keyboard.
  if (g_carouselOpen || doctorController().doctorId().isEmpty()) co_return;
  if (!spotlight.isSeen(kCarouselShownKey)) {
    // Raised before the await, since control leaves this coroutine there and another home page's
    // first frame could otherwise open a second carousel.
    g_carouselOpen = true;
    QWidget* home = SpotlightController::findTarget(QStringLiteral("home_patient_dashboard_screen"));
    const bool closedByDoctor = co_await AppOnboardingCarousel::show(home ? home : SpotlightController::mainWindow());
    // Lowered before the result is checked, so neither way out leaves other pages' tours blocked.
    g_carouselOpen = false;
    // Left unwritten when the carousel went with its screen: it opens again next time.
    if (!closedByDoctor) co_return;
    spotlight.markSeen(kCarouselShownKey);
  }
  // Reached directly when the carousel was seen on an earlier visit, and otherwise after the
  // doctor has closed it.
  co_await maybeStart();
}
