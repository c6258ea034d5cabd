/*
 * Brings up a complete console for a test and takes it down again. serve() opens the store and
 * starts the broker and backend, wire() registers what the window depends on, and show() creates
 * the window, in that order. DemoLiveSessions then feeds the running console with simulated
 * patients over the same broker, and the free functions click through the window. Much of the
 * state is process-wide, so the destructor resets it for the next console.
 */
#include "support/whole_console.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTimeZone>

#include "app/startup.h"
#include "core/services/key_value_box.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/auth/screens/splash_screen.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/alarm/error_sound_service.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/home_controller.h"
#include "state/spotlight_controller.h"
#include "support/backend_routes.h"
#include "support/frame_watch.h"
#include "support/patient_routes.h"

WholeConsole::~WholeConsole() {
  // The controller is missing when wire() was never reached, for instance after a failed serve().
  // The window goes before the singletons and the store closes last, while the broker and backend,
  // being members, still run until this body ends.
  if (auto* spotlight = Registry::instance().find<SpotlightController>()) QCoro::waitFor(spotlight->cancel());
  app.reset();
  Registry::instance().reset();
  AuthNavigation::setPatientListFetcher({});
  OvraApp::setCloseHandler({});
  // Undoes the short delay that wire() sets for the whole process.
  SplashScreen::setDefaultRoutingDelay(SplashScreen::kRoutingDelayMs);
  // The alarm outlives every console of the process; the next one starts silent, with a player of its own.
  ErrorSoundService::instance().clearAllErrors();
  ErrorSoundService::instance().setPlayer(nullptr);
  KeyValueStore::instance().close();
}

bool WholeConsole::serve() {
  if (!dir.isValid() || !KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3")))) return false;
  Registry::instance().reset();
  // Both must be running before the data is built: the clinic and the variables below take the
  // backend's address, and the doctors' configuration is given the broker.
  if (!broker.start() || !backend.start()) return false;
  if (_data == Data::demoClinic) {
    clinic = DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(), backend.baseUrl(), false);
    for (const auto& each : clinic.doctors) ConsoleStack::useBroker(each->doctor.config, broker);
    installDemoClinic(backend, clinic);
  } else {
    ConsoleStack::useBroker(doctor.config, broker);
    installDoctorRoutes(backend, doctor);
    installPatientRoutes(backend, patients);
  }
  // These variables stay set after this console is gone; the next serve() overwrites them.
  qputenv("OVRA_API_BASE_URL", backend.baseUrl().toUtf8());
  qputenv("OVRA_REACHABILITY_HOST", "localhost");
  // The home page's clinical documents, served by the stand-in as the local stack points them.
  qputenv("OVRA_CLINICAL_DOCS_URL", backend.baseUrl().toUtf8());
  // The how-to page's outside pages, as the local stack serves them.
  for (const char* page : {"terms", "privacy", "downloads"}) {
    // For "terms" this sets OVRA_TERMS_URL to the backend's address followed by /pages/terms.
    const QByteArray name = "OVRA_" + QByteArray(page).toUpper() + "_URL";
    qputenv(name.constData(), (backend.baseUrl() + QStringLiteral("/pages/") + QLatin1String(page)).toUtf8());
  }
  return true;
}

bool WholeConsole::wire() {
  // The start screen's pause is for the eye; every start and sign-out would otherwise wait it out.
  SplashScreen::setDefaultRoutingDelay(10);
  analytics.install();
  Startup::registerSingletons();
  Startup::installScreenRoutes();
  Startup::installInputGuards();
  // The callback holds its own share of the counter, so counting does not depend on this object's
  // address or lifetime.
  Startup::installQuitAfterAnalytics(&_quitRuleOwner, [quits = quits] { ++*quits; });
  Startup::initializeAlarmSound(std::make_unique<RecordingAlarmPlayer>(alarm));
  doctorController().setTokenVault(std::make_unique<MemoryTokenVault>(&KeyValueStore::instance()));
  return true;
}

bool WholeConsole::show(QSize size) {
  app = std::make_unique<OvraApp>();
  Startup::styleLoadingOverlay(*app);
  Startup::runUserInterface(*app);
  app->showNormal();
  app->resize(size);
  return true;
}

bool WholeConsole::seenBefore(const QString& doctorId, const QStringList& otherKeys) {
  QStringList keys{HomeWalkthrough::kCarouselShownKey, HomeWalkthrough::kSeenKey, PatientsWalkthrough::kSeenKey};
  keys << otherKeys;
  for (const QString& seen : keys) {
    // Each key is stored per doctor, as the key, a colon and the doctor's id. The store must be
    // open, so this comes after serve(). A failed write stops the loop and leaves the earlier keys
    // written.
    if (!KeyValueStore::instance().defaultBox().put(seen + QLatin1Char(':') + doctorId, "true")) return false;
  }
  return true;
}

void WholeConsole::signIn(const DemoData& who) {
  ConsoleStack::signIn(*app, who);
  // A failed check inside the helper only returns from the helper, so the failure is asked for
  // here; otherwise the wait below would run on a sign-in that never happened. Callers of this
  // method need the same check.
  if (QTest::currentTestFailed()) return;
  QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                           ConsoleStack::kWaitMs);
}

const DemoLiveSession* WholeConsole::live(const DemoClinicDoctor& who, const char* scenario) const {
  for (const DemoLiveSession& session : clinic.live) {
    if (session.doctorId == who.id() && session.scenario == QLatin1String(scenario)) return &session;
  }
  return nullptr;
}

DemoLiveSessions::DemoLiveSessions(WholeConsole& console, const DemoClinicDoctor& doctor,
                                   std::chrono::milliseconds tick)
    : console(console), doctor(doctor), simulator(doctor.id()) {
  simulator.setTickInterval(tick);
  // An entry reads like "p-7 stop": the patient's id, one space, then the command's text.
  // received() relies on that form.
  QObject::connect(&simulator, &PatientSimulator::commandReceived, &simulator, [this](const SimReceivedCommand& command) {
    commands << command.patientId + QLatin1Char(' ') + command.text;
  });
}

bool DemoLiveSessions::play(const DemoLiveSession& session, SimScenario as) {
  // The first play connects and starts the simulator; later ones add their patient to the same
  // connection.
  if (!simulator.isConnected()) {
    if (!QCoro::waitFor(simulator.connect(console.broker.config(QStringLiteral("simulator"))))) return false;
    simulator.start();
  }
  // What the patient's app says before the console listens is never heard.
  const bool heard = QTest::qWaitFor(
      [&session] {
        const auto* subscriber = Registry::instance().find<PatientTelemetrySubscriber>();
        return subscriber != nullptr && subscriber->isSubscribed(session.patientId);
      },
      ConsoleStack::kWaitMs);
  // On a timeout no patient is added, though the simulator stays connected.
  if (!heard) return false;
  simulator.addPatient(session.patientId, as, {session.sessionInstanceId, session.sessionNumber, session.totalSessions});
  return true;
}

const DemoLiveSession* DemoLiveSessions::play(const char* scenario, SimScenario as) {
  const DemoLiveSession* session = console.live(doctor, scenario);
  // A scenario the doctor lacks ends here, before the simulator is touched.
  return session != nullptr && play(*session, as) ? session : nullptr;
}

bool DemoLiveSessions::received(const QString& patientId, const char* command) const {
  for (const QString& line : commands) {
    // The space after the id keeps "p-1" from matching a line of "p-12". The command may stand
    // anywhere in the line, so a fragment of its text is enough.
    if (line.startsWith(patientId + QLatin1Char(' ')) && line.contains(QLatin1String(command))) return true;
  }
  return false;
}

bool reachable(QWidget& window, QWidget* control) {
  if (!control || !control->isVisible()) return false;
  if (QWidget* loading = window.findChild<QWidget*>(QStringLiteral("loading_overlay")); loading && loading->isVisible()) {
    return false;
  }
  // The centre is translated into window coordinates: a control of 80 by 30 at (100, 50) is probed
  // at (139, 64). childAt() gives the innermost widget there, so a label or icon inside the
  // control counts as reaching it.
  QWidget* hit = window.childAt(control->mapTo(&window, control->rect().center()));
  return hit == control || control->isAncestorOf(hit);
}

// The checks return from this function only, so a caller must ask QTest::currentTestFailed()
// before going on.
void skipTheIntroduction(QWidget& window) {
  auto* carousel = window.findChild<OnboardingCarouselView*>(QStringLiteral("app_onboarding_carousel"));
  QVERIFY(carousel);
  QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().liveListAnswered(), ConsoleStack::kWaitMs);
  // The watch exists before the repaint is requested, so that frame can be counted.
  FrameWatch frames(window);
  window.update();
  QTRY_VERIFY(frames.frames() > 0);
  QTRY_VERIFY_WITH_TIMEOUT(reachable(window, carousel->skipButton()), ConsoleStack::kWaitMs);
  windowClick(window, carousel->skipButton());
}
