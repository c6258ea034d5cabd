// One bad answer to the patient list at sign-in, with a patient in session:
// the console says that live monitoring has not started, and heals by itself
// once the backend answers well again.
#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <limits>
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
#include "kit/widgets/navigator.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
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
#include "support/whole_console.h"

using ConsoleStack::kWaitMs;

namespace {
const QString kInSession = QStringLiteral("PT-1001");
constexpr int kListed = 3;
const QString kList = QStringLiteral("/api/v3/patient/all");

// The console as start-up wires it on the standard demo doctor, a real broker
// with the patient simulator playing one session; signed in on demand.
struct Stack {
  WholeConsole console{WholeConsole::Data::standardDoctor};
  std::unique_ptr<PatientSimulator> simulator;

  bool start() { return console.serve() && console.wire() && console.show(); }
  // The patient is in session (afresh) before the doctor signs in, and stays in it.
  bool play() {
    simulator = std::make_unique<PatientSimulator>(QStringLiteral("42"));
    if (!QCoro::waitFor(simulator->connect(console.broker.config(QStringLiteral("simulator"))))) return false;
    simulator->setTickInterval(std::chrono::milliseconds(100));
    simulator->setSessionTicks(std::numeric_limits<int>::max());
    simulator->addPatient(kInSession, SimScenario::normal);
    simulator->start();
    return true;
  }
  void stopPlaying() {
    if (simulator) simulator->stop();
    simulator.reset();
  }
  // The bad form answers the next list request, once.
  void answerTheListBadlyOnce(const QString& form) {
    console.backend.script("GET", kList,
                           BadAnswers::make(form, console.patients.patients, ApiClientController::kMaxAnswerBytes), 1);
  }
  void signIn() { ConsoleStack::signIn(*console.app, console.doctor); }
  // Whether the broker was asked for that patient's stream by this console after
  // it had printed `from` characters of its log.
  bool brokerAskedFor(const QString& patientId, qsizetype from) {
    for (const auto& [patient, filter] : Registry::instance().find<PatientTelemetrySubscriber>()->topicsByPatient()) {
      if (patient == patientId) {
        // The broker logs a subscription as "<client> <qos> <filter>".
        const QRegularExpression subscribed(QStringLiteral("^%1 \\d %2$")
                                                .arg(QRegularExpression::escape(GlobalController::brokerClientId()),
                                                     QRegularExpression::escape(filter)),
                                            QRegularExpression::MultilineOption);
        return console.broker.output().mid(from).contains(subscribed);
      }
    }
    return false;
  }
  OvraApp& app() const { return *console.app; }
  // The screen on top: the one of this sign-in, not one a sign-out left to be deleted.
  static QWidget* shownScreen() { return Navigator::root() ? Navigator::root()->top() : nullptr; }
  PatientListBanner* banner() const {
    return shownScreen() != nullptr ? shownScreen()->findChild<PatientListBanner*>() : nullptr;
  }
  // The home page's first session card shows the patient in session.
  bool sessionCardShown() const {
    auto* home = shownScreen() != nullptr ? shownScreen()->findChild<HomeSection*>() : nullptr;
    if (home == nullptr) return false;
    LeftSection* left = home->dashboardScreen()->leftSection();
    return left->page(0) && left->page(0)->card() && left->page(0)->card()->patient().patientId() == kInSession;
  }
  int subscribedPatients() const {
    return Registry::instance().find<PatientTelemetrySubscriber>()->topicsByPatient().size();
  }
  int listRequests() const { return console.backend.requestsTo("GET", kList).size(); }
  ~Stack() { stopPlaying(); }
};
}  // namespace

class TestPatientListBadAnswers : public QObject {
  Q_OBJECT

  // One console for every case: each signs in on it afresh and signs out again.
  std::unique_ptr<Stack> _stack;

 private slots:
  void initTestCase() {
    _stack = std::make_unique<Stack>();
    QVERIFY(_stack->start());
  }
  void cleanupTestCase() { _stack.reset(); }
  void init() {
    QVERIFY(_stack);
    QTRY_COMPARE_WITH_TIMEOUT(ConsoleStack::topScreen(), QStringLiteral("LoginScreen"), kWaitMs);
    QVERIFY(_stack->play());
  }
  void cleanup() {
    if (!_stack) return;
    if (ConsoleStack::topScreen() != QLatin1String("LoginScreen")) ConsoleStack::signOut(_stack->app());
    _stack->stopPlaying();
  }

  void aBadListAtSignInIsShownAndRetriedUntilTheSessionIsWatched_data() {
    QTest::addColumn<QString>("form");
    for (const QString& name : BadAnswers::names()) QTest::newRow(qPrintable(name)) << name;
  }
  void aBadListAtSignInIsShownAndRetriedUntilTheSessionIsWatched() {
    QFETCH(QString, form);
    Stack& stack = *_stack;
    const int listedBefore = stack.listRequests();
    stack.answerTheListBadlyOnce(form);
    PatientController& hub = patientController();
    // No try of its own until the failure was seen on screen.
    hub.setPatientListRetryInterval(std::chrono::hours(1));
    stack.signIn();

    // Nobody is watched yet, and every page says so.
    auto* banner = stack.banner();
    QVERIFY(banner);
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), kWaitMs);
    QCOMPARE(banner->message(), PatientListBanner::kNotStarted);
    QVERIFY(hub.hasPatientListError());
    auto* panel = Stack::shownScreen()->findChild<BuildPatientViewLeftSection*>();
    QVERIFY(panel);
    QCOMPARE(panel->listState(), BuildPatientViewLeftSection::ListState::error);
    QCOMPARE(stack.subscribedPatients(), 0);
    QCOMPARE(stack.listRequests(), listedBefore + 1);
    const qsizetype logged = stack.console.broker.output().size();

    // The console tries again by itself; the session's card comes, and the broker was asked for the patient.
    hub.setPatientListRetryInterval(std::chrono::milliseconds(10));
    QTRY_VERIFY_WITH_TIMEOUT(stack.sessionCardShown(), kWaitMs);
    QVERIFY(!banner->isVisible());
    QVERIFY(!hub.hasPatientListError());
    QCOMPARE(stack.subscribedPatients(), kListed);
    QTRY_VERIFY_WITH_TIMEOUT(stack.brokerAskedFor(kInSession, logged), kWaitMs);
    QCOMPARE(stack.listRequests(), listedBefore + 2);
  }

  // The banner's Retry does not wait for the next try; a later failure keeps the patients already watched.
  void retryOnTheBannerAndTheLastGoodList() {
    Stack& stack = *_stack;
    stack.answerTheListBadlyOnce(QStringLiteral("HTML page with 200"));
    PatientController& hub = patientController();
    hub.setPatientListRetryInterval(std::chrono::hours(1));
    stack.signIn();

    auto* banner = stack.banner();
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), kWaitMs);
    QCOMPARE(banner->message(), PatientListBanner::kNotStarted);
    ConsoleStack::grabAtBothSizes(stack.app(), QStringLiteral("patient_list_not_started"), 300);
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
    ConsoleStack::grabAtBothSizes(stack.app(), QStringLiteral("patient_list_incomplete"), 300);
  }
};

QTEST_MAIN(TestPatientListBadAnswers)
#include "tst_patient_list_bad_answers.moc"
