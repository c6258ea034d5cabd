// What may cover the window next to the live cards, in the running console
// with the real broker, the patient simulator and the demo clinic: nothing
// takes a click meant for a live patient's Resume or Terminate, what steps
// aside says why, and comes back as it was.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "features/home/screens/left_section.h"
#include "features/home/widgets/session_nav_button.h"
#include "core/utils/responsive.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/installer_ready_snackbar.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/snack_host.h"
#include "live/mqtt_client_service.h"
#include "state/home/dashboard_controller.h"
#include "state/installer_update_controller.h"
#include "state/installer_update_presenter.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/network_controller.h"
#include "state/session_completion_service.h"
#include "state/spotlight_controller.h"
#include "features/auth/auth_navigation.h"
#include "kit/widgets/navigator.h"
#include "support/auth_screen_harness.h"
#include "support/display_keys.h"
#include "support/layout_checks.h"
#include "support/frame_watch.h"
#include "support/patient_simulator.h"
#include "support/readable_text.h"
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
  QWidget* help = nullptr;
  QTRY_VERIFY((help = named(app, "help_floating_button")) != nullptr);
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

QString rectText(const QRectF& rect) {
  return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Empty when the widget stands whole in the window, clear of the live cards; otherwise where it stands.
QString besideTheLiveCards(QWidget& app, QWidget* widget) {
  if (widget == nullptr || !widget->isVisible()) return QStringLiteral("not shown");
  const QRect box = LayoutChecks::rectIn(widget, &app);
  const QRegion live = liveCardsIn(app);
  if (!live.intersects(box) && app.rect().contains(box)) return {};
  return rectText(box) + QStringLiteral(" against the live cards ") + rectText(live.boundingRect()) +
         QStringLiteral(" in ") + rectText(app.rect());
}

// Chooses the category at `row` of the support form as the doctor does: a
// click opens its list, a click on the row picks it.
void chooseCategory(QWidget& app, int row) {
  auto* combo = qobject_cast<QComboBox*>(named(app, "support_issue_category"));
  QVERIFY(combo);
  windowClick(app, combo);
  QAbstractItemView* list = combo->view();
  QTRY_VERIFY(list->isVisible());
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  QWidget* popup = list->window();
  QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(popup, at));
  QTRY_VERIFY(!list->isVisible());
  QCOMPARE(combo->currentIndex(), row);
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
    skipTheIntroduction(app);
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
      skipTheIntroduction(app);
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

  // The session-completed dialog asks "Discard observation?" when another
  // patient's device fails: the dialog steps aside, the doctor resumes that
  // patient, and the dialog comes back below its own question, which keeps
  // the keyboard. Its answer then closes only what it was asked about; a
  // dialog that goes while it asks takes its question along.
  void aDialogReturnsBelowItsOwnQuestion_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Escape, then asked again and discarded") << "escape";
    QTest::newRow("Keep editing, then Generate Report") << "keep";
    QTest::newRow("the dialog goes while it asks") << "dialog goes";
  }
  void aDialogReturnsBelowItsOwnQuestion() {
    QFETCH(QString, answer);
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* failing = stack.live(doctor, "device-error");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(failing && finishing);
    signIn(stack, doctor);
    DemoLiveSessions patients(stack, doctor);
    auto& completion = SessionCompletionService::to();
    QVERIFY(patients.play(*finishing, SimScenario::completion));
    QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);
    const QPointer<SessionCompletionDialog> dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
    QPlainTextEdit* box = dialog->observationPanel()->box();
    QTRY_VERIFY(reachable(app, box));
    windowClick(app, box);
    typeOnDisplay(app.windowHandle(), QStringLiteral("Calmer today"));
    QTRY_COMPARE(box->toPlainText(), QStringLiteral("Calmer today"));
    QWidget* close = named(app, "clinical_observation_close");
    windowClick(app, close);
    QTRY_VERIFY(reachable(app, named(app, "discard_observation_confirm_no")));
    const QPointer<QWidget> question = named(app, "discard_observation_confirm");

    QVERIFY(patients.play(*failing, SimScenario::deviceError));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().patientNeedsAttention(), kWait);
    QTRY_VERIFY(!dialog->isVisible());
    ConsoleStack::showCardOf(app, failing->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, failing->patientId, "error_dialog_resume")), kWait);
    windowClick(app, onCardOf(app, failing->patientId, "error_dialog_resume"));
    QTRY_VERIFY_WITH_TIMEOUT(patients.received(failing->patientId, "resume"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!HomeController::to().patientNeedsAttention(), kWait);

    // Back, and below its question: the question's answers take the clicks, not the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(dialog && dialog->isVisible(), kWait);
    QVERIFY(question && question->isVisible());
    QTRY_VERIFY(reachable(app, named(app, "discard_observation_confirm_no")));
    QVERIFY(reachable(app, named(app, "discard_observation_confirm_yes")));
    QVERIFY(!reachable(app, close));
    QVERIFY(!reachable(app, dialog->observationPanel()->actionButton()));
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cover_dialog_below_its_question"), 120);

    if (answer == QLatin1String("escape")) {
      QVERIFY(tapKey(app.windowHandle(), Qt::Key_Escape));
      QTRY_VERIFY(!question);
      QVERIFY(dialog && dialog->isVisible());
      QCOMPARE(box->toPlainText(), QStringLiteral("Calmer today"));
      // The close icon asks again, and this time the doctor lets the text go.
      QTRY_VERIFY(reachable(app, close));
      windowClick(app, close);
      QTRY_VERIFY(reachable(app, named(app, "discard_observation_confirm_yes")));
      windowClick(app, named(app, "discard_observation_confirm_yes"));
      QTRY_VERIFY(!completion.isDialogueOpen());
      QTRY_VERIFY(!dialog);
    } else if (answer == QLatin1String("keep")) {
      windowClick(app, named(app, "discard_observation_confirm_no"));
      QTRY_VERIFY(!question);
      QTRY_VERIFY(reachable(app, dialog->observationPanel()->actionButton()));
      windowClick(app, dialog->observationPanel()->actionButton());
      QTRY_VERIFY_WITH_TIMEOUT(!completion.isDialogueOpen(), kWait);
    } else {
      completion.closeDialogueOf(completion.patientHashId());
      QTRY_VERIFY(!dialog);
      QTRY_VERIFY(!question);
    }
    // No question is left over the window once its dialog is gone.
    QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(50)));
    QCOMPARE(named(app, "discard_observation_confirm"), nullptr);
    patients.simulator.stop();
  }

  // A popup of the home page is open (the schedule's calendar, a schedule
  // row's ⋮ menu) when another patient's device fails, or is opened once the
  // error shows: the doctor's first click on Resume, through the window,
  // reaches the patient.
  void theFirstClickOnResumeActsUnderAPopup_data() {
    QTest::addColumn<QString>("popup");
    QTest::addColumn<bool>("openedFirst");
    QTest::newRow("calendar, then the error") << "calendar" << true;
    QTest::newRow("schedule menu, then the error") << "menu" << true;
    QTest::newRow("the error, then the calendar") << "calendar" << false;
    QTest::newRow("the error, then the schedule menu") << "menu" << false;
  }
  void theFirstClickOnResumeActsUnderAPopup() {
    QFETCH(QString, popup);
    QFETCH(bool, openedFirst);
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* failing = stack.live(doctor, "device-error");
    QVERIFY(failing);
    signIn(stack, doctor);
    DemoLiveSessions patients(stack, doctor);
    const bool calendar = popup == QLatin1String("calendar");
    // The pill, or the first row's ⋮ in sight.
    const auto opener = [&]() -> QWidget* {
      for (QWidget* each : app.findChildren<QWidget*>(calendar ? "schedule_date_selector" : "schedule_card_more")) {
        if (reachable(app, each)) return each;
      }
      return nullptr;
    };
    const auto openPopup = [&] {
      QTRY_VERIFY_WITH_TIMEOUT(opener() != nullptr, kWait);
      windowClick(app, opener());
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      QCOMPARE(QApplication::activePopupWidget()->objectName(),
               calendar ? QStringLiteral("schedule_calendar_popup") : QStringLiteral("schedule_card_menu"));
    };
    if (openedFirst) openPopup();
    if (QTest::currentTestFailed()) return;
    QVERIFY(patients.play(*failing, SimScenario::deviceError));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().patientNeedsAttention(), kWait);
    ConsoleStack::showCardOf(app, failing->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(onCardOf(app, failing->patientId, "error_dialog_resume") != nullptr, kWait);
    if (!openedFirst) openPopup();
    if (QTest::currentTestFailed()) return;
    QWidget* resume = onCardOf(app, failing->patientId, "error_dialog_resume");
    windowClick(app, resume);
    QTRY_VERIFY_WITH_TIMEOUT(patients.received(failing->patientId, "resume"), kWait);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    patients.simulator.stop();
  }

  // An update is ready to install on the sign-in screen, or once the welcome
  // carousel is up beside a live card: its "Relaunch Now" stays above the
  // carousel's dim, and takes the doctor's click there.
  void aMessageAboveTheCarouselTakesItsClick_data() {
    QTest::addColumn<bool>("beforeSignIn");
    QTest::newRow("ready on the sign-in screen") << true;
    QTest::newRow("ready over the carousel") << false;
  }
  void aMessageAboveTheCarouselTakesItsClick() {
    QFETCH(bool, beforeSignIn);
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    if (beforeSignIn) {
      QTRY_COMPARE_WITH_TIMEOUT(ConsoleStack::topScreen(), QStringLiteral("LoginScreen"), kWait);
      InstallerUpdateController::presenter()->showInstallerReady(QStringLiteral("2.5.0"));
    }
    signIn(stack, doctor, true);
    DemoLiveSessions patients(stack, doctor);
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    QVERIFY(steady && patients.play(*steady, SimScenario::normal));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(steady->patientId) >= 0, kWait);
    auto* carousel = qobject_cast<OnboardingCarouselView*>(named(app, "app_onboarding_carousel"));
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel->nextButton()), kWait);
    if (!beforeSignIn) InstallerUpdateController::presenter()->showInstallerReady(QStringLiteral("2.5.0"));
    ConsoleStack::grabAtBothSizes(
        app, QStringLiteral("cover_carousel_and_update_message_") + (beforeSignIn ? "first" : "last"), 120);
    QWidget* relaunch = nullptr;
    QTRY_VERIFY((relaunch = named(app, "snackbar_action")) != nullptr);
    QSignalSpy clicked(qobject_cast<QAbstractButton*>(relaunch), &QAbstractButton::clicked);
    QTRY_VERIFY(reachable(app, relaunch));
    windowClick(app, relaunch);
    QCOMPARE(clicked.count(), 1);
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

  // A doctor's first sign-in while a healthy session runs, at either window
  // size: the welcome carousel leaves the live card uncovered and its
  // Terminate takes the click, its own buttons work beside the card, and the
  // home tour follows it.
  void theFirstVisitLeavesHealthyLiveCardsClickable_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void theFirstVisitLeavesHealthyLiveCardsClickable() {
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
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel->nextButton()), kWait);
    QCOMPARE(LiveCover::waitNoteText(&app), QString());
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cover_first_visit_live_card"), 120);
    windowClick(app, terminate);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, onCardOf(app, steady->patientId, "session_card_confirm_terminate")), kWait);
    windowClick(app, onCardOf(app, steady->patientId, "session_card_confirm_terminate"));
    QTRY_VERIFY_WITH_TIMEOUT(patients.received(steady->patientId, "terminate"), kWait);
    QVERIFY(carousel->isVisible());

    // Through the carousel with its buttons, and on to the home tour.
    windowClick(app, carousel->nextButton());
    QTRY_COMPARE(carousel->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel->skipButton()), kWait);
    windowClick(app, carousel->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    SpotlightOverlay* overlay = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((overlay = SpotlightOverlay::of(SpotlightController::to())) != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, overlay->card()->nextButton()), kWait);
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
    // The first-visit carousel is skipped before the session starts.
    skipTheIntroduction(app);
    auto& spotlight = SpotlightController::to();
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*steady, SimScenario::normal));
    ConsoleStack::showCardOf(app, steady->patientId);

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

  // Each layer that would stand over the live card, opened as the doctor does
  // while a session runs: at either window size it stands whole in the room
  // beside the live cards, its text uncut and readable, and stays put while
  // the doctor works in it.
  void aLayerStandsWholeBesideTheLiveCards_data() {
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QSize>("size");
    for (const char* cover : {"document", "support", "carousel", "completion"}) {
      for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        QTest::addRow("%s at %dx%d", cover, size.width(), size.height()) << QString::fromLatin1(cover) << size;
      }
    }
  }
  void aLayerStandsWholeBesideTheLiveCards() {
    QFETCH(QString, cover);
    QFETCH(QSize, size);
    WholeConsole stack;
    QVERIFY(stack.start(size));
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(steady && finishing);
    signIn(stack, doctor, cover == QLatin1String("carousel"));
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*steady, SimScenario::normal));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(steady->patientId) >= 0, kWait);
    ConsoleStack::showCardOf(app, steady->patientId);
    QPointer<QWidget> layer;
    QPlainTextEdit* typed = nullptr;
    if (cover == QLatin1String("carousel")) {
      layer = app.findChild<QWidget*>(QStringLiteral("app_onboarding_carousel"));
    } else {
      openLayer(app, patients, *finishing, cover, layer, typed);
    }
    QVERIFY(layer);
    auto* carousel = qobject_cast<OnboardingCarouselView*>(layer.data());
    QWidget* card = cover == QLatin1String("carousel") ? layer->findChild<QWidget*>(QStringLiteral("onboarding_carousel_card"))
                    : cover == QLatin1String("support") ? app.findChild<QWidget*>(QStringLiteral("support_issue_dialog"))
                                                        : layer.data();
    QVERIFY(card);

    QTRY_VERIFY2_WITH_TIMEOUT(besideTheLiveCards(app, card).isEmpty(), qPrintable(besideTheLiveCards(app, card)), kWait);
    QVERIFY2(ReadableText::cutOff(*card).isEmpty(), qPrintable(ReadableText::describe(ReadableText::cutOff(*card))));
    QVERIFY2(ReadableText::smallerThan(*card).isEmpty(), qPrintable(ReadableText::describe(ReadableText::smallerThan(*card))));
    QCOMPARE(LiveCover::waitNoteText(&app), QString());
    LayoutChecks::grab(app, QStringLiteral("cover_beside_") + cover);

    if (carousel != nullptr) {
      // Every page's picture whole and big enough for its words to be read,
      // or, in a narrower card, its words set apart at a readable size.
      auto* pages = card->findChild<QWidget*>(QStringLiteral("onboarding_carousel_pages"));
      for (int page = 0; page < carousel->pageCount(); ++page) {
        QTRY_COMPARE(carousel->currentIndex(), page);
        auto* picture = pages->findChild<QWidget*>(QStringLiteral("onboarding_carousel_page_%1").arg(page));
        auto* words = pages->findChild<QWidget*>(QStringLiteral("onboarding_carousel_words_%1").arg(page));
        QVERIFY(picture && words);
        QVERIFY(card->rect().contains(LayoutChecks::rectIn(pages->parentWidget(), card)));
        QVERIFY2(besideTheLiveCards(app, card).isEmpty(), qPrintable(besideTheLiveCards(app, card)));
        // The live cards still fill in as the test runs, and the card re-fits
        // beside them, whole or apart: each look takes the page as it stands.
        const auto unreadable = [&]() -> QString {
          if (words->isVisible()) return ReadableText::describe(ReadableText::smallerThan(*words));
          if (LayoutChecks::rectIn(picture, pages) != pages->rect()) {
            return QStringLiteral("words hidden, picture at ") + rectText(LayoutChecks::rectIn(picture, pages)) +
                   QStringLiteral(" in pages of ") + rectText(pages->rect());
          }
          const double smallest = ReadableText::smallestSvgText(AppOnboardingCarousel::images().at(page), picture->width());
          return smallest >= ReadableText::kMinPixels ? QString() : QStringLiteral("words %1 px").arg(smallest);
        };
        QTRY_VERIFY2(unreadable().isEmpty(), qPrintable(unreadable()));
        if (page + 1 < carousel->pageCount()) windowClick(app, carousel->nextButton());
      }
      // The other size, and back: it stands beside the live cards at each, its text readable.
      const QSize other = size.width() < 1920 ? QSize(1920, 1080) : QSize(1366, 768);
      for (const QSize step : {other, size}) {
        app.resize(step);
        QTRY_COMPARE(app.size(), step);
        QTRY_VERIFY2(besideTheLiveCards(app, card).isEmpty(), qPrintable(besideTheLiveCards(app, card)));
        QVERIFY2(ReadableText::smallerThan(*card).isEmpty(),
                 qPrintable(ReadableText::describe(ReadableText::smallerThan(*card))));
        QCOMPARE(LiveCover::waitNoteText(&app), QString());
      }
    } else if (cover == QLatin1String("support")) {
      // The form stays where it stands as the doctor picks a category...
      const QRect placed = LayoutChecks::rectIn(card, &app);
      chooseCategory(app, 2);
      QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(50)));
      QCOMPARE(LayoutChecks::rectIn(card, &app), placed);
      // ...and comes back to it whole after a resize and back.
      const QSize other = size.width() < 1920 ? QSize(1920, 1080) : QSize(1366, 768);
      for (const QSize step : {other, size}) {
        app.resize(step);
        QTRY_COMPARE(app.size(), step);
        QTRY_VERIFY2(besideTheLiveCards(app, card).isEmpty(), qPrintable(besideTheLiveCards(app, card)));
      }
      QTRY_COMPARE(LayoutChecks::rectIn(card, &app), placed);
      auto* body = card->findChild<QScrollArea*>(QStringLiteral("support_issue_body"));
      QTRY_VERIFY(!body->verticalScrollBar()->isVisible());
      QWidget* submit = named(app, "support_issue_submit");
      QVERIFY(body->viewport()->rect().contains(LayoutChecks::rectIn(submit, body->viewport())));
      // Its close button closes it at the first click.
      windowClick(app, named(app, "support_issue_close"));
      QTRY_VERIFY(layer == nullptr || !layer->isVisible());
    }
    patients.simulator.stop();
  }

  // A message along the top ("Report queued", an update ready to install)
  // while a session runs: it stands clear of the live card, whole in the window.
  void aMessageAlongTheTopLeavesTheLiveCardsUncovered_data() {
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      QTest::addRow("report queued at %dx%d", size.width(), size.height()) << false << size;
      QTest::addRow("update ready at %dx%d", size.width(), size.height()) << true << size;
    }
  }
  void aMessageAlongTheTopLeavesTheLiveCardsUncovered() {
    QFETCH(bool, withAction);
    QFETCH(QSize, size);
    WholeConsole stack;
    QVERIFY(stack.start(size));
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    QVERIFY(steady);
    signIn(stack, doctor);
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*steady, SimScenario::normal));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(steady->patientId) >= 0, kWait);
    ConsoleStack::showCardOf(app, steady->patientId);
    if (withAction) {
      showInstallerReadySnackbar(QStringLiteral("2.4.1"), [] {});
    } else {
      showProgressSnack(QStringLiteral("Report queued. Waiting to start…"));
    }
    auto* host = dynamic_cast<SnackHost*>(snackPresenter());
    QVERIFY(host);
    const QPointer<SnackBarFrame> message = host->current();
    QVERIFY(message);
    // Where it slides to, and where it is once it has slid in.
    const QRect target = message->targetGeometry();
    const QRegion live = liveCardsIn(app);
    QVERIFY2(!live.intersects(target) && app.rect().contains(target),
             qPrintable(rectText(target) + QStringLiteral(" against the live cards ") + rectText(live.boundingRect())));
    QTRY_VERIFY2(message && message->isVisible() && message->pos() == message->targetGeometry().topLeft(),
                 qPrintable(message ? rectText(message->geometry()) + QStringLiteral(" sliding to ") +
                                          rectText(message->targetGeometry())
                                    : QStringLiteral("gone")));
    QVERIFY2(besideTheLiveCards(app, message).isEmpty(), qPrintable(besideTheLiveCards(app, message)));
    QVERIFY2(ReadableText::cutOff(*message).isEmpty(), qPrintable(ReadableText::describe(ReadableText::cutOff(*message))));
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
  // At the smallest window, with the introduction waiting for a patient and
  // its line along the bottom: the schedule scrolled to its end shows its
  // last card's status and menu above the line, and a click on the menu opens it.
  void theWaitingLineLeavesTheScheduleWhole() {
    WholeConsole stack;
    QVERIFY(stack.start(QSize(1366, 768)));
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* pausing = stack.live(doctor, "normal");
    QVERIFY(pausing);
    signIn(stack, doctor, true);
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*pausing, SimScenario::paused));
    QTRY_VERIFY_WITH_TIMEOUT(!LiveCover::waitNoteText(&app).isEmpty(), kWait);
    QWidget* note = named(app, "cover_wait_note");
    QVERIFY(note);
    auto* list = qobject_cast<QScrollArea*>(named(app, "schedule_list"));
    QVERIFY(list);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QWidget* last = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
      last = nullptr;
      for (QWidget* card : list->widget()->findChildren<QWidget*>(QStringLiteral("schedule_card"))) {
        if (card->isVisible() && (last == nullptr || card->y() > last->y())) last = card;
      }
      return last != nullptr;
    }(), kWait);
    const QRect line = LayoutChecks::rectIn(note, &app);
    // In its own room along the bottom, not wandering up over the page for want of one.
    QVERIFY2(line.bottom() > app.height() - 60, qPrintable(QStringLiteral("the line stands at y %1").arg(line.y())));
    for (const char* part : {"schedule_card_status", "schedule_card_more"}) {
      QWidget* control = last->findChild<QWidget*>(QLatin1String(part));
      QVERIFY2(control && control->isVisible(), part);
      const QRect at = LayoutChecks::rectIn(control, &app);
      QVERIFY2(!at.intersects(line), qPrintable(QStringLiteral("%1 at y %2 under the line at y %3").arg(part).arg(at.y()).arg(line.y())));
      QVERIFY2(LayoutChecks::rectIn(list->viewport(), &app).contains(at), part);
    }
    LayoutChecks::grab(app, QStringLiteral("cover_line_beside_the_schedule"));
    QWidget* more = last->findChild<QWidget*>(QStringLiteral("schedule_card_more"));
    QTRY_VERIFY(reachable(app, more));
    windowClick(app, more);
    QTRY_VERIFY(named(app, "schedule_card_menu") != nullptr);
    patients.simulator.stop();
  }

  void aGuideSteppingAsideSaysWhyAndComesBackOnItsPage() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* pausing = stack.live(doctor, "normal");
    QVERIFY(pausing);
    signIn(stack, doctor, true);
    skipTheIntroduction(app);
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
