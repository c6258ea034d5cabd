// One bad answer to the doctor's record at sign-in: the sign-in stops there,
// says why on its card, and nothing reaches the broker in a nameless doctor's
// name; the next sign-in works.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "live/mqtt_client_service.h"
#include "platform/memory_token_vault.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/auth_screen_harness.h"
#include "support/backend_routes.h"
#include "support/bad_answers.h"
#include "support/console_stack_steps.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_routes.h"
#include "support/stand_in_backend.h"
#include "support/whole_console.h"

using ConsoleStack::kWaitMs;
using ConsoleStack::topScreen;
using ConsoleStack::visibleNamed;

class TestDoctorRecordBadAnswers : public QObject {
  Q_OBJECT

  // One console for every form: each row signs in on it afresh and signs out again.
  std::unique_ptr<WholeConsole> _console;

 private slots:
  void initTestCase() {
    _console = std::make_unique<WholeConsole>(WholeConsole::Data::standardDoctor);
    QVERIFY(_console->start());
  }
  void cleanupTestCase() { _console.reset(); }

  void aBadRecordEndsTheSignInWithoutABrokerConnection_data() {
    QTest::addColumn<QString>("form");
    for (const QString& name : BadAnswers::names()) QTest::newRow(qPrintable(name)) << name;
  }
  void aBadRecordEndsTheSignInWithoutABrokerConnection() {
    QFETCH(QString, form);
    QVERIFY(_console);
    OvraApp& app = *_console->app;
    StandInBackend& backend = _console->backend;
    MqttBrokerFixture& broker = _console->broker;
    const DemoData& doctor = _console->doctor;
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWaitMs);
    backend.clearRequests();
    backend.script("GET", "/api/v3/doctor/me", BadAnswers::make(form, doctor.doctor, ApiClientController::kMaxAnswerBytes),
                   1);
    const qsizetype namedBefore = broker.output().count(QStringLiteral(" as doctor_"));
    const qsizetype ownBefore = broker.output().count(QStringLiteral(" as doctor_42_"));

    QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(app, "login_submit") != nullptr, kWaitMs);
    AuthScreenHarness::replaceText(visibleNamed(app, "login_email"), doctor.doctorEmail);
    AuthScreenHarness::replaceText(visibleNamed(app, "login_password"), doctor.doctorPassword);
    AuthScreenHarness::click(visibleNamed(app, "login_submit"));
    QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(app, "login_problem") != nullptr, kWaitMs);
    QCOMPARE(qobject_cast<QLabel*>(visibleNamed(app, "login_problem"))->text(), DoctorController::kRecordUnreadable);
    QCOMPARE(topScreen(), QStringLiteral("LoginScreen"));
    // The sign-in went no further than the record.
    QVERIFY(backend.requestsTo("GET", QStringLiteral("/api/v3/doctor/config")).isEmpty());
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("sign_in_record_unreadable"), 300);

    // The next try signs in; the broker then sees this doctor, and never saw a nameless one.
    AuthScreenHarness::click(visibleNamed(app, "login_submit"));
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), kWaitMs);
    auto& mqtt = *Registry::instance().find<MqttClientService>();
    QTRY_VERIFY_WITH_TIMEOUT(mqtt.status() == MqttBrokerStatus::connected, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(broker.output().count(QStringLiteral(" as doctor_42_")), ownBefore + 1, kWaitMs);
    QCOMPARE(broker.output().count(QStringLiteral(" as doctor_")), namedBefore + 1);
    ConsoleStack::signOut(app);
  }
};

QTEST_MAIN(TestDoctorRecordBadAnswers)
#include "tst_doctor_record_bad_answers.moc"
