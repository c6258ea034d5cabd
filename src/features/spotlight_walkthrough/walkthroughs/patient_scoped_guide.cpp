/*
 * Takes a guide from choosing a patient to pointing at something on that patient's panel. run
 * shows the selection step and installs a watcher; a selection goes to _judge, which lets it
 * settle and waits for the patient's sessions, and then to _decide, which asks the predicate. A
 * pass starts the target steps, while a refusal shows the message, reloads the list and watches
 * again. The selection and session watchers share one connection handle, and a round counter tells
 * a delayed judgement that its guide has been replaced.
 */
#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QMetaObject>

#include "core/utils/registry.h"
#include "features/spotlight_walkthrough/widgets/guide_snack.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/patients/patient_controller.h"
#include "state/spotlight_controller.h"

namespace {
QMetaObject::Connection& selectionWatcher() {
  static QMetaObject::Connection connection;
  return connection;
}

// Moves on whenever the watcher goes: a judgement still settling then belongs to a guide that has ended.
int& selectionRound() {
  static int round = 0;
  return round;
}
}  // namespace

// Milliseconds scaled up, so 1700000000123 becomes 1700000000123000; two calls within the same
// millisecond give the same stamp.
QString PatientScopedGuide::stamp() { return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000); }

SpotlightStep PatientScopedGuide::selectionStep(const QString& prompt) {
  SpotlightStep s;
  s.targetId = kListTarget;
  s.title = QStringLiteral("Select a Patient");
  s.body = prompt;
  // With no Next button and the target open to taps, picking a patient is what carries the guide
  // forward.
  s.showNext = false;
  s.waitForTarget = true;
  s.allowTargetInteraction = true;
  return s;
}

bool PatientScopedGuide::requirePatients() {
  if (!patientController().listPatientData().isEmpty()) return true;
  GuideSnack::show(QStringLiteral("No Patients Yet"), QStringLiteral("You need at least one patient to see this guide."));
  return false;
}

void PatientScopedGuide::resetSelection() {
  auto& patients = patientController();
  patients.changePatientScreenPage(0, true);
  HomeActions::runDetached(patients.fetchPatient());
}

bool PatientScopedGuide::currentPatientHasProtocol() {
  const auto& patients = patientController();
  const auto& selected = patients.selectedPatient();
  // Having nobody selected also gives false, so the negated form is true both for a patient
  // without a protocol and for no patient.
  return selected && patients.patientHasProtocol(*selected);
}

bool PatientScopedGuide::currentPatientHasReschedulableSession() {
  if (!currentPatientHasProtocol()) return false;
  for (const auto& session : patientController().patientSessionsV3()) {
    // The status must match exactly, and one match is enough; an empty session list falls through
    // to false.
    if (session.status == QStringLiteral("SCHEDULED")) return true;
  }
  return false;
}

void PatientScopedGuide::disposeSelectionWatcher() {
  ++selectionRound();
  // The exchange leaves an empty handle behind, and disconnecting an empty handle does nothing, so
  // this can be called repeatedly or with no watcher installed.
  QObject::disconnect(std::exchange(selectionWatcher(), {}));
}

bool PatientScopedGuide::hasSelectionWatcher() { return static_cast<bool>(selectionWatcher()); }

QCoro::Task<> PatientScopedGuide::run(StepBuilder builder, QString prefix, QString message,
                                      std::function<bool()> predicate, QString prompt, Callback onFinish) {
  disposeSelectionWatcher();
  DashboardController::to().changePage(DashboardController::patients);
  // Clears a status filter the doctor may have left on, which could hide the patients this guide
  // needs.
  patientController().setCourseStatusFilter(QStringLiteral("ALL"));
  const QString key = prefix + QLatin1Char(':') + stamp();
  QList<SpotlightStep> steps{selectionStep(prompt)};
  co_await SpotlightController::to().start(std::move(steps), key);
  // Installed after the selection step has been started, so a patient picked before that moment
  // does not count.
  _watchForSelection(std::move(builder), key, std::move(message), std::move(predicate), std::move(onFinish));
}

void PatientScopedGuide::_watchForSelection(StepBuilder builder, QString key, QString message,
                                            std::function<bool()> predicate, Callback onFinish) {
  disposeSelectionWatcher();
  auto& patients = patientController();
  selectionWatcher() = QObject::connect(
      &patients, &PatientController::selectedPatientChanged, &patients,
      [builder, key, message, predicate, onFinish] {
        // A change that leaves nobody selected is not a choice, so the watcher stays in place.
        if (!patientController().selectedPatient()) return;
        disposeSelectionWatcher();
        if (SpotlightController::to().currentTargetId() != kListTarget) return;
        // The round is read after the disposal above has advanced it. If that made it 5, the
        // judgement carries 5; another disposal during the delay makes it 6, and the judgement
        // gives up.
        HomeActions::runDetached(_judge(builder, key, message, predicate, onFinish, selectionRound()));
      });
}

QCoro::Task<> PatientScopedGuide::_judge(StepBuilder builder, QString key, QString message,
                                         std::function<bool()> predicate, Callback onFinish, int round) {
  co_await QCoro::sleepFor(predicateDelay);
  // The doctor signed out meanwhile, or another guide took this one's place.
  auto* patients = Registry::instance().find<PatientController>();
  if (patients == nullptr || round != selectionRound()) co_return;
  if (patients->hasSelectedPatientSessions()) {
    co_await _decide(std::move(builder), std::move(key), std::move(message), std::move(predicate),
                     std::move(onFinish));
    co_return;
  }
  // Every predicate reads the patient's sessions: it is asked once they are this patient's own,
  // however long the backend takes, and of whichever patient the doctor picked last.
  selectionWatcher() = QObject::connect(
      patients, &PatientController::selectedPatientSessionsLoaded, patients,
      [builder, key, message, predicate, onFinish] {
        if (!patientController().hasSelectedPatientSessions()) return;
        disposeSelectionWatcher();
        HomeActions::runDetached(_decide(builder, key, message, predicate, onFinish));
      });
}

QCoro::Task<> PatientScopedGuide::_decide(StepBuilder builder, QString key, QString message,
                                          std::function<bool()> predicate, Callback onFinish) {
  auto& spotlight = SpotlightController::to();
  // The selection step ended while the patient's sessions came ("Skip"): the guide ended with it.
  if (spotlight.currentTargetId() != kListTarget) co_return;
  if (predicate()) {
    // The selection step ends before the builder runs, so whatever the builder prepares on the
    // panel happens between the two spotlights.
    co_await spotlight.finish();
    QList<SpotlightStep> steps = co_await builder(key);
    co_await spotlight.start(std::move(steps), key + QStringLiteral(":target"), std::move(onFinish));
    co_return;
  }
  GuideSnack::show(QStringLiteral("Not Applicable"), message);
  // Reset before the new watcher goes in, so a selection change made during this call is not
  // mistaken for the doctor's next pick. The selection step is not finished on this path, and the
  // same key serves the next attempt.
  resetSelection();
  _watchForSelection(std::move(builder), std::move(key), std::move(message), std::move(predicate),
                     std::move(onFinish));
}
