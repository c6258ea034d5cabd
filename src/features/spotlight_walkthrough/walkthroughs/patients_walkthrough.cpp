/*
 * Describes the first-visit tour of the patients page and offers it when the page asks. The tour
 * is held back if it was already seen or if the home page's carousel is up; in the second case
 * nothing is recorded, so a later call can still offer it. The last step's hook joins the tour to
 * the patient carousel.
 */
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"

#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "state/home/dashboard_controller.h"
#include "state/spotlight_controller.h"

namespace {
constexpr auto patientsStep = &SpotlightStep::plain;
}  // namespace

QList<SpotlightStep> PatientsWalkthrough::steps() {
  QList<SpotlightStep> list{
      patientsStep("spotlight_patients_nav_tab", "Patients", "This is your Patients menu button."),
      patientsStep("spotlight_patients_section_add_patient_button", "Add Patient", "Add a new patient right from here."),
      patientsStep("spotlight_patients_section_search_bar", "Search Patients",
           "Look up a patient using their name or patient ID."),
      patientsStep("spotlight_patients_status_filter_chips", "Patient Status",
           "\"All\" shows every patient. \"Active\" means an ongoing protocol with recent or upcoming sessions. "
           "\"Inactive\" means the protocol has ended, or there's been no recent activity."),
      patientsStep("spotlight_patient_list_panel", "Patient List",
           "Your patients are listed here, tap on any patient to track their progress."),
  };
  // The carousel only follows an advance past the last patientsStep, never "Skip".
  list.last().onNext = []() -> QCoro::Task<> {
    // Awaited first, so the spotlight has finished before the carousel opens over the main window.
    co_await SpotlightController::to().finish();
    co_await PatientOnboardingCarousel::show(SpotlightController::mainWindow());
  };
  return list;
}

QCoro::Task<> PatientsWalkthrough::maybeStart() {
  auto& spotlight = SpotlightController::to();
  // Both checks come before the steps are built, and neither changes the seen state.
  if (spotlight.isSeen(kSeenKey) || HomeWalkthrough::carouselOpen()) co_return;
  co_await spotlight.offer(steps(), kSeenKey, DashboardController::patients);
}
