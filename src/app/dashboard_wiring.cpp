#include "app/dashboard_wiring.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include "core/utils/registry.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/home_section.h"
#include "features/home/widgets/side_menu.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "features/patients/screens/patients_section.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "state/sessions/sessions_insight_controller.h"
#include "features/sessions/screens/sessions_insight_section.h"
#include "state/resources/pdf_viewer_controller.h"
#include "features/resources/screens/pdf_viewer_section.h"
#include "features/whats_new/screens/whats_new_section.h"
#include "state/profile/profile_controller.h"
#include "features/profile/screens/profile_screen.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/home/screens/home_patient_dashboard_screen.h"
#include "features/how_to/screens/how_to_panel.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/resources_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"

namespace {
// A sign-out comes home too, with the token already gone: nothing to ask for then,
// or the refusals would greet the next doctor.
bool _signedIn() {
  auto* doctor = Registry::instance().find<DoctorController>();
  return doctor != nullptr && !doctor->token().isEmpty();
}

void _fetchDoctorStatsIfSignedIn() {
  if (_signedIn()) HomeActions::runDetached(doctorController().fetchDoctorStats());
}

// Every arrival at and departure from the session logs starts them afresh; the
// first arrival registers the controller, whose initialisation does the same.
void _resetSessionLogs(bool registerIfMissing) {
  auto& registry = Registry::instance();
  if (auto* sessions = registry.find<SessionsInsightController>()) {
    sessions->resetToDefaultState();
  } else if (registerIfMissing) {
    registry.put(std::make_unique<SessionsInsightController>());
  }
}
}  // namespace

namespace DashboardWiring {

void install() {
  auto& dashboard = DashboardController::to();
  dashboard.setPageHooks(DashboardController::home, &_fetchDoctorStatsIfSignedIn);
  dashboard.setPageHooks(DashboardController::patients, [] {
    auto& hub = patientController();
    hub.setCourseStatusFilter(PatientController::kCourseStatusActive);
    hub.changePatientScreenPage(0, true);
  });
  dashboard.setPageHooks(
      DashboardController::sessionLogs, [] { _resetSessionLogs(true); }, [] { _resetSessionLogs(false); });
  // The library is made when its page is first chosen, and left in its folder view with no document.
  dashboard.setPageHooks(
      DashboardController::resources, [] { Registry::instance().ensure<PdfViewerController>(); },
      [] {
        if (auto* library = Registry::instance().find<PdfViewerController>()) library->resetState();
      });
  dashboard.setPageHooks(DashboardController::settings, [] { ProfileController::to(); });
  dashboard.setLeaveGuard(&confirmLeaveIfEditingPatientDetails);
  dashboard.setGoingHomeHooks(
      [] {
        patientController().setListPatientData({});
        if (!_signedIn()) return;
        HomeActions::runDetached(HomeController::to().getPatients());
        _fetchDoctorStatsIfSignedIn();
      },
      [] { HomeController::to().setHomeSubPage(0); });

  // After the home page's first frame: the app carousel once, then the home tour; and the
  // treatment-reports offer follows every change of the selected patient's sessions.
  HomePatientDashboardScreen::setFirstFrameHooks([] {
    HomeActions::runDetached(HomeWalkthrough::afterHomeFirstFrame());
    TreatmentReportsWalkthrough::watch();
  });

  DashboardScreen::setSectionInstaller([](DashboardScreen& screen) {
    screen.setPage(DashboardController::home, new HomeSection());
    screen.setPage(DashboardController::resources, new PdfViewerSection());
    screen.setPage(DashboardController::whatsNew, new WhatsNewSection());
    auto* patients = new PatientsSection();
    screen.setPage(DashboardController::patients, patients);
    screen.setPage(DashboardController::sessionLogs, new SessionsInsightSection());
    screen.setPage(DashboardController::settings, new ProfileScreen());
    new HelpFloatingButton(&screen);
    // The home page's shortcuts add a patient over the patients page they just opened.
    HomeActions::setAddPatientDialogOpener([section = QPointer<PatientsSection>(patients)] {
      if (section) HomeActions::runDetached(NewAddPatientDialog::show(section));
    });
    // The Patients item never asks the leave guard: it opens the list afresh, with no patient.
    screen.sideMenu()->setPatientsItemHooks(
        [] {
          auto& hub = patientController();
          hub.changePatientScreenPage(0, true);
          hub.fetchPatient();
        },
        [] { HomeActions::runDetached(PatientsWalkthrough::maybeStart()); });
    screen.sideMenu()->setTypedFormGuard(&confirmLeaveTypedForms);
    screen.sideMenu()->setResourcesTourHook([] { HomeActions::runDetached(ResourcesWalkthrough::maybeStart()); });
    screen.setPage(DashboardController::gettingStarted, new HowToPanel());
  });
}

}  // namespace DashboardWiring
