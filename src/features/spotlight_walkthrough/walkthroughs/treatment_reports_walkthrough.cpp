/*
 * Offers the treatment report tour in two parts, joined by a continuation. A change of the session
 * list leads through a row of checks to a one-step tour at the tab. Advancing that step ends its
 * tour, opens the reports tab and, after a short wait, starts the second tour on the page itself.
 * Each part has its own seen key, so they are remembered separately. The manual guide reuses both
 * parts but takes its key and patient from the patient-scoped guide.
 */
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"

#include <QMetaObject>

#include "core/utils/owned_delay.h"
#include "data/models/report_generation_utils.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "state/home/home_actions.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "state/home/dashboard_controller.h"
#include "state/spotlight_controller.h"

namespace {
// One connection handle shared by watch and disposeWatcher; it starts out empty, and disconnecting
// an empty handle does nothing.
QMetaObject::Connection& sessionsWatcher() {
  static QMetaObject::Connection connection;
  return connection;
}
}  // namespace

SpotlightStep TreatmentReportsWalkthrough::tabStep(std::function<void()> continuation) {
  SpotlightStep s;
  s.targetId = QStringLiteral("spotlight_treatment_reports_tab");
  s.title = QStringLiteral("Treatment Reports");
  s.body = QStringLiteral("Once a patient has completed enough sessions, their treatment reports live under this tab.");
  s.waitForTarget = true;
  s.onNext = [continuation = std::move(continuation)]() -> QCoro::Task<> {
    // The tab tour must end before the continuation runs, because a start is ignored while another
    // tour shows.
    co_await SpotlightController::to().finish();
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::reportsTab);
    patientController().clearPatientReports();
    // The page gets time to settle before steps point at it; if the wait yields false, the second
    // part isn't started.
    OwnedDelay settle(&SpotlightController::to(), SpotlightController::settleDelay);
    if (!co_await settle) co_return;
    if (continuation) continuation();
  };
  return s;
}

QList<SpotlightStep> TreatmentReportsWalkthrough::reportsTabSteps() {
  SpotlightStep generate;
  generate.targetId = QStringLiteral("spotlight_generate_report_cta");
  generate.title = QStringLiteral("Generate Report");
  generate.body = QStringLiteral(
      "Generates a consolidated report covering all of this patient's sessions.\n\nMinimum 5 completed or "
      "partially-completed sessions required — the button stays disabled until then. No need to press it now; "
      "it's just here for when the patient qualifies.");
  generate.waitForTarget = true;
  SpotlightStep table;
  table.targetId = QStringLiteral("spotlight_patient_reports_table");
  table.title = QStringLiteral("Patient Reports");
  table.body = QStringLiteral("Generated reports for this patient show up here.");
  table.showSkip = false;
  return {generate, table};
}

// The exchange leaves an empty handle behind, so calling this twice in a row is harmless.
void TreatmentReportsWalkthrough::disposeWatcher() { QObject::disconnect(std::exchange(sessionsWatcher(), {})); }

void TreatmentReportsWalkthrough::watch() {
  // Without this, every call would add a connection and one list change would run the handler
  // several times.
  disposeWatcher();
  auto& patients = patientController();
  sessionsWatcher() = QObject::connect(&patients, &PatientController::patientSessionsV3Changed, &patients,
                                       &TreatmentReportsWalkthrough::_onSessionsChanged);
}

void TreatmentReportsWalkthrough::_onSessionsChanged() {
  auto& patients = patientController();
  const auto& selected = patients.selectedPatient();
  if (!selected) return;
  const QString patientId = selected->patientId();
  if (patientId.isEmpty()) return;
  // For patient id 42 the key ends in ":treatment_reports:42", and the second part appends
  // ":reports_tab" to it.
  const QString key = kSeenPrefix + QLatin1Char(':') + patientId;
  auto& spotlight = SpotlightController::to();
  if (spotlight.isSeen(key) || HomeWalkthrough::carouselOpen()) return;
  // The list also changes while the doctor is elsewhere (a session of the patient
  // ended, a refresh): the tab step would stand there, pointing at nothing, and
  // keep every other tour out. It is offered again when the doctor opens the patient.
  if (spotlight.currentPage() != DashboardController::patients) return;
  if (!ReportGenerationUtils::hasMinimumCompletedSessionsForCurrentProtocol(patients.patientSessionsV3())) return;
  // Ignored while another tour shows: the offer comes again with the next change of the list.
  HomeActions::runDetached(spotlight.start(
      {tabStep([patientId] { HomeActions::runDetached(maybeStartReportsTabSteps(patientId)); })}, key));
}

QCoro::Task<> TreatmentReportsWalkthrough::maybeStartReportsTabSteps(QString patientId) {
  co_await _startReportsTabSteps(kSeenPrefix + QLatin1Char(':') + patientId + QStringLiteral(":reports_tab"), {});
}

// Both the automatic tour and the guide end up here. A key already seen returns at once, without
// calling onFinish.
QCoro::Task<> TreatmentReportsWalkthrough::_startReportsTabSteps(QString key,
                                                                 std::function<QCoro::Task<>()> onFinish) {
  auto& spotlight = SpotlightController::to();
  if (spotlight.isSeen(key)) co_return;
  co_await spotlight.start(reportsTabSteps(), key, std::move(onFinish));
}

QCoro::Task<> TreatmentReportsWalkthrough::startTreatmentReportsGuide() {
  // A tour still showing would block the guide's own start, so it is cancelled first.
  co_await SpotlightController::to().cancel();
  const QString message = QStringLiteral("This patient has no current protocol yet. Pick a patient with one to see this guide.");
  co_await PatientScopedGuide::run(
      [](const QString& key) -> QCoro::Task<QList<SpotlightStep>> {
        // The key arrives by reference but is copied into the step, which runs long after this
        // call has returned.
        co_return QList<SpotlightStep>{tabStep([key] {
          HomeActions::runDetached(_startReportsTabSteps(key + QStringLiteral(":reports_tab"), []() -> QCoro::Task<> {
            // The selection is reset only after the second part, since the reports page still
            // needs the patient until then.
            PatientScopedGuide::resetSelection();
            co_return;
          }));
        })};
      },
      QStringLiteral("spotlightWalkthroughManual:treatment_reports"), message,
      &PatientScopedGuide::currentPatientHasProtocol,
      QStringLiteral("Pick a patient with a current protocol from this list to continue the guide."), {});
}
