// The settings page as start-up wires it, against the demo clinic on the
// stand-in backend, a real broker and the patient simulator: one doctor
// changes the alarm setting, the password and raises a ticket, then signs
// out with a live session in error and a tour held behind it on screen; the
// second doctor of the clinic signs in on the same console and sees only their
// own clinic, with the alarm on and nothing the first doctor left behind.
#include <QCoro/QCoroTask>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>

#include "app/ovra_app.h"
#include "core/services/csv_cache_service.h"
#include "state/alarm/error_sound_service.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/legacy_patient_data_adapter.h"
#include "state/patients/patient_controller.h"
#include "features/profile/widgets/change_password_flow.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "data/network/api_interceptors.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "state/spotlight_controller.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_store.h"
#include "live/patient_telemetry_subscriber.h"
#include "features/help/widgets/support_issue_dialog.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/navigator.h"
#include "support/auth_screen_harness.h"
#include "support/console_stack_steps.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
const QString kNewPassword = QStringLiteral("Fresh!Start42");

QSet<QString> publicIdsOf(const QList<ShortPatientData>& rows) {
  QSet<QString> ids;
  for (const ShortPatientData& row : rows) ids << row.patientId;
  return ids;
}
}  // namespace

using ConsoleStack::topScreen;

class TestSignOutStack : public QObject {
  Q_OBJECT

 private:
  static QWidget* find(OvraApp& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

  static void grab(OvraApp& app, const QString& name) { ConsoleStack::grabAtBothSizes(app, name, 60); }


 private slots:
  void cleanup() {
    SupportIssueDialog::setImagePicker({});
    PasswordFlow::kDoneDelayMs = 2000;
  }

  void signingOutLeavesNothingOfTheDoctorForTheNext() {
    WholeConsole console;
    // The recordings' cache goes under the run's own folder.
    qputenv("XDG_CACHE_HOME", console.dir.filePath(QStringLiteral("xdg-cache")).toUtf8());
    QVERIFY(console.start(QSize(1366, 768)));
    StandInBackend& backend = console.backend;
    MqttBrokerFixture& broker = console.broker;
    DemoClinic& clinic = console.clinic;
    FakeAnalytics& analytics = console.analytics;
    QCOMPARE(clinic.doctors.size(), size_t(2));
    DemoClinicDoctor& first = *clinic.doctors[0];
    DemoClinicDoctor& second = *clinic.doctors[1];
    PasswordFlow::kDoneDelayMs = 20;
    const QString screenshot = console.dir.filePath(QStringLiteral("screen.png"));
    {
      QImage picture(40, 30, QImage::Format_RGB32);
      picture.fill(Qt::darkCyan);
      QVERIFY(picture.save(screenshot));
    }
    SupportIssueDialog::setImagePicker([screenshot](QWidget*) -> QCoro::Task<std::optional<QString>> {
      co_return screenshot;
    });
    OvraApp& app = *console.app;
    console.signIn(first.doctor);
    auto& mqtt = *Registry::instance().find<MqttClientService>();

    // A ticket with a screenshot, through the help button, before any patient needs the doctor (the
    // form waits while one does).
    QWidget* help = nullptr;
    QTRY_VERIFY((help = find(app, "help_floating_button")) != nullptr);
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(help->width() - help->height() / 2, help->height() / 2));
    QTRY_VERIFY(find(app, "help_option_raise_issue") != nullptr);
    grab(app, QStringLiteral("help_options"));
    AuthScreenHarness::click(find(app, "help_option_raise_issue"));
    QTRY_VERIFY(find(app, "support_issue_dialog") != nullptr);
    grab(app, QStringLiteral("ticket_form_empty"));
    auto* category = qobject_cast<QComboBox*>(find(app, "support_issue_category"));
    category->setCurrentIndex(1);
    emit category->activated(1);
    QTest::keyClicks(find(app, "support_issue_message"), QStringLiteral("The headband does not pair."));
    QTest::mouseClick(find(app, "support_issue_drop_area"), Qt::LeftButton);
    QTRY_VERIFY(find(app, "support_issue_attachment_0") != nullptr);
    grab(app, QStringLiteral("ticket_form"));
    AuthScreenHarness::click(find(app, "support_issue_submit"));
    QTRY_COMPARE_WITH_TIMEOUT(backend.requestsTo("POST", QStringLiteral("/api/v3/doctor/support")).size(), 1, kWait);
    QTRY_VERIFY(find(app, "support_issue_dialog") == nullptr);
    const auto ticket = backend.requestsTo("POST", QStringLiteral("/api/v3/doctor/support")).first();
    QCOMPARE(ticket.parts.size(), 4);
    QCOMPARE(ticket.parts[0].data, QByteArray("Hardware-related issues"));
    QCOMPARE(ticket.parts[2].data, first.doctor.doctorEmail.toUtf8());
    QCOMPARE(ticket.parts[3].contentType, QByteArray("image/png"));

    // A live session of the first doctor in device error: a card, its error and the alarm sounding.
    DemoLiveSessions sessions(console, first, std::chrono::milliseconds(50));
    const DemoLiveSession* playing = sessions.play("device-error", SimScenario::deviceError);
    QVERIFY(playing != nullptr);
    const DemoLiveSession failing = *playing;
    auto& subscriber = *Registry::instance().find<PatientTelemetrySubscriber>();
    auto& home = HomeController::to();
    auto& alarm = ErrorSoundService::instance();
    QTRY_VERIFY_WITH_TIMEOUT(home.indexOfPatient(failing.patientId) >= 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!home.sessionErrors().isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.totalAlarms() > 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(console.alarm->sounding, kWait);

    // The settings page: the alarm switch stores the mute.
    DashboardController::to().changePage(DashboardController::settings);
    grab(app, QStringLiteral("settings_page"));
    auto* soundSwitch = qobject_cast<AppSwitch*>(find(app, "settings_error_sound_switch"));
    QVERIFY(soundSwitch);
    QVERIFY(soundSwitch->isChecked());
    AuthScreenHarness::click(soundSwitch);
    QTRY_VERIFY(alarm.isMuted());
    QVERIFY(!soundSwitch->isChecked());

    // The password, changed with the e-mailed demo code.
    AuthScreenHarness::click(find(app, "profile_change_password"));
    QCOMPARE(AuthScreenHarness::textOf(find(app, "pw_email")), first.doctor.doctorEmail);
    grab(app, QStringLiteral("password_email_step"));
    AuthScreenHarness::click(find(app, "pw_right_button"));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "pw_otp_field") != nullptr, kWait);
    grab(app, QStringLiteral("password_code_step"));
    AuthScreenHarness::type(find(app, "pw_otp_field"), first.doctor.otp.left(5));
    AuthScreenHarness::click(find(app, "pw_right_button"));
    grab(app, QStringLiteral("password_code_step_incomplete"));
    AuthScreenHarness::type(find(app, "pw_otp_field"), first.doctor.otp.right(1));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "pw_new_password") != nullptr, kWait);
    grab(app, QStringLiteral("password_reset_step"));
    AuthScreenHarness::type(find(app, "pw_new_password"), kNewPassword);
    AuthScreenHarness::type(find(app, "pw_confirm_password"), kNewPassword);
    AuthScreenHarness::click(find(app, "pw_right_button"));
    QTRY_COMPARE_WITH_TIMEOUT(first.doctor.doctorPassword, kNewPassword, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "profile_logout") != nullptr, kWait);

    // A recording the first doctor looked at, in the cache.
    auto& cache = CsvCacheService::instance();
    QTRY_VERIFY_WITH_TIMEOUT(!cache.cacheDir().isEmpty(), kWait);
    QCoro::waitFor(cache.storeCachedData(QStringLiteral("https://files.test/eeg/si-1/pre.csv"),
                                         std::make_shared<const CsvTable>(CsvTable::fromRows({{QStringLiteral("t")}}))));
    QVERIFY(!QDir(cache.cacheDir()).isEmpty(QDir::Files));

    // A tour that the live error holds out of sight.
    auto& spotlight = SpotlightController::to();
    QVERIFY(spotlight.isHeld());
    SpotlightStep step;
    step.targetId = QStringLiteral("profile_logout");
    step.title = QStringLiteral("Log out");
    QCoro::waitFor(spotlight.start({step}, QStringLiteral("sign_out_tour_seen")));
    QVERIFY(SpotlightOverlay::of(spotlight) != nullptr);
    QVERIFY(!SpotlightOverlay::of(spotlight)->isVisible());

    // Sign-out, step by step.
    const QString clientId = GlobalController::brokerClientId();
    QStringList filters;
    for (const auto& [patient, filter] : subscriber.topicsByPatient()) filters << filter;
    QVERIFY(!filters.isEmpty());
    QStringList steps;
    const auto note = [&steps](const QString& step) {
      if (!steps.contains(step)) steps << step;
    };
    QObject probe;
    connect(&mqtt, &MqttClientService::statusChanged, &probe, [&] { note(QStringLiteral("broker")); });
    connect(&home, &HomeController::activePatientsChanged, &probe, [&] { note(QStringLiteral("cards")); });
    connect(&patientController(), &PatientController::listPatientDataChanged, &probe,
            [&] { note(QStringLiteral("patient list")); });
    connect(&home, &HomeController::sessionErrorsChanged, &probe, [&] { note(QStringLiteral("errors")); });
    connect(&doctorController(), &DoctorController::tokenChanged, &probe, [&] { note(QStringLiteral("token")); });
    connect(&DashboardController::to(), &DashboardController::pageIndexChanged, &probe,
            [&] { note(QStringLiteral("home page")); });
    connect(Navigator::root(), &Navigator::topChanged, &probe, [&] { note(QStringLiteral("start screen")); });

    // The first doctor's statistics and appointments are still on their way when the doctor leaves.
    constexpr int kLate = 1500;
    backend.slowDown("GET", QStringLiteral("/api/v3/doctor/stats"), kLate);
    backend.slowDown("GET", QStringLiteral("/api/v3/doctor/calender/:day"), kLate);
    const int asked = backend.requests().size();
    QCoro::Task<bool> lateStats = doctorController().fetchDoctorStats();
    QCoro::Task<bool> lateSchedule = doctorController().fetchDoctorSchedule(QDateTime::currentDateTime());
    QTRY_COMPARE(backend.requests().size(), asked + 2);

    const QPair<QString, QString> firstEmail{QStringLiteral("doctor_email"), first.doctor.doctorEmail};
    QVERIFY(analytics.recorder.tags.contains(firstEmail));
    QVERIFY(!analytics.recorder.userId.isEmpty());

    AuthScreenHarness::click(find(app, "profile_logout"));
    QVERIFY(find(app, "logout_dialog") != nullptr);
    grab(app, QStringLiteral("logout_dialog"));
    // Otherwise the answers came before the sign-out, and what follows would prove nothing.
    QVERIFY2(!lateStats.isReady() && !lateSchedule.isReady(), "the late answers came before the sign-out");
    AuthScreenHarness::click(find(app, "logout_confirm"));
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWait);
    QCOMPARE(steps, (QStringList{"broker", "cards", "patient list", "errors", "token", "home page", "start screen"}));
    sessions.simulator.stop();

    // Nothing of the first doctor is left behind.
    QVERIFY(home.activePatients().isEmpty());
    QVERIFY(home.sessionErrors().isEmpty());
    QVERIFY(home.errorCounts().isEmpty());
    QCOMPARE(alarm.totalAlarms(), 0);
    QVERIFY(!alarm.isPlaying());
    QVERIFY(!console.alarm->sounding);
    QVERIFY(patientController().listPatientData().isEmpty());
    QVERIFY(patientController().allPatientData().isEmpty());
    QVERIFY(Registry::instance().find<PatientTelemetryStore>()->patientIds().isEmpty());
    QVERIFY(subscriber.topicsByPatient().isEmpty());
    QVERIFY(mqtt.status() == MqttBrokerStatus::disconnected);
    QTRY_VERIFY2_WITH_TIMEOUT(broker.output().contains(clientId + QStringLiteral(" disconnected")),
                              qPrintable(broker.output()), kWait);
    const QString printed = broker.output();
    for (const QString& filter : filters) {
      QVERIFY2(printed.contains(clientId + QLatin1Char(' ') + filter + QLatin1Char('\n')), qPrintable(filter));
    }
    QCOMPARE(doctorController().token(), QString());
    QVERIFY(!doctorController().doctor().data.has_value());
    QVERIFY(!doctorController().stats().has_value());
    QCOMPARE(QCoro::waitFor(doctorController().readStoredToken()), std::optional<QString>());
    QCOMPARE(DashboardController::to().pageIndex(), int(DashboardController::home));
    // Their late answers end unseen: no statistics, appointments or failures for whoever signs in next.
    // Their requests have ended (the sign-out ends what is in flight, or the answers came).
    QTRY_VERIFY_WITH_TIMEOUT(lateStats.isReady() && lateSchedule.isReady(), kWait);
    QVERIFY(!doctorController().stats().has_value());
    QVERIFY(!doctorController().hasStatsError() && !doctorController().isStatsLoading());
    QVERIFY(!doctorController().schedule().has_value());
    QVERIFY(!doctorController().hasScheduleError() && !doctorController().isScheduleLoading());
    QCOMPARE(ApiClientController::to().loadingInterceptor().inFlight(), 0);
    // The mute was the first doctor's: the console waits for the next one with the alarm on.
    QVERIFY(!alarm.isMuted());
    // Nothing of the first doctor's patients stays on disk, and no tour comes back once the errors went.
    QVERIFY(QDir(cache.cacheDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(!cache.isCacheValid(QStringLiteral("https://files.test/eeg/si-1/pre.csv")));
    QVERIFY(SpotlightOverlay::of(spotlight) == nullptr);
    // Whatever is recorded next (a failed sign-in, the window's closing) is counted under nobody.
    QCOMPARE(analytics.recorder.userId, QString());
    QVERIFY(analytics.recorder.tags.isEmpty());

    // The second doctor sees only their own clinic.
    QSignalSpy listed(&patientController(), &PatientController::allPatientDataChanged);
    ConsoleStack::signIn(app, second.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(!patientController().allPatientData().isEmpty(), kWait);
    // Their home shows their appointments, not a failure left by the sign-out.
    QCOMPARE(DashboardController::to().pageIndex(), int(DashboardController::home));
    QTRY_VERIFY_WITH_TIMEOUT(doctorController().schedule().has_value() && !doctorController().isScheduleLoading(),
                             kWait);
    QVERIFY(!doctorController().hasScheduleError());
    QVERIFY(find(app, "schedule_error") == nullptr);
    QSet<QString> own;
    for (const auto& patient : second.patients.patients) own << QString::fromStdString(patient.value("patientId", ""));
    QVERIFY(publicIdsOf(patientController().allPatientData()).subtract(own).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(mqtt.status() == MqttBrokerStatus::connected, kWait);
    for (const auto& [patient, filter] : subscriber.topicsByPatient()) QVERIFY2(own.contains(patient), qPrintable(patient));
    QVERIFY(home.indexOfPatient(failing.patientId) < 0);
    DashboardController::to().changePage(DashboardController::settings);
    const QString secondName = QString::fromStdString(second.doctor.doctor.value("name", ""));
    QTRY_VERIFY(find(app, "profile_name") != nullptr);
    QCOMPARE(qobject_cast<QLabel*>(find(app, "profile_name"))->text(), secondName);
    QVERIFY(!alarm.isMuted());
    auto* secondSwitch = qobject_cast<AppSwitch*>(find(app, "settings_error_sound_switch"));
    QVERIFY(secondSwitch && secondSwitch->isChecked());

  }

  // A terminate the broker never acknowledged is dropped by signing out: the
  // doctor is told whose it is and chooses; waiting keeps it held for the link.
  void signingOutWithATerminateUndeliveredAsksFirst() {
    WholeConsole console;
    qputenv("XDG_CACHE_HOME", console.dir.filePath(QStringLiteral("xdg-cache")).toUtf8());
    QVERIFY(console.start(QSize(1366, 768)));
    MqttBrokerFixture& broker = console.broker;
    DemoClinicDoctor& first = *console.clinic.doctors[0];
    OvraApp& app = *console.app;
    console.signIn(first.doctor);
    auto& mqtt = *Registry::instance().find<MqttClientService>();

    DemoLiveSessions sessions(console, first, std::chrono::milliseconds(50));
    const DemoLiveSession* playing = sessions.play("normal", SimScenario::normal);
    QVERIFY(playing != nullptr);
    const DemoLiveSession running = *playing;
    auto& home = HomeController::to();
    QTRY_VERIFY_WITH_TIMEOUT(home.indexOfPatient(running.patientId) >= 0, kWait);
    const QString name = home.activePatients()[home.indexOfPatient(running.patientId)].name();
    QVERIFY(!name.isEmpty());

    // The broker goes away; the doctor's terminate cannot be handed over and is held.
    sessions.simulator.stop();
    broker.kill();
    QTRY_VERIFY_WITH_TIMEOUT(mqtt.status() != MqttBrokerStatus::connected, kWait);
    // The console cannot hear its patient: the alarm sounds until someone deals with it.
    QTRY_VERIFY_WITH_TIMEOUT(console.alarm->sounding, kWait);
    QVERIFY(ErrorSoundService::instance().isPlaying());
    QVERIFY(!QCoro::waitFor(home.terminateAndDismiss(running.patientId, running.sessionInstanceId)));
    QVERIFY(home.undeliveredTerminate(running.patientId).has_value());

    DashboardController::to().changePage(DashboardController::settings);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "profile_logout") != nullptr, kWait);
    AuthScreenHarness::click(find(app, "profile_logout"));
    QTRY_VERIFY(find(app, "logout_dialog") != nullptr);
    const QString question = qobject_cast<QLabel*>(find(app, "logout_question"))->text();
    QVERIFY2(question.contains(name) && question.contains(QStringLiteral("not been delivered")), qPrintable(question));
    QCOMPARE(qobject_cast<AppButton*>(find(app, "logout_cancel"))->params().text, QStringLiteral("Wait for delivery"));
    grab(app, QStringLiteral("logout_dialog_undelivered"));
    AuthScreenHarness::click(find(app, "logout_cancel"));
    QTRY_VERIFY(find(app, "logout_dialog") == nullptr);
    QVERIFY(!doctorController().token().isEmpty());
    QVERIFY(home.undeliveredTerminate(running.patientId).has_value());

    AuthScreenHarness::click(find(app, "profile_logout"));
    QTRY_VERIFY(find(app, "logout_dialog") != nullptr);
    AuthScreenHarness::click(find(app, "logout_confirm"));
    QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWait);
    QVERIFY(!home.undeliveredTerminate(running.patientId).has_value());
    // Nobody is signed in to hear it: the sound stopped with the sign-out.
    QVERIFY(!ErrorSoundService::instance().isPlaying());
    QVERIFY(!console.alarm->sounding);
  }
};

QTEST_MAIN(TestSignOutStack)
#include "tst_sign_out_stack.moc"
