// Work the console does by itself or while the doctor types, with a live
// session on screen, as start-up wires it: the demo clinic on the stand-in
// backend, a real broker and the patient simulator. None of it may stand
// between the doctor and the live card, nor swallow what the doctor types.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_box.h"
#include "core/services/key_value_store.h"
#include "core/utils/link_opener.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/home/widgets/patient_search_bar.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_store.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/clinical_report_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "state/session_report_controller.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
// Long enough that each request is still on its way when the test acts.
constexpr int kSlowAnswerMs = 300;


int requestsUnder(const QSignalSpy& received, const QString& prefix) {
  int n = 0;
  for (const QList<QVariant>& signal : received) n += signal.at(0).toString().startsWith(prefix) ? 1 : 0;
  return n;
}
}  // namespace

class TestBackgroundLoadingStack : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<WholeConsole> _console;
  std::unique_ptr<DemoLiveSessions> _sessions;
  OvraApp* _app = nullptr;
  StandInBackend* _backend = nullptr;
  QStringList _opened;
  DemoLiveSession _live;

  // Signs the clinic's first doctor in and plays one normal live session until its card shows.
  // The doctor has used the console before: first-visit carousels and tours
  // (which deliberately sit over the home page while no patient needs the
  // doctor) are already seen.
  void upWithALiveCard() {
    _console = std::make_unique<WholeConsole>();
    QVERIFY(_console->serve());
    DemoClinicDoctor& doctor = _console->clinic.primary();
    doctor.sessions.reportJobSteps = {"queued", "processing", "processing", "processing", "completed"};
    QVERIFY(_console->seenBefore(doctor.id()));
    _opened.clear();
    setUrlOpener([this](const QUrl& url) {
      _opened << url.toString();
      return true;
    });
    QVERIFY(_console->wire() && _console->show());
    _app = _console->app.get();
    _backend = &_console->backend;
    _console->signIn(doctor.doctor);
    if (QTest::currentTestFailed()) return;

    _sessions = std::make_unique<DemoLiveSessions>(*_console, doctor);
    const DemoLiveSession* live = _sessions->play("normal", SimScenario::normal);
    QVERIFY(live != nullptr);
    _live = *live;
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(_live.patientId) >= 0, kWait);
    // The clinic's other patients in session have cards too: the doctor turns to the live one.
    ConsoleStack::showCardOf(*_app, _live.patientId);
    // Listed as in session, its card shows before the patient's app is heard: wait for the session itself.
    QTRY_VERIFY_WITH_TIMEOUT(liveSessionShown(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(liveCardNamed("session_card_terminate") != nullptr, kWait);
    // What signing in asked for is over.
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
  }

  bool liveSessionShown() const {
    auto& home = HomeController::to();
    const int index = home.indexOfPatient(_live.patientId);
    if (index < 0) return false;
    const SessionData& session = home.activePatients()[index].sessionData.value();
    return session.sessionInstanceId == _live.sessionInstanceId && session.patientStartedSession;
  }

  QWidget* liveCardNamed(const char* name) const {
    QWidget* card = ConsoleStack::cardOf(*_app, _live.patientId);
    return card != nullptr ? ConsoleStack::visibleNamed(*card, name) : nullptr;
  }

  // Presses on widget the way the window system does: the window decides who gets the click.
  void press(QWidget* widget) {
    QVERIFY(widget != nullptr);
    const QPoint at = _app->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
    QTest::mouseClick(_app->windowHandle(), Qt::LeftButton, {}, at);
  }

  // A real click on the card's "Terminate Session" opens its confirmation, and Cancel closes it again.
  void terminateAnswers() {
    QWidget* terminate = liveCardNamed("session_card_terminate");
    press(terminate);
    QWidget* confirm = ConsoleStack::visibleNamed(*_app, "session_card_confirm");
    QVERIFY2(confirm != nullptr, "the click on Terminate Session did not reach the card");
    press(ConsoleStack::visibleNamed(*_app, "session_card_confirm_cancel"));
    QVERIFY(ConsoleStack::visibleNamed(*_app, "session_card_confirm") == nullptr);
  }

 private slots:
  void cleanup() {
    _sessions.reset();
    _console.reset();
    _app = nullptr;
    _backend = nullptr;
    setUrlOpener({});
    PatientSearchBar::setDebounce(PatientSearchBar::kDebounce);
  }

  // A report job polls for a while; at every poll, while its answer is still
  // on the way, the live card's Terminate takes a real click.
  void terminateAnswersAtEveryReportPoll_data() {
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("polls");
    QTest::addColumn<int>("pollCount");
    QTest::newRow("session report") << QStringLiteral("session") << QStringLiteral("/api/v3/session-report/job/") << 4;
    QTest::newRow("treatment report") << QStringLiteral("treatment")
                                      << QStringLiteral("/api/v3/session-report/multi/job/") << 2;
  }
  void terminateAnswersAtEveryReportPoll() {
    QFETCH(QString, job);
    QFETCH(QString, polls);
    QFETCH(int, pollCount);
    upWithALiveCard();
    if (QTest::currentTestFailed()) return;

    auto* overlay = _app->findChild<LoadingOverlayWidget*>();
    QVERIFY(overlay);
    ShowCounter shows(overlay);
    QSignalSpy received(_backend, &StandInBackend::requestReceived);
    _backend->slowDown("GET", polls + QStringLiteral(":jobId"), kSlowAnswerMs);

    std::optional<QCoro::Task<>> running;
    if (job == QLatin1String("session")) {
      SessionReportController::to().setPollInterval(std::chrono::milliseconds(50));
      running.emplace(SessionReportController::to().generateAndOpenReport(_live.sessionInstanceId,
                                                                          _live.patientRecordId));
    } else {
      auto& reports = ClinicalReportController::to();
      reports.setPollInterval(std::chrono::milliseconds(50));
      const std::optional<QString> jobId =
          QCoro::waitFor(reports.generateReport(_live.patientRecordId, QStringLiteral("protocol-1")));
      QVERIFY(jobId && !jobId->isEmpty());
      // The start is a step the doctor asked for; only the polls are counted.
      QTRY_COMPARE(LoadingOverlay::pending(), 0);
      shows.count = 0;
      running.emplace(reports.pollJobAndOpenReport(*jobId));
    }

    for (int poll = 1; poll <= pollCount; ++poll) {
      QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(received, polls), poll, kWait);
      QVERIFY2(!overlay->isVisible(), qPrintable(QStringLiteral("overlay up during poll %1").arg(poll)));
      terminateAnswers();
      if (QTest::currentTestFailed()) return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(_opened.size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(running->isReady(), kWait);
    QCOMPARE(shows.count, 0);
  }

  // Each letter typed at 50 ms a key, against a backend that takes 250 ms a
  // search, stays in the field: searches run beside the typing. With a live
  // card up, the home search is a round button that opens the field.
  void typingANameKeepsEveryLetter_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("field");
    QTest::newRow("patient list") << int(DashboardController::patients) << QString()
                                  << QStringLiteral("patient_search_field");
    QTest::newRow("home search") << int(DashboardController::home) << QStringLiteral("home_search_expand")
                                 << QStringLiteral("home_search_field");
  }
  void typingANameKeepsEveryLetter() {
    QFETCH(int, page);
    QFETCH(QString, opener);
    QFETCH(QString, field);
    // Searches start between the keys, as they would for a slower typist.
    PatientSearchBar::setDebounce(std::chrono::milliseconds(20));
    upWithALiveCard();
    if (QTest::currentTestFailed()) return;
    _backend->slowDown("GET", QStringLiteral("/api/v3/patient/search/:text"), 250);
    QSignalSpy received(_backend, &StandInBackend::requestReceived);

    DashboardController::to().changePage(page);
    if (!opener.isEmpty()) {
      QWidget* open = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((open = ConsoleStack::visibleNamed(*_app, opener.toLatin1().constData())) != nullptr,
                               kWait);
      press(open);
    }
    QLineEdit* input = nullptr;
    QTRY_VERIFY((input = qobject_cast<QLineEdit*>(ConsoleStack::visibleNamed(*_app, field.toLatin1().constData()))));
    press(input);
    QTRY_COMPARE(QApplication::focusWidget(), input);

    const QString name = QStringLiteral("Ava Stone");
    for (const QChar letter : name) {
      // Keys go where the keyboard is, as a real keyboard's do.
      QTest::keyClick(QApplication::focusWidget(), letter.toLatin1(), Qt::NoModifier, 50);
    }
    QCOMPARE(input->text(), name);
    QVERIFY2(requestsUnder(received, QStringLiteral("/api/v3/patient/search/")) >= 2,
             "the searches did not overlap the typing");
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
  }
};

QTEST_MAIN(TestBackgroundLoadingStack)
#include "tst_background_loading_stack.moc"
