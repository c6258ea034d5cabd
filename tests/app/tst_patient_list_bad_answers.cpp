// One bad answer to the patient list at sign-in, with a patient in session:
// the console says that live monitoring has not started, and heals by itself
// once the backend answers well again.
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/home/screens/home_patient_dashboard_screen.h"
#include "features/home/screens/home_section.h"
#include "features/home/screens/left_section.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/home/screens/ongoing_session/ongoing_session_card.h"
#include "features/home/widgets/patient_list_banner.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/patients/patient_controller.h"
#include "support/auth_screen_harness.h"
#include "support/backend_routes.h"
#include "support/bad_answers.h"
#include "support/console_stack_steps.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_routes.h"
#include "support/patient_simulator.h"
#include "support/stand_in_backend.h"

using ConsoleStack::kWaitMs;

namespace {
const QString kInSession = QStringLiteral("PT-1001");
constexpr int kListed = 3;
const QString kList = QStringLiteral("/api/v3/patient/all");

// The console as start-up wires it, a real broker with the patient simulator
// playing one session, and the stand-in backend; signed in as the demo doctor.
struct Stack {
  MqttBrokerFixture broker;
  QTemporaryDir dir;
  StandInBackend backend;
  DemoData doctor = DemoData::standard();
  PatientDemoData patients = PatientDemoData::standard();
  std::unique_ptr<PatientSimulator> simulator;
  FakeAnalytics analytics;
  std::unique_ptr<OvraApp> app;

  bool start() {
    if (!broker.start() || !KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3")))) return false;
    Registry::instance().reset();
    if (!backend.start()) return false;
    ConsoleStack::useBroker(doctor.config, broker);
    installDoctorRoutes(backend, doctor);
    installPatientRoutes(backend, patients);
    qputenv("OVRA_API_BASE_URL", backend.baseUrl().toUtf8());
    qputenv("OVRA_REACHABILITY_HOST", "localhost");

    // The patient is in session before the doctor signs in.
    simulator = std::make_unique<PatientSimulator>(QStringLiteral("42"));
    if (!QCoro::waitFor(simulator->connect(broker.config(QStringLiteral("simulator"))))) return false;
    simulator->setTickInterval(std::chrono::milliseconds(100));
    simulator->addPatient(kInSession, SimScenario::normal);
    simulator->start();

    analytics.install();
    Startup::registerSingletons();
    doctorController().setTokenVault(std::make_unique<MemoryTokenVault>(&KeyValueStore::instance()));
    return true;
  }
  // The bad form answers the next list request, once.
  void answerTheListBadlyOnce(const QString& form) {
    backend.script("GET", kList, BadAnswers::make(form, patients.patients, ApiClientController::kMaxAnswerBytes), 1);
  }
  void signIn() {
    app = std::make_unique<OvraApp>();
    Startup::runUserInterface(*app);
    app->showNormal();
    app->resize(1920, 1080);
    ConsoleStack::signIn(*app, doctor);
  }
  PatientListBanner* banner() const { return app->findChild<PatientListBanner*>(); }
  // The home page's first session card shows the patient in session.
  bool sessionCardShown() const {
    auto* home = app->findChild<HomeSection*>();
    if (home == nullptr) return false;
    LeftSection* left = home->dashboardScreen()->leftSection();
    return left->page(0) && left->page(0)->card() && left->page(0)->card()->patient().patientId() == kInSession;
  }
  int subscribedPatients() const {
    return Registry::instance().find<PatientTelemetrySubscriber>()->topicsByPatient().size();
  }
  int listRequests() const { return backend.requestsTo("GET", kList).size(); }
  ~Stack() {
    if (simulator) simulator->stop();
    app.reset();
  }
};
}  // namespace

class TestPatientListBadAnswers : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    Registry::instance().reset();
    AuthNavigation::setPatientListFetcher({});
    KeyValueStore::instance().close();
    OvraApp::setCloseHandler({});
  }

  void aBadListAtSignInIsShownAndRetriedUntilTheSessionIsWatched_data() {
    QTest::addColumn<QString>("form");
    for (const QString& name : BadAnswers::names()) QTest::newRow(qPrintable(name)) << name;
  }
  void aBadListAtSignInIsShownAndRetriedUntilTheSessionIsWatched() {
    QFETCH(QString, form);
    Stack stack;
    QVERIFY(stack.start());
    stack.answerTheListBadlyOnce(form);
    PatientController& hub = patientController();
    // Long enough to see the failure on screen first, short enough for a test.
    hub.setPatientListRetryInterval(std::chrono::milliseconds(2000));
    stack.signIn();

    // Nobody is watched yet, and every page says so.
    auto* banner = stack.banner();
    QVERIFY(banner);
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), kWaitMs);
    QCOMPARE(banner->message(), PatientListBanner::kNotStarted);
    QVERIFY(hub.hasPatientListError());
    if (auto* panel = stack.app->findChild<BuildPatientViewLeftSection*>()) {
      QCOMPARE(panel->listState(), BuildPatientViewLeftSection::ListState::error);
    }
    QCOMPARE(stack.subscribedPatients(), 0);

    // The console tries again by itself; the session's card comes, and the broker was asked for the patient.
    QTRY_VERIFY_WITH_TIMEOUT(stack.sessionCardShown(), kWaitMs);
    QVERIFY(!banner->isVisible());
    QVERIFY(!hub.hasPatientListError());
    QCOMPARE(stack.subscribedPatients(), kListed);
    QTRY_VERIFY_WITH_TIMEOUT(stack.broker.output().contains(kInSession), kWaitMs);
    QCOMPARE(stack.listRequests(), 2);
  }

  // The banner's Retry does not wait for the next try; a later failure keeps the patients already watched.
  void retryOnTheBannerAndTheLastGoodList() {
    Stack stack;
    QVERIFY(stack.start());
    stack.answerTheListBadlyOnce(QStringLiteral("HTML page with 200"));
    PatientController& hub = patientController();
    hub.setPatientListRetryInterval(std::chrono::hours(1));
    stack.signIn();

    auto* banner = stack.banner();
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), kWaitMs);
    QCOMPARE(banner->message(), PatientListBanner::kNotStarted);
    ConsoleStack::grabAtBothSizes(*stack.app, QStringLiteral("patient_list_not_started"), 300);
    AuthScreenHarness::click(banner->findChild<QWidget*>(QStringLiteral("patient_list_banner_retry")));
    QTRY_VERIFY_WITH_TIMEOUT(stack.sessionCardShown(), kWaitMs);
    QVERIFY(!banner->isVisible());
    QCOMPARE(stack.subscribedPatients(), kListed);

    stack.answerTheListBadlyOnce(QStringLiteral("cut in the middle"));
    QCoro::waitFor(hub.fetchPatient());
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->message(), PatientListBanner::kIncomplete);
    QCOMPARE(stack.subscribedPatients(), kListed);
    QCOMPARE(hub.allPatientData().size(), kListed);
    QVERIFY(stack.sessionCardShown());
    ConsoleStack::grabAtBothSizes(*stack.app, QStringLiteral("patient_list_incomplete"), 300);
  }
};

QTEST_MAIN(TestPatientListBadAnswers)
#include "tst_patient_list_bad_answers.moc"
