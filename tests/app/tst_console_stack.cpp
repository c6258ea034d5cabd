// The console as start-up wires it, against the stand-in backend, a real
// broker and the patient simulator: sign in through the screens, land on the
// dashboard, and see the listed patients' live data arrive.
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
#include "kit/widgets/navigator.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_store.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/home_controller.h"
#include "support/auth_screen_harness.h"
#include "support/backend_routes.h"
#include "support/console_stack_steps.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_routes.h"
#include "support/patient_simulator.h"
#include "support/stand_in_backend.h"
#include "support/whole_console.h"

using ConsoleStack::topScreen;

// Signs in through the login form of a fully wired console and follows one patient's telemetry
// from a simulated device, over the broker, into the telemetry store and onto a home page card.
// The steps build on each other: signing in brings the dashboard, and the simulator starts only
// after the broker is connected and three patients' topics are followed. The test waits at each
// hand-over, since sign-in, subscription and delivery finish in their own time. The controllers
// and services it reads are the ones start-up registered, so the test shares them with the
// screens.
class TestConsoleStack : public QObject {
  Q_OBJECT

 private slots:
  void signInShowsTheDashboardAndLiveData() {
    WholeConsole console(WholeConsole::Data::standardDoctor);
    QVERIFY(console.start());
    OvraApp& app = *console.app;
    MqttBrokerFixture& broker = console.broker;
    const DemoData& doctor = console.doctor;
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), 10000);

    // Searches by object name at the moment of the call, so it is used once the login screen is on
    // top.
    auto find = [&app](const char* name) { return app.findChild<QWidget*>(QLatin1String(name)); };
    AuthScreenHarness::type(find("login_email"), doctor.doctorEmail);
    AuthScreenHarness::type(find("login_password"), doctor.doctorPassword);
    AuthScreenHarness::click(find("login_submit"));
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), 10000);

    // The configuration's broker is reached, and every listed patient is followed.
    auto& mqtt = *Registry::instance().find<MqttClientService>();
    QTRY_VERIFY_WITH_TIMEOUT(mqtt.status() == MqttBrokerStatus::connected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Registry::instance().find<PatientTelemetrySubscriber>()->topicsByPatient().size(), 3,
                              10000);

    PatientSimulator simulator(QStringLiteral("42"));
    QVERIFY(QCoro::waitFor(simulator.connect(broker.config(QStringLiteral("simulator")))));
    // A tick every 100 ms gives about a hundred within the 10 s waits below.
    simulator.setTickInterval(std::chrono::milliseconds(100));
    simulator.addPatient(QStringLiteral("PT-1001"), SimScenario::normal);
    simulator.start();
    auto& store = *Registry::instance().find<PatientTelemetryStore>();
    // contains() is asked first, so stateOf() is read just for a patient the store holds. A state
    // without a session does not end the wait.
    QTRY_VERIFY_WITH_TIMEOUT(store.contains(QStringLiteral("PT-1001")) &&
                                 store.stateOf(QStringLiteral("PT-1001")).session.has_value(),
                             10000);

    // The home page, which the dashboard opens on, shows the session as a card.
    auto* home = app.findChild<HomeSection*>();
    QVERIFY(home);
    QVERIFY(home->isVisible());
    LeftSection* left = home->dashboardScreen()->leftSection();
    // The index is negative until the home list has the patient. Turning to the card has to wait
    // for that.
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(QStringLiteral("PT-1001")) >= 0, 10000);
    ConsoleStack::showCardOf(app, QStringLiteral("PT-1001"));
    // The page number is read once; the wait below then polls the card on that same page.
    const int shown = left->currentPage();
    QTRY_COMPARE_WITH_TIMEOUT(left->page(shown)->card()->patient().patientId(), QStringLiteral("PT-1001"), 10000);
    QVERIFY(left->page(shown)->card()->isVisible());

    // Without the variable no picture is taken, and a failed save does not fail the test.
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (!grabDir.isEmpty()) app.grab().save(grabDir + QStringLiteral("/console_dashboard_1920x1080.png"));
    simulator.stop();
  }
};

QTEST_MAIN(TestConsoleStack)
#include "tst_console_stack.moc"
