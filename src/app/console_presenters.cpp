/*
 * Turns requests from the state controllers into widgets over the console's windows, and hands
 * most of them back as plain QObject pointers, so the controllers need not know the widget types.
 * Later calls bring such a pointer back, and a qobject_cast recovers the widget before it is used.
 * User actions travel the other way, through callbacks or direct calls on the update controller.
 * The no-internet notice and the session-completed dialog also follow the shared cover rule, which
 * makes their layers step aside while a live card needs the doctor. A notice has to be made before
 * it can be shown.
 */
#include "app/console_presenters.h"

#include <QPointer>
#include <memory>

#include "core/utils/registry.h"
#include "core/utils/responsive.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/forced_update_dialog.h"
#include "kit/widgets/installer_ready_snackbar.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/navigator.h"
#include "kit/widgets/no_internet_dialog.h"
#include "state/cover_rule.h"
#include "state/installer_update_controller.h"
#include "state/spotlight_controller.h"

QWidget* ConsolePresenters::rootWindow() {
  // Either the navigator or its top screen may not exist yet, so callers must be ready for
  // nullptr.
  const Navigator* navigator = Navigator::root();
  QWidget* top = navigator != nullptr ? navigator->top() : nullptr;
  return top != nullptr ? top->window() : nullptr;
}

namespace {
// The layer follows the one rule of what may cover the window: it leaves the
// live cards uncovered and steps aside, saying why, while one needs the doctor.
void followCoverRule(QWidget* layer, QWidget* card, const QString& why) {
  auto* live = new LiveCover(layer, card);
  CoverRule& rule = CoverRule::instance();
  const auto follow = [live, why] { live->setSteppedAside(CoverRule::instance().liveCardNeedsDoctor(), why); };
  // With the LiveCover as context, the connection ends when that object is destroyed, so the
  // captured pointer is not used after it.
  QObject::connect(&rule, &CoverRule::changed, live, follow);
  // The signal reports later changes only; a card that already needs the doctor has to be acted on
  // now.
  if (rule.liveCardNeedsDoctor()) follow();
}

ForcedUpdateDialogContent::Step _updateStep(InstallerUpdateState state) {
  switch (state) {
    case InstallerUpdateState::forcedDownloading: return ForcedUpdateDialogContent::Step::downloading;
    case InstallerUpdateState::forcedReady: return ForcedUpdateDialogContent::Step::installing;
    // Every other state, including one added later, shows the offer step.
    default: return ForcedUpdateDialogContent::Step::offered;
  }
}
}  // namespace

// Builds the dialog hidden and wires its callbacks; showNotice puts it on screen. With no root
// window it returns nullptr and neither callback is ever called.
QObject* NoInternetDialogPresenter::makeNotice(std::function<void()> checkRequested, std::function<void()> ended) {
  QWidget* window = ConsolePresenters::rootWindow();
  if (window == nullptr) return nullptr;
  auto* dialog = new NoInternetDialog(window);
  dialog->hide();
  QObject::connect(dialog, &NoInternetDialog::checkInternetRequested, dialog, std::move(checkRequested));
  // Closed or destroyed with its window, whichever comes first, ends it once.
  const auto endOnce = [pending = std::make_shared<std::function<void()>>(std::move(ended))] {
    // Both connections hold copies of this lambda but share one function through the pointer. The
    // exchange empties it before the call, so a second signal, or one raised from within the
    // callback, finds nothing to run.
    if (const std::function<void()> end = std::exchange(*pending, {})) end();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, endOnce] {
    endOnce();
    ModalBarrier::dismissCard(dialog);
  });
  // This signal comes from QObject's destructor, when the dialog part is already gone, so the
  // handler touches only the shared callback.
  QObject::connect(dialog, &QObject::destroyed, endOnce);
  return dialog;
}

void NoInternetDialogPresenter::showNotice(QObject* notice) {
  auto* dialog = qobject_cast<NoInternetDialog*>(notice);
  QWidget* window = dialog != nullptr ? dialog->parentWidget() : nullptr;
  if (window == nullptr) return;
  // Inside the window, not a window of its own that would lock the whole
  // console: the broker, and so the live cards, may well still be working.
  const double scale = Responsive::fromSize(window->size()).scale;
  // The barrier receives the card's size with the window's scale divided out: a hint of 600 by 300
  // at scale 1.5 is passed as 400 by 200.
  auto* barrier = new ModalBarrier(window, dialog, QSizeF(dialog->sizeHint()) / scale);
  barrier->setObjectName(QStringLiteral("no_internet_barrier"));
  // Unlike exec(), open() returns at once, so the cover rule can be attached below while the
  // dialog is up.
  dialog->open();
  followCoverRule(barrier, dialog, CoverRule::waitingText(QStringLiteral("No Internet: the notice")));
}

void NoInternetDialogPresenter::closeNotice(QObject* notice) {
  if (auto* dialog = qobject_cast<NoInternetDialog*>(notice)) dialog->closeDialog();
}

// A null layer means the first step and creates the overlay; the returned object is passed in
// again for later steps, which reuse it.
QObject* SpotlightOverlayPresenter::showStep(SpotlightController& controller, QObject* layer) {
  auto* overlay = qobject_cast<SpotlightOverlay*>(layer);
  const SpotlightStep* step = controller.currentStep();
  QWidget* target = step != nullptr ? SpotlightController::findTarget(step->targetId) : nullptr;
  // The target's window comes first, then the window the overlay already covers, and the main
  // window only when there is neither. A step without a target on screen therefore leaves an
  // existing overlay where it is.
  QWidget* host = target ? target->window() : (overlay ? overlay->parentWidget() : SpotlightController::mainWindow());
  if (!overlay) {
    if (!host) return nullptr;
    overlay = new SpotlightOverlay(controller, host);
    overlay->raise();
  } else {
    if (host && overlay->parentWidget() != host) overlay->attachTo(host);
    overlay->rebuild();
  }
  return overlay;
}

void SpotlightOverlayPresenter::removeLayer(QObject* layer) {
  // Deletion waits for the event loop, so hiding takes the dimming away immediately.
  if (auto* overlay = qobject_cast<SpotlightOverlay*>(layer)) overlay->hide();
  layer->deleteLater();
}

void InstallerUpdateWidgetsPresenter::showForcedUpdate(InstallerUpdateController& controller,
                                                       const InstallerVersionData& data) {
  ForcedUpdateDialogContent* content = openForcedUpdateDialog(ConsolePresenters::rootWindow(), data)->content();
  // The dialog can outlive the controller, so both lambdas check this guarded pointer first. The
  // version data is copied into the first one because the reference may be gone by the time the
  // button is pressed.
  const QPointer<InstallerUpdateController> owner(&controller);
  QObject::connect(content, &ForcedUpdateDialogContent::installRequested, content, [owner, data] {
    if (!owner) return;
    // The dialog follows the controller's state; nobody awaits the download here.
    [[maybe_unused]] auto download = owner->startForcedDownload(data);
  });
  // One handler serves all three signals and rereads the whole state, so their order of arrival
  // does not matter.
  const auto follow = [content, owner] {
    if (!owner) return;
    content->showFailure(owner->failure());
    content->showStep(_updateStep(owner->state()), owner->progress());
  };
  QObject::connect(&controller, &InstallerUpdateController::stateChanged, content, follow);
  QObject::connect(&controller, &InstallerUpdateController::progressChanged, content, follow);
  QObject::connect(&controller, &InstallerUpdateController::failureChanged, content, follow);
  // Brings a dialog opened in the middle of a download to the right step, without waiting for the
  // next signal.
  follow();
}

void InstallerUpdateWidgetsPresenter::showInstallerReady(const QString& version) {
  showInstallerReadySnackbar(version, [] {
    // Looked up when the button is pressed, as the message may still be showing after the
    // controller has gone.
    if (auto* controller = Registry::instance().find<InstallerUpdateController>()) {
      // Ends the process once the installer has run; nobody waits here.
      [[maybe_unused]] auto install = controller->launchSilentInstall();
    }
  });
}

QObject* SessionCompletionDialogPresenter::showDialog(const SessionCompletionSummary& summary,
                                                      TextController* observation,
                                                      std::function<void()> closeRequested,
                                                      std::function<void()> generateRequested) {
  // The host is asked at each showing, so the dialog goes over the window that is current then.
  QWidget* window = _host ? _host() : nullptr;
  if (window == nullptr) return nullptr;
  auto* dialog = SessionCompletionDialog::showOver(window, summary, observation);
  // The dialog's parent after showOver is the layer that steps aside; the dialog itself is the
  // card on it.
  followCoverRule(dialog->parentWidget(), dialog, CoverRule::waitingText(summary.title));
  QObject::connect(dialog, &SessionCompletionDialog::closeRequested, dialog, std::move(closeRequested));
  QObject::connect(dialog, &SessionCompletionDialog::generateRequested, dialog, std::move(generateRequested));
  return dialog;
}

void SessionCompletionDialogPresenter::setDialogState(QObject* dialog, SessionCompletionDialogState state) {
  // Null or an object of another type is ignored, but a pointer to a deleted dialog is not
  // detected: the caller must drop it in time.
  if (auto* card = qobject_cast<SessionCompletionDialog*>(dialog)) card->setState(state);
}

void SessionCompletionDialogPresenter::dismissDialog(QObject* dialog) {
  if (auto* card = qobject_cast<SessionCompletionDialog*>(dialog)) card->dismiss();
}

void SessionCompletionDialogPresenter::setCurrentIntensity(QObject* dialog, const QString& text) {
  if (auto* card = qobject_cast<SessionCompletionDialog*>(dialog)) card->setCurrentIntensity(text);
}
