// The guided tours as start-up wires them, against the demo clinic on the
// stand-in backend: a new doctor sees the carousel and the home tour once,
// the patients and resources tours once; the clinic's second doctor starts afresh.
// A patient's live error or finished session sends every guidance layer out of
// the way until it is dealt with.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/constants/build_settings.h"
#include "core/services/key_value_store.h"
#include "core/utils/link_opener.h"
#include "core/utils/design_scale.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/how_to/screens/how_to_panel.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_list_model.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/navigator.h"
#include "live/mqtt_client_service.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
#include "state/resources/pdf_viewer_controller.h"
#include "state/spotlight_controller.h"
#include "support/auth_screen_harness.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/stand_in_backend.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;

QString target() { return SpotlightController::to().currentTargetId().value_or(QString()); }

void realClick(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center()); }

// Settled once a home page was shown, the first-frame hooks it queues then
// have run, and the tour settle delay they may start has passed. Seen here
// before the page sees it, so the turns queued behind the page's come after it.
struct FirstFrameWatch : QObject {
  FirstFrameWatch() { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!shown && event->type() == QEvent::Show &&
        watched->objectName() == QLatin1String("home_patient_dashboard_screen")) {
      shown = true;
      QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(0, this, [this] {
          QTimer::singleShot(SpotlightController::settleDelay, this, [this] { settled = true; });
        });
      });
    }
    return false;
  }
  bool shown = false;
  bool settled = false;
};

// Whether the open patient's sessions, asked for again from now on, have come.
class SessionsReread {
 public:
  explicit SessionsReread(StandInBackend& backend) {
    QObject::connect(&backend, &StandInBackend::requestReceived, &_watching, [this](const QString& path) {
      if (path.contains(QLatin1String("/protocol/sessions/"))) _asked = true;
    });
    QObject::connect(&patientController(), &PatientController::patientSessionsV3Changed, &_watching,
                     [this] { _came = _came || _asked; });
  }
  void restart() { _asked = _came = false; }
  bool came() const { return _came; }

 private:
  bool _asked = false;
  bool _came = false;
  QObject _watching;
};
}  // namespace

using ConsoleStack::topScreen;

class TestGuidedToursStack : public QObject {
  Q_OBJECT

 private:
  static QWidget* find(OvraApp& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

  static void grab(OvraApp& app, const QString& name) { ConsoleStack::grabAtBothSizes(app, name, 120); }


  OnboardingCarouselView* carousel(OvraApp& app, const char* name) {
    return qobject_cast<OnboardingCarouselView*>(find(app, name));
  }

  // The first doctor's first visit: signed in, the welcome carousel up. Their
  // live session with a failing device; null when it could not be brought up.
  const DemoLiveSession* firstVisitWithAFailingPatient(WholeConsole& stack) {
    if (!stack.start()) return nullptr;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* failing = stack.live(doctor, "device-error");
    if (failing == nullptr) return nullptr;
    ConsoleStack::signIn(*stack.app, doctor.doctor);
    if (QTest::currentTestFailed()) return nullptr;
    const bool shown = QTest::qWaitFor([&] { return carousel(*stack.app, "app_onboarding_carousel") != nullptr; }, kWait);
    return shown ? failing : nullptr;
  }

  // A device error over the broker: its dialog up, and every guidance layer held.
  bool deviceErrorHoldsGuidance(OvraApp& app, DemoLiveSessions& sessions, const DemoLiveSession& failing) {
    return sessions.play(failing, SimScenario::deviceError) &&
           QTest::qWaitFor([&] { return onTheCardOf(app, failing.patientId, "error_dialog_resume") != nullptr; }, kWait) &&
           QTest::qWaitFor([] { return SpotlightController::to().isHeld(); }, kWait);
  }

  // Getting Started's first guide, asked for while a patient holds guidance: it says it waits.
  bool askForTheFirstGuide(OvraApp& app) {
    DashboardController::to().changePage(DashboardController::gettingStarted);
    if (!QTest::qWaitFor([&] { return reachable(app, find(app, "how_to_item_0")); }, kWait)) return false;
    realClick(find(app, "how_to_item_0"));
    return QTest::qWaitFor([&] { return find(app, "guide_snack") != nullptr; }, kWait);
  }

  // That patient's control on their card, the pager turned to it first: another
  // patient listed meanwhile, with a notice of their own, turns it away.
  static QWidget* onTheCardOf(OvraApp& app, const QString& patientId, const char* name) {
    QWidget* control = ConsoleStack::onCardOf(app, patientId, name);
    if (reachable(app, control)) return control;
    ConsoleStack::turnToCardOf(app, patientId);
    control = ConsoleStack::onCardOf(app, patientId, name);
    return reachable(app, control) ? control : nullptr;
  }

  // Back on Home, the doctor resumes the failing session: nothing holds guidance any longer.
  bool resumeFromHome(OvraApp& app, const DemoLiveSession& failing) {
    DashboardController::to().changePage(DashboardController::home);
    if (!QTest::qWaitFor([&] { return onTheCardOf(app, failing.patientId, "error_dialog_resume"); }, kWait)) {
      return false;
    }
    realClick(onTheCardOf(app, failing.patientId, "error_dialog_resume"));
    return QTest::qWaitFor([] { return !SpotlightController::to().isHeld(); }, kWait);
  }

  // The first visit's carousel and home tour closed as a doctor would, with "Skip".
  void skipTheFirstVisit(OvraApp& app) {
    auto* intro = carousel(app, "app_onboarding_carousel");
    QVERIFY(intro);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, intro->skipButton()), kWait);
    realClick(intro->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());
  }

  // The doctor's click on a side-menu item, once nothing lies over it.
  bool openFromTheSideMenu(OvraApp& app, const char* item, int page) {
    if (!QTest::qWaitFor([&] { return reachable(app, find(app, item)); }, kWait)) return false;
    realClick(find(app, item));
    return QTest::qWaitFor([&] { return DashboardController::to().pageIndex() == page; }, kWait);
  }

  void clickCard(const char* button) {
    // The step's target is named before its layer is built.
    QTRY_VERIFY(SpotlightOverlay::of(SpotlightController::to()));
    auto* control =
        SpotlightOverlay::of(SpotlightController::to())->card()->findChild<QPushButton*>(QLatin1String(button));
    QTRY_VERIFY(control && control->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(reachable(*control->window(), control), kWait);
    AuthScreenHarness::click(control);
  }

 private slots:
  void toursRunOncePerDoctor() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& first = *stack.clinic.doctors[0];
    DemoClinicDoctor& second = *stack.clinic.doctors[1];
    auto& spotlight = SpotlightController::to();
    // Each step named while the carousel is on screen.
    QStringList namedUnderTheCarousel;
    QObject watching;
    connect(&spotlight, &SpotlightController::currentTargetIdChanged, &watching, [&] {
      if (!target().isEmpty() && carousel(app, "app_onboarding_carousel") != nullptr) namedUnderTheCarousel << target();
    });
    ConsoleStack::signIn(app, first.doctor);

    // The app carousel first; the home tour waits for it to close.
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QVERIFY(!spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QCOMPARE(target(), QString());
    grab(app, QStringLiteral("tours_app_carousel_first"));
    AuthScreenHarness::click(carousel(app, "app_onboarding_carousel")->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    QVERIFY2(namedUnderTheCarousel.isEmpty(), qPrintable(namedUnderTheCarousel.join(QLatin1Char(' '))));
    QVERIFY(spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value());
    grab(app, QStringLiteral("tours_home_step_near_edge"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_patient_search_bar"));
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value());
    grab(app, QStringLiteral("tours_home_step_search"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_overview_card"));
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());
    QVERIFY(spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:home_tour")));

    // Patients: five steps; advancing past the last opens the patient carousel.
    AuthScreenHarness::click(find(app, "spotlight_patients_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patients_nav_tab"), kWait);
    for (const char* next : {"spotlight_patients_section_add_patient_button", "spotlight_patients_section_search_bar",
                             "spotlight_patients_status_filter_chips", "spotlight_patient_list_panel"}) {
      clickCard("spotlight_card_next");
      QTRY_COMPARE(target(), QString::fromLatin1(next));
    }
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value());
    grab(app, QStringLiteral("tours_patients_step_list"));
    clickCard("spotlight_card_next");
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "patient_onboarding_carousel") != nullptr, kWait);
    QVERIFY(spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:patients_tour")));
    OnboardingCarouselView* patients = carousel(app, "patient_onboarding_carousel");
    for (int i = 0; i < 3; ++i) AuthScreenHarness::click(patients->nextButton());
    QCOMPARE(patients->nextButton()->text(), QStringLiteral("Got it!"));
    AuthScreenHarness::click(patients->nextButton());
    QTRY_VERIFY(carousel(app, "patient_onboarding_carousel") == nullptr);

    // Resources: the folder step moves on when a folder opens.
    AuthScreenHarness::click(find(app, "spotlight_resources_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_resources_nav_tab"), kWait);
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_resources_card"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_resources_folder_list"));
    QTRY_VERIFY(SpotlightOverlay::of(spotlight));
    QVERIFY(!SpotlightOverlay::of(spotlight)->card()->nextButton()->isVisible());
    Registry::instance().find<PdfViewerController>()->openFolder(QStringLiteral("guides"), {});
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_resources_download_icon"), kWait);
    clickCard("spotlight_card_next");
    QTRY_COMPARE_WITH_TIMEOUT(target(), QString(), kWait);
    QVERIFY(spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:resources_tour")));

    // The how-to page.
    DashboardController::to().changePage(DashboardController::gettingStarted);
    QTRY_VERIFY(app.findChild<HowToPanel*>() && app.findChild<HowToPanel*>()->isVisible());
    grab(app, QStringLiteral("tours_how_to_sections"));

    // The second doctor starts afresh: the carousel, then the home tour.
    ConsoleStack::signOut(app);
    ConsoleStack::signIn(app, second.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QVERIFY(!spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QVERIFY(!spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:home_tour")));
    // Clicked once the sign-in's loading layer has gone from above it.
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel(app, "app_onboarding_carousel")->skipButton()), kWait);
    AuthScreenHarness::click(carousel(app, "app_onboarding_carousel")->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    QVERIFY(carousel(app, "app_onboarding_carousel") == nullptr);
    QVERIFY(spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());
  }

  // The console closed with the carousel open shows it again on the next start;
  // a home tour skipped on step 3 is not shown again after a restart.
  void aRestartKeepsOnlyWhatTheDoctorClosed() {
    WholeConsole stack;
    QVERIFY(stack.start());
    ConsoleStack::signIn(*stack.app, stack.clinic.doctors[0]->doctor);
    auto& spotlight = SpotlightController::to();
    QTRY_VERIFY_WITH_TIMEOUT(carousel(*stack.app, "app_onboarding_carousel") != nullptr, kWait);

    const auto restart = [&stack] {
      stack.app->close();
      stack.app.reset();
      QVERIFY(stack.show());
      // The kept sign-in may open the dashboard by itself.
      QTRY_VERIFY_WITH_TIMEOUT(topScreen() == QLatin1String("LoginScreen") || topScreen() == QLatin1String("DashboardScreen"),
                               kWait);
      if (topScreen() == QLatin1String("LoginScreen")) ConsoleStack::signIn(*stack.app, stack.clinic.doctors[0]->doctor);
    };
    restart();
    OvraApp& app = *stack.app;
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QVERIFY(!spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel(app, "app_onboarding_carousel")->skipButton()), kWait);
    realClick(carousel(app, "app_onboarding_carousel")->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_patient_search_bar"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_overview_card"));
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());

    FirstFrameWatch firstFrame;
    restart();
    QTRY_VERIFY_WITH_TIMEOUT(find(*stack.app, "home_patient_dashboard_screen") != nullptr, kWait);
    // Whatever the home page's first frame would start has had its settle delay: nothing came.
    QTRY_VERIFY_WITH_TIMEOUT(firstFrame.settled, kWait);
    QVERIFY(carousel(*stack.app, "app_onboarding_carousel") == nullptr);
    QCOMPARE(target(), QString());
    QVERIFY(SpotlightOverlay::of(spotlight) == nullptr);
  }

  // A patient with enough finished sessions in the current protocol gets the
  // treatment-reports offer once: the tab step, then the two report steps.
  void treatmentReportsTourOncePerQualifyingPatient() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    ConsoleStack::signIn(app, stack.clinic.doctors[0]->doctor);
    auto& spotlight = SpotlightController::to();
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, find(app, "onboarding_carousel_skip")), kWait);
    realClick(find(app, "onboarding_carousel_skip"));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());
    realClick(find(app, "spotlight_patients_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patients_nav_tab"), kWait);
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());

    const auto open = [&app](const QString& patientId) {
      ConsoleStack::clickPatientRow(app, patientId);
      QTRY_VERIFY_WITH_TIMEOUT(patientController().selectedPatient() &&
                                   patientController().selectedPatient()->patientId() == patientId,
                               kWait);
    };
    open(QStringLiteral("PT-1001"));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_treatment_reports_tab"), kWait);
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value());
    grab(app, QStringLiteral("tours_treatment_reports_tab"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_generate_report_cta"), kWait);
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value());
    grab(app, QStringLiteral("tours_treatment_reports_generate"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_patient_reports_table"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QString());

    // A patient without enough sessions, then back: the offer is not made twice.
    // The offer is decided as each patient's sessions come: once those asked for have come, it was.
    SessionsReread sessions(stack.backend);
    for (const QString& patient : {QStringLiteral("PT-1005"), QStringLiteral("PT-1001")}) {
      sessions.restart();
      open(patient);
      QTRY_VERIFY_WITH_TIMEOUT(sessions.came() && LoadingOverlay::pending() == 0, kWait);
      QCOMPARE(target(), QString());
    }
  }

  // The open patient's sessions are read again while the doctor is on Home (a
  // finished session's dialog closed): the treatment-reports offer is not made
  // there, where its tab is nowhere and its dim would keep the doctor and every
  // other tour out, but when the doctor opens the patient again.
  void theTreatmentReportsOfferWaitsForThePatientsPanel() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(finishing);
    ConsoleStack::signIn(app, doctor.doctor);
    auto& spotlight = SpotlightController::to();
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    skipTheFirstVisit(app);
    QVERIFY(openFromTheSideMenu(app, "spotlight_patients_nav_tab", DashboardController::patients));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patients_nav_tab"), kWait);
    // Ava's panel opens under the patients tour, which keeps her offer out.
    QVERIFY(QCoro::waitFor(patientController().reloadPatientRecord(QStringLiteral("p1"))));
    QCOMPARE(target(), QStringLiteral("spotlight_patients_nav_tab"));
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());
    QVERIFY(openFromTheSideMenu(app, "spotlight_home_nav_tab", DashboardController::home));
    QVERIFY(patientController().selectedPatient() &&
            patientController().selectedPatient()->patientId() == QLatin1String("PT-1001"));

    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    DemoLiveSessions sessions(stack, doctor);
    QVERIFY(sessions.play(*finishing, SimScenario::completion));
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, find(app, "clinical_observation_close")), kWait);
    SessionsReread reread(stack.backend);
    realClick(find(app, "clinical_observation_close"));
    QTRY_VERIFY_WITH_TIMEOUT(reread.came() && !spotlight.isHeld(), kWait);
    QVERIFY(ConsoleStack::afterDelayOf(SpotlightController::settleDelay));
    QCOMPARE(target(), QString());
    QVERIFY(SpotlightOverlay::of(spotlight) == nullptr);
    QVERIFY(!spotlight.isSeen(TreatmentReportsWalkthrough::kSeenPrefix + QStringLiteral(":PT-1001")));

    QVERIFY(openFromTheSideMenu(app, "spotlight_patients_nav_tab", DashboardController::patients));
    ConsoleStack::clickPatientRow(app, QStringLiteral("PT-1001"));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_treatment_reports_tab"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value(),
                             kWait);
    sessions.simulator.stop();
  }

  // Every item of the how-to page, clicked in the running console, starts its
  // guide on the right page, says "Coming soon", opens the support form or
  // hands its address to the browser.
  void everyHowToItemRunsItsGuideOrPage() {
    WholeConsole stack;
    QVERIFY(stack.start());
    OvraApp& app = *stack.app;
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    ConsoleStack::signIn(app, stack.clinic.doctors[0]->doctor);
    auto& spotlight = SpotlightController::to();
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel(app, "app_onboarding_carousel")->skipButton()), kWait);
    realClick(carousel(app, "app_onboarding_carousel")->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());

    struct Outcome {
      const char* target;  // the guide's first step
      const char* shown;   // else a widget that opens
      QString address;     // else the address handed to the browser
    };
    const QList<Outcome> outcomes{
        {"spotlight_patients_section_add_patient_button", nullptr, {}},
        {"spotlight_patient_list_panel", nullptr, {}},
        {nullptr, "guide_snack", {}},
        {"spotlight_patient_list_panel", nullptr, {}},
        {"spotlight_patient_list_panel", nullptr, {}},
        {"spotlight_patient_list_panel", nullptr, {}},
        {"spotlight_patient_list_panel", nullptr, {}},
        {"spotlight_patient_list_panel", nullptr, {}},
        {"spotlight_resources_nav_tab", nullptr, {}},
        {"spotlight_resources_folder_list", nullptr, {}},
        {nullptr, "support_issue_overlay", {}},
        {nullptr, nullptr, BuildSettings::downloadsUrl()},
        {nullptr, nullptr, BuildSettings::termsUrl()},
        {nullptr, nullptr, BuildSettings::privacyUrl()},
    };
    for (int i = 0; i < outcomes.size(); ++i) {
      const Outcome& outcome = outcomes[i];
      DashboardController::to().changePage(DashboardController::gettingStarted);
      const QByteArray item = "how_to_item_" + QByteArray::number(i);
      QTRY_VERIFY2_WITH_TIMEOUT(reachable(app, find(app, item.constData())), item.constData(), kWait);
      const int openedBefore = static_cast<int>(opened.size());
      realClick(find(app, item.constData()));
      if (outcome.target) {
        QTRY_COMPARE_WITH_TIMEOUT(target(), QString::fromLatin1(outcome.target), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
        if (i == 1) grab(app, QStringLiteral("how_to_guide_pick_patient"));
        QCoro::waitFor(spotlight.cancel());
        PatientScopedGuide::disposeSelectionWatcher();
      } else if (outcome.shown) {
        QTRY_VERIFY2_WITH_TIMEOUT(find(app, outcome.shown) != nullptr, outcome.shown, kWait);
        if (QByteArray(outcome.shown) == "guide_snack") {
          QCOMPARE(qobject_cast<QLabel*>(find(app, "guide_snack_title"))->text(), QStringLiteral("Coming soon"));
        } else {
          find(app, outcome.shown)->close();
          QTRY_VERIFY(find(app, outcome.shown) == nullptr);
        }
      } else {
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(opened.size()), openedBefore + 1, kWait);
        QCOMPARE(opened.last(), QUrl(outcome.address));
      }
    }
    setUrlOpener({});

    // The search, as the doctor sees it: results, then none.
    DashboardController::to().changePage(DashboardController::gettingStarted);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, find(app, "how_to_search")), kWait);
    AuthScreenHarness::replaceText(find(app, "how_to_search"), QStringLiteral("schedule"));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "how_to_results") != nullptr, kWait);
    grab(app, QStringLiteral("how_to_results"));
    AuthScreenHarness::replaceText(find(app, "how_to_search"), QStringLiteral("reports"));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "how_to_no_result") != nullptr, kWait);
    grab(app, QStringLiteral("how_to_no_result"));
  }

  // Cards that only say a session has not started yet hold nothing back; a
  // guide asked for during a device error says it waits, and starts once the
  // doctor has dealt with the error.
  void aGuideAskedDuringADeviceErrorStartsWhenItClears() {
    WholeConsole stack;
    const DemoLiveSession* failing = firstVisitWithAFailingPatient(stack);
    QVERIFY(failing);
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    auto& spotlight = SpotlightController::to();
    // The clinic lists its live patients before the simulator plays them: "not started" cards, counted by the tick.
    QTRY_VERIFY_WITH_TIMEOUT(!HomeController::to().errorCounts().isEmpty(), kWait);
    QTimer* tick = nullptr;
    for (QTimer* each : HomeController::to().findChildren<QTimer*>()) {
      if (each->isActive() && std::chrono::milliseconds(each->interval()) == HomeController::kErrorTickInterval) tick = each;
    }
    QVERIFY(tick != nullptr);
    QSignalSpy ticks(tick, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, kWait);
    QVERIFY(!spotlight.isHeld());
    QVERIFY(carousel(app, "app_onboarding_carousel")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, carousel(app, "app_onboarding_carousel")->skipButton()), kWait);
    realClick(carousel(app, "app_onboarding_carousel")->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    clickCard("spotlight_card_skip");
    QTRY_COMPARE(target(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);

    DemoLiveSessions sessions(stack, doctor);
    QVERIFY(deviceErrorHoldsGuidance(app, sessions, *failing));

    QVERIFY(askForTheFirstGuide(app));
    QCOMPARE(qobject_cast<QLabel*>(find(app, "guide_snack_title"))->text(), HowToPanel::kGuidePausedTitle);
    // Past the settle delay of anything the click started.
    QVERIFY(ConsoleStack::afterDelayOf(SpotlightController::settleDelay));
    QCOMPARE(DashboardController::to().pageIndex(), static_cast<int>(DashboardController::gettingStarted));
    QCOMPARE(target(), QString());

    QVERIFY(resumeFromHome(app, *failing));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patients_section_add_patient_button"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
  }

  // A guide the doctor asked for while a patient was in trouble, or one that
  // stepped aside for the patient while it showed, is still the guide when the
  // doctor opens the patients page before the patient is dealt with: the
  // patients tour neither starts in its place nor ends it, and the guide shows
  // on its own page once the patient is dealt with. The patients tour stays
  // unseen, for the next visit.
  void aPausedGuideOutlastsAPatientsVisit_data() {
    QTest::addColumn<bool>("askedDuringTheError");
    QTest::newRow("asked for during the error") << true;
    QTest::newRow("paused while it showed") << false;
  }
  void aPausedGuideOutlastsAPatientsVisit() {
    QFETCH(bool, askedDuringTheError);
    WholeConsole stack;
    const DemoLiveSession* failing = firstVisitWithAFailingPatient(stack);
    QVERIFY(failing);
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    auto& spotlight = SpotlightController::to();
    const QString guideStep = QStringLiteral("spotlight_patients_section_add_patient_button");
    skipTheFirstVisit(app);
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    DemoLiveSessions sessions(stack, doctor);
    if (askedDuringTheError) {
      QVERIFY(deviceErrorHoldsGuidance(app, sessions, *failing));
      QVERIFY(askForTheFirstGuide(app));
    } else {
      DashboardController::to().changePage(DashboardController::gettingStarted);
      QTRY_VERIFY_WITH_TIMEOUT(reachable(app, find(app, "how_to_item_0")), kWait);
      realClick(find(app, "how_to_item_0"));
      QTRY_COMPARE_WITH_TIMEOUT(target(), guideStep, kWait);
      QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
      // The error comes while the doctor is on the guide's page, away from the card.
      QVERIFY(sessions.play(*failing, SimScenario::deviceError));
      QTRY_VERIFY_WITH_TIMEOUT(spotlight.isHeld(), kWait);
      QVERIFY(SpotlightOverlay::of(spotlight)->isHidden());
      // The doctor goes to Home for the patient, and looks at the patients page on the way.
      DashboardController::to().changePage(DashboardController::home);
    }

    QVERIFY(openFromTheSideMenu(app, "spotlight_patients_nav_tab", DashboardController::patients));
    // Past the settle delay of the tour the click offers.
    QVERIFY(ConsoleStack::afterDelayOf(2 * SpotlightController::settleDelay));
    QCOMPARE(target(), askedDuringTheError ? QString() : guideStep);
    grab(app, QStringLiteral("tours_paused_guide_patients_visit"));

    QVERIFY(resumeFromHome(app, *failing));
    // Left on Home, the guide is back once the doctor is on its page.
    if (DashboardController::to().pageIndex() != DashboardController::patients) {
      QVERIFY(openFromTheSideMenu(app, "spotlight_patients_nav_tab", DashboardController::patients));
    }
    QTRY_COMPARE_WITH_TIMEOUT(target(), guideStep, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
    QVERIFY(ConsoleStack::afterDelayOf(2 * SpotlightController::settleDelay));
    QCOMPARE(target(), guideStep);
    QVERIFY(!spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:patients_tour")));
    sessions.simulator.stop();
  }

  // A first visit while a patient is in trouble: the carousel waits; the doctor
  // opens a session review meanwhile, and the patient's device recovers by
  // itself. The carousel stays out of sight over the review, saying nothing,
  // and comes back only on Home, where its "Skip" starts the home tour.
  void theCarouselWaitsForHomeWhileAReviewIsOpen() {
    WholeConsole stack;
    const DemoLiveSession* failing = firstVisitWithAFailingPatient(stack);
    QVERIFY(failing);
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    auto& spotlight = SpotlightController::to();
    const QPointer<OnboardingCarouselView> intro = carousel(app, "app_onboarding_carousel");
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    DemoLiveSessions sessions(stack, doctor);
    QVERIFY(deviceErrorHoldsGuidance(app, sessions, *failing));
    QVERIFY(intro && intro->isHidden());

    // A review of one of the patient's sessions, on the patients page.
    QVERIFY(openFromTheSideMenu(app, "spotlight_patients_nav_tab", DashboardController::patients));
    patientController().changePatientScreenPage(2, false);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "session_review_scroll") != nullptr, kWait);

    sessions.simulator.clearIncident(failing->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(!spotlight.isHeld(), kWait);
    QVERIFY(ConsoleStack::afterDelayOf(2 * SpotlightController::settleDelay));
    QVERIFY(intro && intro->isHidden());
    QCOMPARE(LiveCover::waitNoteText(&app), QString());
    QCOMPARE(target(), QString());
    QVERIFY(!spotlight.isSeen(HomeWalkthrough::kCarouselShownKey));
    grab(app, QStringLiteral("tours_carousel_waits_over_review"));

    QVERIFY(openFromTheSideMenu(app, "spotlight_home_nav_tab", DashboardController::home));
    QTRY_VERIFY_WITH_TIMEOUT(intro && intro->isVisible(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, intro->skipButton()), kWait);
    realClick(intro->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_patient_search_bar"));
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect().has_value());
    sessions.simulator.stop();
  }

  // The first-visit carousel stands aside for a patient in trouble, and the
  // doctor opens the patients page meanwhile: its tour does not start under
  // the waiting carousel, so when the patient is dealt with the carousel
  // comes back alone, its buttons under no other tour's dim.
  void noTourStartsUnderTheWaitingCarousel() {
    WholeConsole stack;
    const DemoLiveSession* failing = firstVisitWithAFailingPatient(stack);
    QVERIFY(failing);
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    OnboardingCarouselView* intro = carousel(app, "app_onboarding_carousel");
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    DemoLiveSessions sessions(stack, doctor);
    QVERIFY(deviceErrorHoldsGuidance(app, sessions, *failing));
    QVERIFY(intro->isHidden());

    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, find(app, "spotlight_patients_nav_tab")), kWait);
    realClick(find(app, "spotlight_patients_nav_tab"));
    QTRY_COMPARE_WITH_TIMEOUT(DashboardController::to().pageIndex(), static_cast<int>(DashboardController::patients),
                              kWait);
    QVERIFY(ConsoleStack::afterDelayOf(SpotlightController::settleDelay));
    QCOMPARE(target(), QString());

    QVERIFY(resumeFromHome(app, *failing));
    QTRY_VERIFY(intro->isVisible());
    QVERIFY(ConsoleStack::afterDelayOf(SpotlightController::settleDelay));
    QCOMPARE(target(), QString());
    QVERIFY(reachable(app, intro->skipButton()));
    QVERIFY(reachable(app, intro->nextButton()));
    sessions.simulator.stop();
  }

  // A guide the doctor asks for while the carousel waits for a patient takes
  // the carousel's place: once the patient is dealt with, the guide shows alone,
  // and the carousel, unseen, comes on the next visit.
  void aGuideAskedForWhileTheCarouselWaitsTakesItsPlace() {
    WholeConsole stack;
    const DemoLiveSession* failing = firstVisitWithAFailingPatient(stack);
    QVERIFY(failing);
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    auto& spotlight = SpotlightController::to();
    const QPointer<OnboardingCarouselView> intro = carousel(app, "app_onboarding_carousel");
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    DemoLiveSessions sessions(stack, doctor);
    QVERIFY(deviceErrorHoldsGuidance(app, sessions, *failing));
    QVERIFY(intro && intro->isHidden());

    QVERIFY(askForTheFirstGuide(app));
    QTRY_VERIFY(intro.isNull());

    QVERIFY(resumeFromHome(app, *failing));
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patients_section_add_patient_button"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible(), kWait);
    QVERIFY(ConsoleStack::afterDelayOf(SpotlightController::settleDelay));
    QVERIFY(carousel(app, "app_onboarding_carousel") == nullptr);
    QVERIFY(!spotlight.isSeen(HomeWalkthrough::kCarouselShownKey));
    sessions.simulator.stop();
  }

  // Device errors arrive over the broker while the carousel, then the home tour,
  // shows: the layer steps aside, the error's commands take real clicks, and the
  // guidance comes back where it was once the patient is dealt with.
  void guidanceStepsAsideForAPatientInTrouble() {
    WholeConsole stack;
    const DemoLiveSession* failing = firstVisitWithAFailingPatient(stack);
    QVERIFY(failing);
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    QVERIFY(steady);
    auto& spotlight = SpotlightController::to();
    OnboardingCarouselView* intro = carousel(app, "app_onboarding_carousel");
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);

    DemoLiveSessions sessions(stack, doctor);
    const QStringList& commands = sessions.commands;
    QVERIFY(sessions.play(*failing, SimScenario::deviceError));

    QTRY_VERIFY_WITH_TIMEOUT(onTheCardOf(app, failing->patientId, "error_dialog_resume"), kWait);
    QTRY_VERIFY(spotlight.isHeld());
    QVERIFY(intro->isHidden());
    QVERIFY(onTheCardOf(app, failing->patientId, "error_dialog_resume"));
    QVERIFY(onTheCardOf(app, failing->patientId, "error_dialog_terminate"));
    grab(app, QStringLiteral("tours_carousel_held_for_error"));
    realClick(onTheCardOf(app, failing->patientId, "error_dialog_resume"));
    QTRY_VERIFY_WITH_TIMEOUT(!commands.isEmpty(), kWait);
    QVERIFY2(commands.first().startsWith(failing->patientId) && commands.first().contains(QLatin1String("resume")),
             qPrintable(commands.first()));
    // Resumed: the error goes and the carousel comes back on its page.
    QTRY_VERIFY_WITH_TIMEOUT(!spotlight.isHeld(), kWait);
    QTRY_VERIFY(intro->isVisible());
    QVERIFY(!spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    AuthScreenHarness::click(intro->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible());

    // A second patient pauses during the home tour.
    QVERIFY(sessions.play(*steady, SimScenario::paused));
    QTRY_VERIFY_WITH_TIMEOUT(spotlight.isHeld(), kWait);
    QVERIFY(SpotlightOverlay::of(spotlight)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(onTheCardOf(app, steady->patientId, "error_dialog_terminate"), kWait);
    realClick(onTheCardOf(app, steady->patientId, "error_dialog_terminate"));
    QTRY_VERIFY(onTheCardOf(app, steady->patientId, "error_dialog_confirm_terminate"));
    realClick(onTheCardOf(app, steady->patientId, "error_dialog_confirm_terminate"));
    QTRY_VERIFY_WITH_TIMEOUT(commands.size() >= 2, kWait);
    QVERIFY2(commands.last().startsWith(steady->patientId) && commands.last().contains(QLatin1String("terminate")),
             qPrintable(commands.last()));
    // The tour was held, not ended: the same step shows again.
    QTRY_VERIFY_WITH_TIMEOUT(!spotlight.isHeld(), kWait);
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible());
    QCOMPARE(target(), QStringLiteral("spotlight_home_nav_tab"));
    QVERIFY(!spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:home_tour")));

    // A third finishes her session: its dialog, with the observation to write, is not dimmed either.
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(finishing);
    QVERIFY(sessions.play(*finishing, SimScenario::completion));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "clinical_observation_close") != nullptr, kWait);
    QTRY_VERIFY(spotlight.isHeld());
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, find(app, "clinical_observation_box")), kWait);
    realClick(find(app, "clinical_observation_close"));
    QTRY_VERIFY_WITH_TIMEOUT(!spotlight.isHeld(), kWait);
    QTRY_VERIFY(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->isVisible());
    QCOMPARE(target(), QStringLiteral("spotlight_home_nav_tab"));
  }

  // The home tour at "Search Patients" while a session runs (the header then
  // holds the round search icon beside "Add New Patient"), the window resized
  // under it and back: after each resize the hole is cut around the search
  // icon where the window has put it, and stays there.
  void theHoleFollowsItsTargetThroughAResize_data() {
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("1920x1080, smallest and back") << QSize(1920, 1080) << QSize(1366, 768);
    QTest::newRow("1366x768, larger and back") << QSize(1366, 768) << QSize(1920, 1080);
  }
  void theHoleFollowsItsTargetThroughAResize() {
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    WholeConsole stack;
    QVERIFY(stack.start(from));
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    QVERIFY(steady);
    ConsoleStack::signIn(app, doctor.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    // Skipped before the session starts: at the smallest size the introduction
    // has no room beside a live card and waits.
    auto* intro = carousel(app, "app_onboarding_carousel");
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, intro->skipButton()), kWait);
    windowClick(app, intro->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    DemoLiveSessions sessions(stack, doctor);
    QVERIFY(sessions.play(*steady, SimScenario::normal));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "spotlight_add_patient_cta") == nullptr && find(app, "home_add_new_patient"),
                             kWait);
    clickCard("spotlight_card_next");
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_patient_search_bar"), kWait);
    auto& spotlight = SpotlightController::to();

    const auto hole = [&spotlight]() -> QRect {
      const SpotlightOverlay* overlay = SpotlightOverlay::of(spotlight);
      return overlay && overlay->holeRect() ? overlay->holeRect()->toAlignedRect() : QRect();
    };
    const auto aroundTarget = [&app]() -> QRect {
      QWidget* searchBar = SpotlightController::findTarget(QStringLiteral("spotlight_patient_search_bar"));
      if (searchBar == nullptr) return QRect(-1, -1, 0, 0);
      const double grow = 8 * DesignScale::scaleRadius();
      return QRectF(QRect(searchBar->mapTo(&app, QPoint(0, 0)), searchBar->size()))
          .adjusted(-grow, -grow, grow, grow)
          .toAlignedRect();
    };
    QTRY_COMPARE_WITH_TIMEOUT(hole(), aroundTarget(), kWait);
    for (const QSize size : {to, from}) {
      app.resize(size);
      QTRY_COMPARE(app.size(), size);
      QTRY_COMPARE(hole(), aroundTarget());
      // Settled, not passing through: the window's late layout changes move it along.
      QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(300)));
      QCOMPARE(hole(), aroundTarget());
      QWidget* icon = find(app, "home_search_expand");
      QVERIFY(icon);
      const QPoint middle = icon->mapTo(&app, icon->rect().center());
      QVERIFY2(hole().contains(middle), qPrintable(QStringLiteral("icon at %1,%2").arg(middle.x()).arg(middle.y())));
    }
    sessions.simulator.stop();
  }
};

QTEST_MAIN(TestGuidedToursStack)
#include "tst_guided_tours_stack.moc"
