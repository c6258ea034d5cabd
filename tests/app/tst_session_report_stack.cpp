// The session-completed dialog and the report job as start-up wires them:
// the demo clinic on the stand-in backend, a real broker and the patient
// simulator playing the clinic's completing session.
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/link_opener.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/navigator.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/legacy_patient_data_adapter.h"
#include "state/session_completion_service.h"
#include "state/session_report_controller.h"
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

// findChildren also returns hidden dialogs, so the visibility filter makes the count stand for
// what the doctor can actually see.
QList<SessionCompletionDialog*> dialogsOnScreen(const QWidget& window) {
  QList<SessionCompletionDialog*> out;
  for (auto* dialog : window.findChildren<SessionCompletionDialog*>()) {
    if (dialog->isVisible()) out << dialog;
  }
  return out;
}

// The address is taken by value because the coroutine suspends at co_await, when a referenced
// argument might already be gone. The reply is declared after the manager and so is destroyed
// before it. The HTTP status is not looked at, so the caller has to judge the body.
QCoro::Task<QByteArray> fetch(QString address) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(co_await network.get(QNetworkRequest(QUrl(address))));
  co_return reply->readAll();
}
}  // namespace

using ConsoleStack::topScreen;

// One slot follows a session from sign-in to report: the simulator completes it, the dialog
// appears, a typed observation is submitted, and the resulting report address is caught by a
// replaced URL opener and downloaded. Each stage waits for the previous one's visible effect, so
// the order of the steps matters.
class TestSessionReportStack : public QObject {
  Q_OBJECT

 private slots:
  // Runs even when a check fails and leaves the slot early. The opener installed there refers to a
  // local list, so it must not outlive the slot.
  void cleanup() { setUrlOpener({}); }

  void aCompletedDemoSessionEndsInAnOpenedReport() {
    WholeConsole console;
    QVERIFY(console.serve());
    QStringList opened;
    // Records the address instead of launching anything, and reports success to the caller.
    setUrlOpener([&opened](const QUrl& url) {
      opened << url.toString();
      return true;
    });
    QVERIFY(console.wire());
    // Set before the window is shown, so the short interval is in place before a report can be
    // requested.
    SessionReportController::to().setPollInterval(std::chrono::milliseconds(50));
    QVERIFY(console.show());
    OvraApp& app = *console.app;
    MqttBrokerFixture& broker = console.broker;
    StandInBackend& backend = console.backend;
    DemoClinicDoctor& doctor = console.clinic.primary();
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWait);
    auto find = [&app](const char* name) { return app.findChild<QWidget*>(QLatin1String(name)); };
    AuthScreenHarness::type(find("login_email"), doctor.doctor.doctorEmail);
    AuthScreenHarness::type(find("login_password"), doctor.doctor.doctorPassword);
    AuthScreenHarness::click(find("login_submit"));
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), kWait);
    auto& mqtt = *Registry::instance().find<MqttClientService>();
    QTRY_VERIFY_WITH_TIMEOUT(mqtt.status() == MqttBrokerStatus::connected, kWait);

    auto& subscriber = *Registry::instance().find<PatientTelemetrySubscriber>();
    // The spy has to exist before the session plays, because the completion message is later
    // picked out of what it recorded.
    QSignalSpy messages(&mqtt, &MqttClientService::messageReceived);
    DemoLiveSessions sessions(console, doctor, std::chrono::milliseconds(50));
    PatientSimulator& simulator = sessions.simulator;
    simulator.setSessionTicks(12);
    const DemoLiveSession* played = sessions.play("completion", SimScenario::completion);
    QVERIFY(played != nullptr);
    // Copied, so the ids compared below do not depend on the returned pointer staying valid.
    const DemoLiveSession completing = *played;

    auto& completion = SessionCompletionService::to();
    QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(dialogsOnScreen(app).size(), 1, kWait);
    simulator.stop();
    QCOMPARE(completion.dialogPatientId(), completing.patientId);
    QCOMPARE(completion.sessionInstanceId(), completing.sessionInstanceId);

    // The completion again, live and then retained and handed out afresh on a new subscription.
    QString topic;
    QString text;
    // There is no early exit, so the last matching message wins, and topic and text always come
    // from the same one.
    for (const QList<QVariant>& message : messages) {
      if (message.at(1).toString().contains(QLatin1String("sessionCompleted"))) {
        topic = message.at(0).toString();
        text = message.at(1).toString();
      }
    }
    QVERIFY2(!text.isEmpty(), "the completion message was not seen");
    // Counting restarts at zero: the live delivery makes one message, and the retained copy sent
    // after resubscribing makes two.
    messages.clear();
    QVERIFY(broker.publish(topic, text.toUtf8(), true));
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), kWait);
    subscriber.clear();
    subscriber.syncWith({completing.patientId});
    QTRY_VERIFY_WITH_TIMEOUT(messages.size() >= 2, kWait);
    // A duplicate dialog can only be ruled out after time has passed. Each wait needs a fresh
    // signal, so two further passes run after the repeated messages arrived.
    QSignalSpy passes(Registry::instance().find<LegacyPatientDataAdapter>(),
                      &LegacyPatientDataAdapter::stalenessChecked);
    QVERIFY(passes.wait(kWait));
    QVERIFY(passes.wait(kWait));
    // The repeats must neither add a request, nor queue one, nor open a second dialog.
    QCOMPARE(completion.requests().size(), 1);
    QCOMPARE(completion.queued().size(), 0);
    QCOMPARE(dialogsOnScreen(app).size(), 1);

    SessionCompletionDialog* dialog = dialogsOnScreen(app).first();
    const QString observation = QStringLiteral("Completed without discomfort; mood brighter.");
    QTest::keyClicks(dialog->observationPanel()->box(), observation);
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // A screenshot is written only when the environment variable names a folder.
    if (!grabDir.isEmpty()) app.grab().save(grabDir + QStringLiteral("/session_completed_stack_1920x1080.png"));
    QTest::mouseClick(dialog->observationPanel()->actionButton(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kWait);
    // Checked without retrying: by the time the report opens, the dialog must be closed and the
    // observation already stored on the backend.
    QVERIFY(!completion.isDialogueOpen());
    QCOMPARE(doctor.patients.sessionInstances.value(completing.sessionInstanceId)["observation"],
             nlohmann::json(observation.toStdString()));
    QVERIFY(opened.first().startsWith(backend.baseUrl() + QStringLiteral("/storage/")));
    const QByteArray pdf = QCoro::waitFor(fetch(opened.first()));
    // The PDF signature shows that the opened address serves a document and not an error page.
    QVERIFY(pdf.startsWith("%PDF"));
    // Retried, since the generating flag may drop only after the address has been opened.
    QTRY_VERIFY_WITH_TIMEOUT(!SessionReportController::to().isGenerating(), kWait);
  }
};

QTEST_MAIN(TestSessionReportStack)
#include "tst_session_report_stack.moc"
