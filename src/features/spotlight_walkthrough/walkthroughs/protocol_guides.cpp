/*
 * Runs the guides for adding and resetting a protocol, both through PatientScopedGuide but with
 * opposite predicates: one needs a patient without a current protocol, the other a patient with
 * one. The reset guide ends on its button, and its finish callback returns to the patient list.
 * The add guide has no Next button; a watcher on the protocol controller's session type finishes
 * the spotlight when the doctor makes a choice.
 */
#include "features/spotlight_walkthrough/walkthroughs/protocol_guides.h"

#include <QMetaObject>

#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "state/home/home_actions.h"
#include "state/protocols/protocol_controller.h"
#include "state/spotlight_controller.h"

namespace {
QMetaObject::Connection& choiceWatcher() {
  static QMetaObject::Connection connection;
  return connection;
}

QCoro::Task<> runProtocolGuide(SpotlightStep step, std::function<bool()> predicate, QString message, QString prompt,
                       bool watchChoice) {
  co_await SpotlightController::to().cancel();
  // Done before the patient check, so a watcher left by an earlier add guide goes even if this one
  // cannot start.
  ProtocolGuides::disposeChoiceWatcher();
  if (!PatientScopedGuide::requirePatients()) co_return;
  // Stays empty for the add guide, because resetting the selection would take the doctor back to
  // the list just after choosing how to begin the protocol.
  PatientScopedGuide::Callback onFinish;
  if (!watchChoice) {
    onFinish = []() -> QCoro::Task<> {
      PatientScopedGuide::resetSelection();
      co_return;
    };
  }
  co_await PatientScopedGuide::run(
      [step, watchChoice](const QString&) -> QCoro::Task<QList<SpotlightStep>> {
        // The builder runs once a patient has been accepted, so session type changes made while
        // the doctor was still picking are not taken for the choice.
        if (watchChoice) ProtocolGuides::_watchForChoiceMadeFromGuide();
        co_return QList<SpotlightStep>{step};
      },
      QStringLiteral("spotlightWalkthroughManual:protocol"), std::move(message), std::move(predicate),
      std::move(prompt), std::move(onFinish));
}
}  // namespace

// Swaps in an empty handle before disconnecting, so hasChoiceWatcher() is false afterwards and a
// second call does nothing.
void ProtocolGuides::disposeChoiceWatcher() { QObject::disconnect(std::exchange(choiceWatcher(), {})); }

bool ProtocolGuides::hasChoiceWatcher() { return static_cast<bool>(choiceWatcher()); }

void ProtocolGuides::_watchForChoiceMade() {
  disposeChoiceWatcher();
  auto& protocol = protocolController();
  // The value at this moment is the baseline: a notification that still carries it is ignored, and
  // the first one with a different value ends the guide.
  const EnumSessionType before = protocol.sessionType.value();
  choiceWatcher() = QObject::connect(protocol.sessionType.notifier(), &RxNotifier::changed,
                                     protocol.sessionType.notifier(), [before] {
                                       if (protocolController().sessionType.value() == before) return;
                                       // Disposed before finishing, so a further change of session
                                       // type cannot finish a spotlight that belongs to a later
                                       // guide.
                                       disposeChoiceWatcher();
                                       HomeActions::runDetached(SpotlightController::to().finish());
                                     });
}

// A public way in to the private watcher, needed because the runner that calls it is a free
// function and not a member.
void ProtocolGuides::_watchForChoiceMadeFromGuide() { _watchForChoiceMade(); }

QCoro::Task<> ProtocolGuides::startAddProtocolGuide() {
  SpotlightStep step;
  step.targetId = QStringLiteral("spotlight_protocol_choice_buttons");
  step.title = QStringLiteral("Add a Treatment Protocol");
  step.body = QStringLiteral(
      "Choose 'Add Single Session' to schedule just one session, or 'Set Entire Treatment Protocol' to plan out "
      "this patient's full course of treatment at once.");
  step.showNext = false;
  step.waitForTarget = true;
  step.allowTargetInteraction = true;
  // This method is not a coroutine itself: the step is copied into the runner's parameters, so the
  // returned task does not depend on the local one.
  return runProtocolGuide(step, [] { return !PatientScopedGuide::currentPatientHasProtocol(); },
                  QStringLiteral("This patient already has a current protocol. Pick a patient without one to see this "
                                 "guide."),
                  QStringLiteral("Pick a patient without a current protocol from this list to continue the guide."),
                  true);
}

QCoro::Task<> ProtocolGuides::startResetProtocolGuide() {
  SpotlightStep step;
  step.targetId = QStringLiteral("spotlight_patient_kebab_menu");
  step.title = QStringLiteral("Reset Protocol");
  step.body = QStringLiteral(
      "Tap here, then choose 'Reset Protocol' to clear this patient's current protocol and start a new one.");
  step.showSkip = false;
  step.nextLabel = QStringLiteral("Got it");
  step.waitForTarget = true;
  return runProtocolGuide(step, &PatientScopedGuide::currentPatientHasProtocol,
                  QStringLiteral("This patient has no current protocol to reset. Pick a patient with one to see this "
                                 "guide."),
                  QStringLiteral("Pick a patient with a current protocol from this list to continue the guide."),
                  false);
}
