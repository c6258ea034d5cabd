// What may cover the window next to the live cards, in the running console
// with the real broker, the patient simulator and the demo clinic: nothing
// takes a click meant for a live patient's Resume or Terminate, what steps
// aside says why, and comes back as it was.
#include <QCoro/QCoroTask>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "core/utils/registry.h"
#include "features/home/screens/left_section.h"
#include "features/home/widgets/session_nav_button.h"
#include "core/utils/responsive.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "live/mqtt_client_service.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/network_controller.h"
#include "state/session_completion_service.h"
#include "state/spotlight_controller.h"
#include "features/auth/auth_navigation.h"
#include "kit/widgets/navigator.h"
#include "support/auth_screen_harness.h"
#include "support/frame_watch.h"
#include "support/patient_simulator.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;

QString target() { return SpotlightController::to().currentTargetId().value_or(QString()); }

QWidget* named(QWidget& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

using ConsoleStack::onCardOf;

// Nothing lies over the control's centre but the control, or what it lets clicks fall to.
bool uncovered(QWidget& app, QWidget* control) {
  if (control == nullptr || !control->isVisible()) return false;
  QWidget* hit = app.childAt(control->mapTo(&app, control->rect().center()));
  return hit != nullptr && (hit == control || control->isAncestorOf(hit) || hit->isAncestorOf(control));
}

// The help button's support form, opened as the doctor does.
void openSupportForm(QWidget& app) {
  QWidget* help = named(app, "help_floating_button");
  QVERIFY(help);
  QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {},
                    help->mapTo(&app, QPoint(help->width() - help->height() / 2, help->height() / 2)));
  QTRY_VERIFY(reachable(app, named(app, "help_option_raise_issue")));
  windowClick(app, named(app, "help_option_raise_issue"));
  QTRY_VERIFY(reachable(app, named(app, "support_issue_message")));
}

// A protocol document of the home page, opened as the doctor does.
void openProtocolDocument(QWidget& app) {
  QTRY_VERIFY(reachable(app, named(app, "protocol_banner_explore")));
  windowClick(app, named(app, "protocol_banner_explore"));
  QTRY_VERIFY(named(app, "resource_pdf_dialog") != nullptr);
}

// The home pager on screen.
LeftSection* shownPager(QWidget& app) {
  for (LeftSection* left : app.findChildren<LeftSection*>()) {
    if (left->isVisible()) return left;
  }
  return nullptr;
}

// What of the live cards shows in the window, in the window's coordinates.
QRegion liveCardsIn(QWidget& app) {
  QRegion region;
  for (QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (!live->isVisible() || live->window() != &app) continue;
    QRect shown(live->mapTo(&app, QPoint(0, 0)), live->size());
    for (QWidget* up = live->parentWidget(); up != nullptr && up != &app; up = up->parentWidget()) {
      shown &= QRect(up->mapTo(&app, QPoint(0, 0)), up->size());
    }
    region += shown;
  }
  return region;
}

// The first-visit carousel skipped as the doctor does. The live cards that come
// with the live list move its card beside them before the next frame: clicked
// before that frame, the press and its release could find the button in two places.
void skipCarousel(QWidget& app) {
  auto* carousel = qobject_cast<OnboardingCarouselView*>(named(app, "app_onboarding_carousel"));
  QVERIFY(carousel);
  QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().liveListAnswered(), kWait);
  FrameWatch frames(app);
  app.update();
  QTRY_VERIFY(frames.frames() > 0);
  QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel->skipButton()), kWait);
  windowClick(app, carousel->skipButton());
}

QString rectText(const QRectF& rect) {
  return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}
}  // namespace

class TestLiveCoverStack : public QObject {
  Q_OBJECT

  // Signs the doctor in and, unless asked to keep them, closes the first-visit carousel and tour.
  void signIn(WholeConsole& stack, const DemoClinicDoctor& doctor, bool keepGuidance = false) {
    OvraApp& app = *stack.app;
    ConsoleStack::signIn(app, doctor.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(named(app, "app_onboarding_carousel") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    if (keepGuidance) return;
    skipCarousel(app);
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    QCoro::waitFor(SpotlightController::to().cancel());
  }

  // Puts up the window-wide layer named `cover` (a guide's, as signed in with
  // the guidance kept): the first-visit carousel, a tour step, the
  // session-completed dialog of `finishing`, a protocol document or the
  // support form; `typed` is its text box, if it has one.
  void openLayer(QWidget& app, DemoLiveSessions& patients, const DemoLiveSession& finishing, const QString& cover,
                 QPointer<QWidget>& layer, QPlainTextEdit*& typed) {
    typed = nullptr;
    if (cover == QLatin1String("carousel")) {
      layer = named(app, "app_onboarding_carousel");
    } else if (cover == QLatin1String("tour")) {
      skipCarousel(app);
      QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
      QTRY_VERIFY(SpotlightOverlay::of(SpotlightController::to()) != nullptr);
      layer = SpotlightOverlay::of(SpotlightController::to());
    } else if (cover == QLatin1String("completion")) {
      auto& completion = SessionCompletionService::to();
      QVERIFY(patients.play(finishing, SimScenario::completion));
      QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);
      auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
      QTRY_VERIFY(reachable(app, dialog->observationPanel()->box()));
      typed = dialog->observationPanel()->box();
      layer = dialog;
    } else if (cover == QLatin1String("document")) {
      openProtocolDocument(app);
      layer = named(app, "resource_pdf_dialog");
    } else {
      openSupportForm(app);
      typed = qobject_cast<QPlainTextEdit*>(named(app, "support_issue_message"));
      layer = named(app, "support_issue_overlay");
    }
  }

 private slots:
  // A window-wide layer is up when another patient's device fails: the layer
  // steps aside and says why, the failing patient's Terminate takes the
  // doctor's click through the window and reaches the patient, and the layer
  // comes back as it was.
  void aCoverStepsAsideForAnotherPatientsError_data() {
    QTest::addColumn<QString>("cover");
    QTest::newRow("session completed") << "completion";
    QTest::newRow("no internet") << "no-internet";
    QTest::newRow("support form") << "support";
    QTest::newRow("protocol document") << "document";
  }
  void aCoverStepsAsideForAnotherPatientsError() {
    QFETCH(QString, cover);
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* failing = stack.live(doctor, "device-error");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(failing && finishing);
    signIn(stack, doctor);
    DemoLiveSessions patients(stack, doctor);

    QWidget* layer = nullptr;
    auto& completion = SessionCompletionService::to();
    if (cover == QLatin1String("completion")) {
      QVERIFY(patients.play(*finishing, SimScenario::completion));
      QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);
      auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
      QTRY_VERIFY(reachable(app, dialog->observationPanel()->box()));
      QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral("Calmer today"));
      layer = dialog;
    } else if (cover == QLatin1String("support")) {
      openSupportForm(app);
      QTest::keyClicks(named(app, "support_issue_message"), QStringLiteral("Calmer today"));
      layer = named(app, "support_issue_overlay");
    } else if (cover == QLatin1String("document")) {
      openProtocolDocument(app);
      layer = named(app, "resource_pdf_dialog");
    } else {
      HomeActions::runDetached(NetworkController::to().showNoInternetDialog());
      QTRY_VERIFY_WITH_TIMEOUT(named(app, "no_internet_dialog") != nullptr, kWait);
      layer = named(app, "no_internet_dialog");
    }
    const QPointer<QWidget> shown(layer);
    QVERIFY(shown->isVisible());

    QVERIFY(patients.play(*failing, SimScenario::deviceError));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().patientNeedsAttention(), kWait);
    ConsoleStack::showCardOf(app, failing->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(onCardOf(app, failing->patientId, "error_dialog_terminate") != nullptr, kWait);
    QWidget* terminate = onCardOf(app, failing->patientId, "error_dialog_terminate");
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, terminate), kWait);
    QVERIFY(shown && !shown->isVisible());
    QVERIFY2(LiveCover::waitNoteText(&app).contains(QLatin1String("waits while a patient on Home needs your attention")),
             qPrintable(LiveCover::waitNoteText(&app)));
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cover_aside_") + cover, 120);
    if (cover == QLatin1String("support")) {
      // Asked for again meanwhile: the form that waits is the one, with its text.
      QWidget* help = named(app, "help_floating_button");
      QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {},
                        help->mapTo(&app, QPoint(help->width() - help->height() / 2, help->height() / 2)));
      QTRY_VERIFY(reachable(app, named(app, "help_option_raise_issue")));
      windowClick(app, named(app, "help_option_raise_issue"));
      QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(50)));
      QCOMPARE(app.findChildren<QWidget*>(QStringLiteral("support_issue_dialog")).size(), 1);
      QVERIFY(shown && !shown->isVisible());
    }

    if (cover == QLatin1String("support")) {
      // The patient goes on.
      QWidget* resume = onCardOf(app, failing->patientId, "error_dialog_resume");
      QVERIFY(reachable(app, resume));
      windowClick(app, resume);
      QTRY_VERIFY_WITH_TIMEOUT(patients.received(failing->patientId, "resume"), kWait);
    } else {
      windowClick(app, terminate);
      QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, failing->patientId, "error_dialog_confirm_terminate")),
                               kWait);
      windowClick(app, onCardOf(app, failing->patientId, "error_dialog_confirm_terminate"));
      QTRY_VERIFY_WITH_TIMEOUT(patients.received(failing->patientId, "terminate"), kWait);
    }

    // Dealt with: the layer is back, with what was typed in it.
    QTRY_VERIFY_WITH_TIMEOUT(shown && shown->isVisible(), kWait);
    QCOMPARE(LiveCover::waitNoteText(&app), QString());
    if (cover == QLatin1String("support")) {
      QCOMPARE(qobject_cast<QPlainTextEdit*>(named(app, "support_issue_message"))->toPlainText(),
               QStringLiteral("Calmer today"));
      QCOMPARE(app.findChildren<QWidget*>(QStringLiteral("support_issue_dialog")).size(), 1);
    } else if (cover == QLatin1String("completion")) {
      QVERIFY(completion.isDialogueOpen());
      auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
      QCOMPARE(dialog->observationPanel()->box()->toPlainText(), QStringLiteral("Calmer today"));
    } else if (cover == QLatin1String("no-internet")) {
      NetworkController::to().closeNoInternetDialog();
    }
    patients.simulator.stop();
  }

  // Each layer that may stand over Home while no card needs the doctor: the
  // pager's arrows turn it under a click through the window, its dots are
  // not dimmed, and the other patient's Terminate reaches the patient; the
  // layer stays as it was, with what was typed in it.
  void theWholeCockpitStaysUsableUnderALayer_data() {
    QTest::addColumn<QString>("cover");
    QTest::newRow("first-visit carousel") << "carousel";
    QTest::newRow("tour step") << "tour";
    QTest::newRow("session completed") << "completion";
    QTest::newRow("support form") << "support";
    QTest::newRow("protocol document") << "document";
  }
  void theWholeCockpitStaysUsableUnderALayer() {
    QFETCH(QString, cover);
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* first = stack.live(doctor, "normal");
    const DemoLiveSession* second = stack.live(doctor, "device-error");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(first && second && finishing);
    const bool guidance = cover == QLatin1String("carousel") || cover == QLatin1String("tour");
    signIn(stack, doctor, guidance);
    DemoLiveSessions patients(stack, doctor);
    auto& home = HomeController::to();
    // Both healthy: nothing asks a layer to step aside.
    for (const DemoLiveSession* healthy : {first, second}) {
      QVERIFY(patients.play(*healthy, SimScenario::normal));
      QTRY_VERIFY_WITH_TIMEOUT(home.indexOfPatient(healthy->patientId) >= 0 &&
                                   !home.activePatients()[home.indexOfPatient(healthy->patientId)]
                                        .sessionData.value()
                                        .sessionInstanceId.isEmpty(),
                               kWait);
    }

    QPointer<QWidget> layer;
    QPlainTextEdit* typed = nullptr;
    openLayer(app, patients, *finishing, cover, layer, typed);
    QVERIFY(layer && layer->isVisible());
    if (typed != nullptr) QTest::keyClicks(typed, QStringLiteral("Calmer today"));
    QVERIFY(!home.patientNeedsAttention());

    ConsoleStack::showCardOf(app, first->patientId);
    LeftSection* left = shownPager(app);
    QVERIFY(left);
    // The dots take no click: what lies under them is their own row, not a layer.
    QTRY_VERIFY(reachable(app, left->navigationRow()));
    QVERIFY(uncovered(app, left->findChild<QWidget*>(QStringLiteral("home_session_dots"))));
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cockpit_under_") + cover, 120);
    // The arrows, clicked as the doctor does, turn the pager to the other patient.
    while (left->currentPage() != home.indexOfPatient(second->patientId)) {
      const int from = left->currentPage();
      QWidget* arrow = home.indexOfPatient(second->patientId) > from ? static_cast<QWidget*>(left->nextButton())
                                                                     : static_cast<QWidget*>(left->previousButton());
      QTRY_VERIFY_WITH_TIMEOUT(reachable(app, arrow), kWait);
      windowClick(app, arrow);
      QTRY_VERIFY(left->currentPage() != from);
    }
    QWidget* terminate = onCardOf(app, second->patientId, "session_card_terminate");
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, terminate), kWait);
    windowClick(app, terminate);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, second->patientId, "session_card_confirm_terminate")), kWait);
    windowClick(app, onCardOf(app, second->patientId, "session_card_confirm_terminate"));
    QTRY_VERIFY_WITH_TIMEOUT(patients.received(second->patientId, "terminate"), kWait);

    QVERIFY(layer && layer->isVisible());
    if (typed != nullptr) QCOMPARE(typed->toPlainText(), QStringLiteral("Calmer today"));
    patients.simulator.stop();
  }

  // The window resized while a layer is up: in every frame drawn from the
  // resize on, each live card shows as the card itself draws, neither under
  // the layer where it stood before nor with the dim it had there.
  void aResizedWindowShowsTheLiveCardsUndimmed_data() {
    QTest::addColumn<QString>("cover");
    QTest::newRow("first-visit carousel") << "carousel";
    QTest::newRow("tour step") << "tour";
    QTest::newRow("session completed") << "completion";
    QTest::newRow("support form") << "support";
  }
  void aResizedWindowShowsTheLiveCardsUndimmed() {
    QFETCH(QString, cover);
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* first = stack.live(doctor, "normal");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(first && finishing);
    signIn(stack, doctor, cover == QLatin1String("carousel") || cover == QLatin1String("tour"));
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*first, SimScenario::normal));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(first->patientId) >= 0, kWait);
    QPointer<QWidget> layer;
    QPlainTextEdit* typed = nullptr;
    openLayer(app, patients, *finishing, cover, layer, typed);
    QVERIFY(layer && layer->isVisible());
    ConsoleStack::showCardOf(app, first->patientId);
    // Each frame is looked at as soon as it is drawn: the live values that
    // change ten times a second have no turn of the loop to come in between.
    FrameWatch frames(app);
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080), QSize(1366, 768)}) {
      app.resize(size);
      QTRY_COMPARE(app.size(), size);
      // The first frame at the new size and those the live values bring after
      // it; a card left dimmed stays so in each of them.
      QTRY_VERIFY_WITH_TIMEOUT(frames.framesAt(size) >= 3 || frames.faultyFrames() > 0, kWait);
      QVERIFY2(frames.faultyFrames() == 0, qPrintable(frames.firstFault()));
    }
    patients.simulator.stop();
  }

  // A doctor's first sign-in while a healthy session runs: the welcome
  // carousel leaves the live card uncovered, and its Terminate takes the click.
  void theFirstVisitLeavesHealthyLiveCardsClickable() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    QVERIFY(steady);
    signIn(stack, doctor, true);
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*steady, SimScenario::normal));
    ConsoleStack::showCardOf(app, steady->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(
        !HomeController::to().activePatients()[HomeController::to().indexOfPatient(steady->patientId)]
             .sessionData.value()
             .sessionInstanceId.isEmpty(),
        kWait);
    auto* carousel = qobject_cast<OnboardingCarouselView*>(named(app, "app_onboarding_carousel"));
    QVERIFY(carousel && carousel->isVisible());
    QVERIFY(!SpotlightController::to().isHeld());

    QWidget* terminate = onCardOf(app, steady->patientId, "session_card_terminate");
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, terminate), kWait);
    // The carousel's own buttons stay usable beside the card.
    QVERIFY(reachable(app, carousel->nextButton()));
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cover_first_visit_live_card"), 120);
    windowClick(app, terminate);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, steady->patientId, "session_card_confirm_terminate")), kWait);
    windowClick(app, onCardOf(app, steady->patientId, "session_card_confirm_terminate"));
    QTRY_VERIFY_WITH_TIMEOUT(patients.received(steady->patientId, "terminate"), kWait);
    QVERIFY(carousel->isVisible());
    patients.simulator.stop();
  }

  // A doctor's first sign-in with no session running: the empty session card
  // holds no patient, so the welcome carousel stands in the middle of the
  // window over all of it, the empty card's buttons included.
  void theFirstVisitWithNoLivePatientCoversTheWholeWindow() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[1];
    QVERIFY(stack.live(doctor, "normal") == nullptr);
    signIn(stack, doctor, true);
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().liveListAnswered(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(named(app, "spotlight_add_patient_cta") != nullptr, kWait);
    auto* carousel = qobject_cast<OnboardingCarouselView*>(named(app, "app_onboarding_carousel"));
    QVERIFY(carousel && carousel->isVisible());
    QWidget* card = named(app, "onboarding_carousel_card");
    QVERIFY(card);
    const QPoint middle = QRect(card->mapTo(&app, QPoint(0, 0)), card->size()).center();
    QTRY_VERIFY2(qAbs(middle.x() - app.rect().center().x()) <= 1 && qAbs(middle.y() - app.rect().center().y()) <= 1,
                 qPrintable(QStringLiteral("card centred at %1,%2").arg(middle.x()).arg(middle.y())));
    QVERIFY(carousel->mask().isEmpty());
    for (const char* name : {"spotlight_add_patient_cta", "spotlight_schedule_session_cta"}) {
      QVERIFY2(!reachable(app, named(app, name)), name);
    }
    QVERIFY(reachable(app, carousel->nextButton()));
  }

  // While a session runs, each step of the home tour stands beside its hole:
  // its card covers neither the live card nor what the step describes, and
  // where there is room next to the hole clear of the live card it stands there
  // rather than below the live card.
  void aTourCardStandsBesideItsTargetNextToALiveCard_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void aTourCardStandsBesideItsTargetNextToALiveCard() {
    QFETCH(QSize, size);
    WholeConsole stack;
    QVERIFY(stack.start(size));
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    QVERIFY(steady);
    signIn(stack, doctor, true);
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*steady, SimScenario::normal));
    ConsoleStack::showCardOf(app, steady->patientId);
    skipCarousel(app);
    auto& spotlight = SpotlightController::to();
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);

    // Steps with room beside their hole, clear of the live card.
    const QStringList roomBeside{QStringLiteral("spotlight_patient_search_bar"),
                                 QStringLiteral("spotlight_overview_card"),
                                 QStringLiteral("spotlight_todays_schedule_section")};
    // The positioner's gap between card and hole.
    const double gap = 12 * Responsive::fromSize(QSizeF(app.size())).scaleW;
    while (!target().isEmpty()) {
      const QString step = target();
      SpotlightOverlay* overlay = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((overlay = SpotlightOverlay::of(spotlight)) != nullptr, kWait);
      // The blank session card's two buttons are not there while a session runs.
      const bool targetShown = SpotlightController::findTarget(step) != nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(overlay->holeRect().has_value() || !targetShown, kWait);
      QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(50)));
      const QRectF hole = overlay->holeRect().value_or(QRectF());
      const QRect card = QRect(overlay->card()->mapTo(&app, overlay->card()->boxRect().topLeft()),
                               overlay->card()->boxRect().size());
      const QRegion live = liveCardsIn(app);
      QVERIFY(!live.isEmpty());
      QVERIFY2(!live.intersects(overlay->card()->geometry()),
               qPrintable(step + QStringLiteral(": card ") + rectText(card) + QStringLiteral(" over the live card ") +
                          rectText(live.boundingRect())));
      QVERIFY2(hole.isEmpty() || !hole.intersects(QRectF(card)),
               qPrintable(step + QStringLiteral(": card ") + rectText(card) + QStringLiteral(" over its hole ") +
                          rectText(hole)));
      if (roomBeside.contains(step)) {
        const double dx = std::max({0.0, hole.left() - card.right() - 1, card.left() - hole.right()});
        const double dy = std::max({0.0, hole.top() - card.bottom() - 1, card.top() - hole.bottom()});
        QVERIFY2(std::hypot(dx, dy) <= gap + 2,
                 qPrintable(step + QStringLiteral(": card ") + rectText(card) + QStringLiteral(" away from its hole ") +
                            rectText(hole)));
      }
      if (step == QLatin1String("spotlight_todays_schedule_section")) {
        ConsoleStack::grabAtBothSizes(app, QStringLiteral("cover_tour_card_beside_schedule"), 120);
      }
      auto* next = overlay->card()->nextButton();
      QTRY_VERIFY_WITH_TIMEOUT(reachable(app, next), kWait);
      windowClick(app, next);
      QTRY_VERIFY_WITH_TIMEOUT(target() != step, kWait);
    }
    patients.simulator.stop();
  }

  // A first visit while a patient is in trouble and another finishes her
  // session: once the trouble is dealt with, nothing says the introduction
  // waits for a patient any longer, though it still waits for the finished
  // session's dialog, which shows for itself.
  void theIntroductionsWaitNoteGoesWithItsReason() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* failing = stack.live(doctor, "device-error");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(failing && finishing);
    signIn(stack, doctor, true);
    auto* carousel = qobject_cast<OnboardingCarouselView*>(named(app, "app_onboarding_carousel"));
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*failing, SimScenario::deviceError));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().patientNeedsAttention(), kWait);
    QTRY_VERIFY(carousel->isHidden());
    QTRY_VERIFY(LiveCover::waitNoteText(&app).contains(QLatin1String("The introduction waits")));
    auto& completion = SessionCompletionService::to();
    QVERIFY(patients.play(*finishing, SimScenario::completion));
    QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);

    ConsoleStack::showCardOf(app, failing->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, failing->patientId, "error_dialog_resume")), kWait);
    windowClick(app, onCardOf(app, failing->patientId, "error_dialog_resume"));
    QTRY_VERIFY_WITH_TIMEOUT(!HomeController::to().patientNeedsAttention(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QWidget*>(completion.dialog()) != nullptr &&
                                 qobject_cast<QWidget*>(completion.dialog())->isVisible(),
                             kWait);
    QVERIFY(SpotlightController::to().isHeld());
    QVERIFY(carousel->isHidden());
    QTRY_COMPARE(LiveCover::waitNoteText(&app), QString());
    QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(50)));
    QCOMPARE(LiveCover::waitNoteText(&app), QString());
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cover_no_note_after_the_error"), 120);
    patients.simulator.stop();
  }

  // A running tour that steps aside for a patient says why; a patients tour
  // asked for meanwhile waits for its own page: back on Home it takes no
  // click, and it shows once the doctor opens the patients page.
  void aGuideSteppingAsideSaysWhyAndComesBackOnItsPage() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* pausing = stack.live(doctor, "normal");
    QVERIFY(pausing);
    signIn(stack, doctor, true);
    skipCarousel(app);
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    auto& spotlight = SpotlightController::to();
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible());
    QCOMPARE(LiveCover::waitNoteText(&app), QString());

    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*pausing, SimScenario::paused));
    QTRY_VERIFY_WITH_TIMEOUT(spotlight.isHeld(), kWait);
    QVERIFY(SpotlightOverlay::of(spotlight)->isHidden());
    QCOMPARE(LiveCover::waitNoteText(&app), SpotlightController::kHeldText);
    QCoro::waitFor(spotlight.cancel());
    QTRY_COMPARE(LiveCover::waitNoteText(&app), QString());

    // The patients tour, asked for while the patient still waits.
    windowClick(app, named(app, "spotlight_patients_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(DashboardController::to().pageIndex(), static_cast<int>(DashboardController::patients),
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patients_nav_tab"), kWait);
    QVERIFY(SpotlightOverlay::of(spotlight)->isHidden());
    QCOMPARE(LiveCover::waitNoteText(&app), SpotlightController::kHeldText);

    // Home, where the doctor ends the paused session.
    windowClick(app, named(app, "spotlight_home_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(DashboardController::to().pageIndex(), static_cast<int>(DashboardController::home), kWait);
    ConsoleStack::showCardOf(app, pausing->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, pausing->patientId, "error_dialog_terminate")), kWait);
    windowClick(app, onCardOf(app, pausing->patientId, "error_dialog_terminate"));
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, pausing->patientId, "error_dialog_confirm_terminate")), kWait);
    windowClick(app, onCardOf(app, pausing->patientId, "error_dialog_confirm_terminate"));
    QTRY_VERIFY_WITH_TIMEOUT(patients.received(pausing->patientId, "terminate"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!spotlight.isHeld(), kWait);
    QCOMPARE(LiveCover::waitNoteText(&app), QString());

    // Not on Home: the click on "Patients" is the doctor's, and the tour shows there.
    QVERIFY(reachable(app, named(app, "spotlight_patients_nav_tab")));
    windowClick(app, named(app, "spotlight_patients_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(DashboardController::to().pageIndex(), static_cast<int>(DashboardController::patients),
                              kWait);
    QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
    QCOMPARE(target(), QStringLiteral("spotlight_patients_nav_tab"));
    QVERIFY(!spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:patients_tour")));
    patients.simulator.stop();
  }
};

QTEST_MAIN(TestLiveCoverStack)
#include "tst_live_cover_stack.moc"
