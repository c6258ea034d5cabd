// The guided tours as start-up wires them, against the demo clinic on the
// stand-in backend: a new doctor sees the carousel and the home tour once,
// the patients and resources tours once; the clinic's second doctor starts afresh.
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/navigator.h"
#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/home/controllers/dashboard_controller.h"
#include "features/how_to/screens/how_to_panel.h"
#include "features/resources/controllers/pdf_viewer_controller.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "infrastructure/controllers/controllers.h"
#include "infrastructure/controllers/doctor_controller.h"
#include "infrastructure/controllers/spotlight_controller.h"
#include "platform/memory_token_vault.h"
#include "support/auth_screen_harness.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/stand_in_backend.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;

QString target() { return SpotlightController::to().currentTargetId().value_or(QString()); }
}  // namespace

using ConsoleStack::topScreen;

class TestGuidedToursStack : public QObject {
  Q_OBJECT

 private:
  static QWidget* find(OvraApp& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

  static void grab(OvraApp& app, const QString& name) { ConsoleStack::grabAtBothSizes(app, name, 120); }


  void signOut(OvraApp& app) {
    DashboardController::to().changePage(DashboardController::settings);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "profile_logout") != nullptr, kWait);
    AuthScreenHarness::click(find(app, "profile_logout"));
    QTRY_VERIFY(find(app, "logout_confirm") != nullptr);
    AuthScreenHarness::click(find(app, "logout_confirm"));
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWait);
  }

  OnboardingCarouselView* carousel(OvraApp& app, const char* name) {
    return qobject_cast<OnboardingCarouselView*>(find(app, name));
  }

  void clickCard(const char* button) {
    SpotlightOverlay* overlay = SpotlightController::to().overlay();
    QVERIFY(overlay);
    auto* control = overlay->card()->findChild<QPushButton*>(QLatin1String(button));
    QVERIFY(control && control->isVisible());
    AuthScreenHarness::click(control);
  }

 private slots:
  void cleanup() {
    QCoro::waitFor(SpotlightController::to().cancel());
    Registry::instance().reset();
    AuthNavigation::setPatientListFetcher({});
    KeyValueStore::instance().close();
    OvraApp::setCloseHandler({});
  }

  void toursRunOncePerDoctor() {
    QTemporaryDir dir;
    QVERIFY(KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    StandInBackend backend;
    QVERIFY(backend.start());
    DemoClinic clinic = DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(),
                                          backend.baseUrl(), false);
    DemoClinicDoctor& first = *clinic.doctors[0];
    DemoClinicDoctor& second = *clinic.doctors[1];
    installDemoClinic(backend, clinic);
    qputenv("OVRA_API_BASE_URL", backend.baseUrl().toUtf8());
    qputenv("OVRA_REACHABILITY_HOST", "localhost");

    FakeAnalytics analytics;
    analytics.install();
    Startup::registerSingletons();
    doctorController().setTokenVault(std::make_unique<MemoryTokenVault>(&KeyValueStore::instance()));
    OvraApp app;
    Startup::runUserInterface(app);
    app.showNormal();
    app.resize(1920, 1080);
    ConsoleStack::signIn(app, first.doctor);
    auto& spotlight = SpotlightController::to();

    // The app carousel first; the home tour waits for it to close.
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QVERIFY(!spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QTest::qWait(300);
    QCOMPARE(target(), QString());
    grab(app, QStringLiteral("tours_app_carousel_first"));
    AuthScreenHarness::click(carousel(app, "app_onboarding_carousel")->skipButton());
    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    QVERIFY(spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QTRY_VERIFY(spotlight.overlay()->holeRect().has_value());
    grab(app, QStringLiteral("tours_home_step_near_edge"));
    clickCard("spotlight_card_next");
    QTRY_COMPARE(target(), QStringLiteral("spotlight_patient_search_bar"));
    QTRY_VERIFY(spotlight.overlay()->holeRect().has_value());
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
    QTRY_VERIFY(spotlight.overlay()->holeRect().has_value());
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
    QVERIFY(!spotlight.overlay()->card()->nextButton()->isVisible());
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
    signOut(app);
    ConsoleStack::signIn(app, second.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(carousel(app, "app_onboarding_carousel") != nullptr, kWait);
    QVERIFY(!spotlight.isSeen(QStringLiteral("isAppOnboardingCarouselShown")));
    QVERIFY(!spotlight.isSeen(QStringLiteral("spotlightWalkthroughSeen:home_tour")));
  }
};

QTEST_MAIN(TestGuidedToursStack)
#include "tst_guided_tours_stack.moc"
