#include "app/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "app/console_presenters.h"
#include "app/dashboard_wiring.h"
#include "app/live_wiring.h"
#include "app/ovra_app.h"
#include "data/network/analytics_recorder.h"
#include "data/network/clarity_service.h"
#include "data/network/crash_reporter.h"
#include "state/alarm/error_sound_service.h"
#include "state/alarm/library_alarm_player.h"
#include "state/network_controller.h"
#include "features/auth/auth_navigation.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/home_right_section_controller.h"
#include "state/home/legacy_patient_data_adapter.h"
#include "state/home/notification_controller.h"
#include "state/home/patient_schedule_controller.h"
#include "state/patients/patient_controller.h"
#include "state/profile/profile_controller.h"
#include "state/resources/pdf_viewer_controller.h"
#include "state/installer_update_controller.h"
#include "state/session_completion_service.h"
#include "state/session_report_controller.h"
#include "live/mqtt_client_service.h"
#include "core/utils/registry.h"
#include "state/home/dashboard_controller.h"
#include "state/controllers.h"
#include "state/cover_rule.h"
#include "state/global_controller.h"
#include "state/setting_controller.h"
#include "state/spotlight_controller.h"
#include "core/services/key_value_store.h"
#include "platform/native_window_loss.h"
#include "platform/single_console.h"
#include "core/utils/app_logger.h"
#include "core/utils/snackbar.h"
#include "core/utils/wake_latch.h"
#include "features/auth/screens/splash_screen.h"
#include "features/resources/widgets/pdf_reader.h"
#include "kit/widgets/held_keys.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "data/repositories/session_instance_repository.h"
#include "state/api_client_controller.h"
#include "state/doctor_controller.h"
#include "kit/widgets/keyboard_focus.h"
#include "kit/widgets/navigator.h"
#include "kit/widgets/screen_routes.h"
#include "kit/widgets/wheel_guard.h"

#ifdef OVRA_CHARTS_LIBRARY
#include "platform/sibling_library.h"
#else
#include "features/sessions/screens/session_chart_screens.h"
#endif

namespace Startup {

bool openStore(bool* wasReset) {
  auto& store = KeyValueStore::instance();
  const QString path = KeyValueStore::defaultFilePath();
  bool opened = store.open(path);
  // A damaged store would otherwise fail every start, forgetting the sign-in, the tours and the install id each time.
  if (!opened && KeyValueStore::isUnreadable(path) && !KeyValueStore::moveAside(path).isEmpty()) {
    opened = store.open(path);
    if (opened && wasReset != nullptr) *wasReset = true;
  }
  if (!opened) {
    AppLogger::error(QStringLiteral("STARTUP"), QStringLiteral("the local store could not be opened"));
    return false;
  }
  return store.openBox(QStringLiteral("recent_diagnosis")) != nullptr;
}

namespace {
SingleConsole::HandOver _askToComeForward(SingleConsole& single) {
  auto outcome = SingleConsole::HandOver::unanswered;
  QObject waiting;
  QObject::connect(&single, &SingleConsole::handOverEnded, &waiting, [&outcome](SingleConsole::HandOver answer) {
    outcome = answer;
    QCoreApplication::quit();
  });
  single.handOver(kHandOverLimit);
  QCoreApplication::exec();
  return outcome;
}

// The store once the console holding it has let go of it, or another while
// it still holds it after `limit`.
SingleConsole::Claim _claimOnceFree(SingleConsole& single, std::chrono::milliseconds limit) {
  SingleConsole::Claim claim = single.claim();
  if (claim != SingleConsole::Claim::another) return claim;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    claim = single.claim();
    if (claim != SingleConsole::Claim::another || waited.hasExpired(limit.count())) QCoreApplication::quit();
  });
  poll.start(kStoreFreePoll);
  QCoreApplication::exec();
  return claim;
}
}  // namespace

bool handOverToRunningConsole(SingleConsole& single) {
  SingleConsole::Claim claim = single.claim();
  if (claim == SingleConsole::Claim::another) {
    const SingleConsole::HandOver outcome = _askToComeForward(single);
    if (outcome == SingleConsole::HandOver::handed) return true;
    // An ending console has no window to bring forward: this start takes its
    // place once it has gone. One that did not answer may have ended meanwhile.
    claim = outcome == SingleConsole::HandOver::ending ? _claimOnceFree(single, kEndingConsoleLimit) : single.claim();
    if (claim == SingleConsole::Claim::another) claim = SingleConsole::Claim::unsure;
  }
  if (claim != SingleConsole::Claim::sole) {
    AppLogger::warn(QStringLiteral("STARTUP"),
                    QStringLiteral("another console may run on this store; this one names itself apart to the broker"));
    GlobalController::useInstallIdOfThisRunOnly();
  }
  return false;
}

void bringForward(QWidget& window) {
  // Taken off the screen by another program, it still counts as shown, and
  // show() alone would leave it off.
  const QWindow* native = window.windowHandle();
  if (window.isVisible() && native != nullptr && !native->isExposed()) window.hide();
  // Un-minimised as it was before: a maximised console comes back maximised.
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

OvraApp* prepareWindow() { return new OvraApp(nullptr, OvraApp::Fonts::onceShown); }

namespace {
// The connect outcome is the broker service's own business; a failure only
// needs to be kept from escaping the detached task.
QCoro::Task<void> _connectBroker(QPointer<MqttClientService> mqtt, MqttBrokerConfig config) {
  if (!mqtt) co_return;
  try {
    co_await mqtt->connect(std::move(config));
  } catch (const std::exception&) {
  }
}

// The completion service once made; asking the registry would make it.
QPointer<SessionCompletionService>& _madeCompletion() {
  static QPointer<SessionCompletionService> made;
  return made;
}
}  // namespace

void useConsoleLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

void installPresenters() {
  static NoInternetDialogPresenter noInternet;
  NetworkController::setPresenter(&noInternet);
  static SpotlightOverlayPresenter spotlight;
  SpotlightController::setPresenter(&spotlight);
  static InstallerUpdateWidgetsPresenter update;
  InstallerUpdateController::setPresenter(&update);
  static SessionCompletionDialogPresenter completion(ConsolePresenters::rootWindow);
  SessionCompletionService::setPresenter(&completion);
  PdfViewerController::setDocumentReader([](const QByteArray& bytes, QString* failure) -> std::unique_ptr<QPdfDocument> {
    PdfReader* reader = PdfReader::shipped(failure);
    return reader != nullptr ? reader->read(bytes) : nullptr;
  });
}

void registerSingletons() {
  installPresenters();
  auto& registry = Registry::instance();
  LiveWiring::install(ownDoctorId).adapter->start();
  auto& home = HomeController::to();
  home.setRightSectionRefresh(&HomeRightSectionController::refreshRegistered);
  // A tour or a carousel must never stand between the doctor and a patient's
  // error or finished session, nor hide that the console has stopped hearing its patients.
  // Every layer that may cover the window asks the same question of the live cards.
  CoverRule& cover = CoverRule::instance();
  cover.setProbe([] {
    const auto* live = Registry::instance().find<HomeController>();
    return live != nullptr && live->patientNeedsAttention();
  });
  QObject::connect(&home, &HomeController::patientNeedsAttentionChanged, &home, [] { CoverRule::instance().refresh(); });
  SpotlightController::setHoldProbe([] {
    const auto* live = Registry::instance().find<HomeController>();
    const SessionCompletionService* completion = _madeCompletion();
    return CoverRule::instance().liveCardNeedsDoctor() || (live != nullptr && live->liveMonitoringInterrupted()) ||
           (completion != nullptr && completion->isDialogueOpen());
  });
  const auto refreshGuidanceHold = [] {
    if (auto* spotlight = Registry::instance().find<SpotlightController>()) spotlight->refreshHold();
  };
  QObject::connect(&cover, &CoverRule::changed, &home, refreshGuidanceHold);
  QObject::connect(&home, &HomeController::liveLinkChanged, &home, refreshGuidanceHold);
  auto* global = registry.put(std::make_unique<GlobalController>());
  global->setBrokerConnector([](const MqttBrokerConfig& config) {
    _connectBroker(Registry::instance().find<MqttClientService>(), config);
  });
  // Its initialisation names the screen, which makes the one ClarityController.
  auto* dashboard = registry.put(std::make_unique<DashboardController>());
  // A tour points at a page's own view: inside a review, a report form or the
  // notifications it, and the first-visit carousel, keep out of sight.
  SpotlightController::setPageProbe([] {
    auto& registry = Registry::instance();
    const auto* pages = registry.find<DashboardController>();
    if (pages == nullptr) return -1;
    const int page = pages->pageIndex();
    const auto* patients = registry.find<PatientController>();
    const auto* live = registry.find<HomeController>();
    // The patients page shows its list at 0 and 1, each review or form above that.
    if (page == DashboardController::patients && patients != nullptr && patients->patientScreenPage() > 1) {
      return SpotlightController::kInsideAPage;
    }
    if (page == DashboardController::home && live != nullptr && live->homeSubPage() != 0) {
      return SpotlightController::kInsideAPage;
    }
    return page;
  });
  const auto refreshTourPage = [] {
    if (auto* spotlight = Registry::instance().find<SpotlightController>()) spotlight->refreshPage();
  };
  QObject::connect(dashboard, &DashboardController::pageIndexChanged, dashboard, refreshTourPage);
  QObject::connect(&home, &HomeController::homeSubPageChanged, &home, refreshTourPage);
  registry.put(std::make_unique<SettingController>());
  // Its construction makes ApiClientController and DoctorController.
  auto* patients = registry.put(std::make_unique<PatientController>());
  QObject::connect(patients, &PatientController::patientScreenPageChanged, patients, refreshTourPage);
  // The alarm's mute is the signed-in doctor's own; the next doctor starts with the alarm on.
  auto& doctor = doctorController();
  QObject::connect(&doctor, &DoctorController::doctorChanged, &doctor,
                   [] { ErrorSoundService::instance().setMuteOwner(doctorController().doctorId()); });
  ErrorSoundService::instance().setMuteOwner(doctor.doctorId());
  AuthNavigation::setPatientListFetcher([] { HomeActions::runDetached(HomeController::to().getPatients()); });
  DashboardWiring::install();
  // Kept for the whole run; the review page's feedback goes through this one,
  // filled in when it comes.
  registry.put(std::make_unique<SessionInstanceRepository>(
                   apiClientController().client(), [] { return doctorController().token(); }, Loading::background),
               true);
  registry.put(std::make_unique<NotificationController>());
  registry.put(std::make_unique<SessionReportController>());
  registry.lazyPut<ProfileController>([] { return std::make_unique<ProfileController>(ErrorSoundService::instance()); });
  registry.put(std::make_unique<InstallerUpdateController>());
  // Made on first use, like the completion it shows.
  registry.lazyPut<SessionCompletionService>([refreshGuidanceHold] {
    auto completion = std::make_unique<SessionCompletionService>();
    _madeCompletion() = completion.get();
    QObject::connect(completion.get(), &SessionCompletionService::isDialogueOpenChanged, completion.get(),
                     refreshGuidanceHold);
    // The reload after a completion asks for the day the home page's schedule shows.
    completion->setScheduleDay([] {
      const auto* schedule = Registry::instance().find<PatientScheduleController>();
      return schedule != nullptr ? schedule->selectedDate() : QDateTime(QDate::currentDate(), QTime(0, 0));
    });
    return completion;
  });
}

void installScreenRoutes() {
  ScreenRoutes::setHost(
      [](QWidget* screen) {
        if (Navigator* navigator = Navigator::root()) {
          navigator->push(screen);
        } else {
          screen->deleteLater();
        }
      },
      [](QWidget* screen) {
        Navigator* navigator = Navigator::root();
        if (navigator != nullptr && navigator->top() == screen) navigator->pop();
      });
}

bool installChartScreens() {
#ifdef OVRA_CHARTS_LIBRARY
  QString failure;
  const auto install =
      reinterpret_cast<void (*)()>(siblingSymbol(OVRA_CHARTS_LIBRARY, "ovraInstallSessionChartScreens", &failure));
  if (install == nullptr) {
    AppLogger::error(QStringLiteral("STARTUP"), QStringLiteral("the chart screens' library could not be opened: ") + failure);
    return false;
  }
  install();
#else
  installSessionChartScreens();
#endif
  return true;
}

void initializeAlarmSound() { initializeAlarmSound(std::make_unique<LibraryAlarmPlayer>()); }

void initializeAlarmSound(std::unique_ptr<AlarmPlayer> player) {
  auto& alarm = ErrorSoundService::instance();
  alarm.setPlayer(std::move(player));
  alarm.initialize();
}

void styleLoadingOverlay(OvraApp& window) { window.loadingOverlay()->applyStyle(); }

void installInputGuards() {
  WheelGuard::install();
  KeyboardFocus::watchInput();
  HeldKeys::watch();
}

void shutDown(std::unique_ptr<OvraApp> window) {
  window.reset();
  // Windows the root did not own (snacks, popups, overlays on their own).
  QList<QPointer<QWidget>> others;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->parentWidget() == nullptr) others << top;
  }
  for (const QPointer<QWidget>& top : std::as_const(others)) delete top.data();
  // The loop has stopped: what waited on those windows goes on now, while the
  // singletons it may still reach are there, and what waited on these after them.
  WakeLatch::wakePendingNow();
  Registry::instance().reset();
  WakeLatch::wakePendingNow();
  // The alarm service outlives the application object (a process-wide
  // static); its player holds the sound framework's samples, which must go
  // while that framework still runs.
  ErrorSoundService::instance().setPlayer(nullptr);
}

void runUserInterface(OvraApp& window, std::function<void()> whenShown) {
  // Queued before the start screen is shown, so that it runs ahead of what the screen queues then.
  if (whenShown) QTimer::singleShot(0, &window, std::move(whenShown));
  window.run(new SplashScreen());
}

int runConsole(int argc, char* argv[], std::function<void(OvraApp&)> whenStarted) {
  configureAllocator();
  QApplication app(argc, argv);
  nameApplication();
  // The report folder is named after the application, so this comes after the names.
  CrashReporter::install();
  // A second console on the store would take the broker connection from the first in turn.
  SingleConsole single(KeyValueStore::defaultFilePath());
  if (handOverToRunningConsole(single)) return 0;

  useConsoleLocale();
  std::unique_ptr<OvraApp> window(prepareWindow());
  QObject::connect(&single, &SingleConsole::forwardAsked, window.get(), [shown = window.get()] { bringForward(*shown); });
  QObject::connect(window.get(), &OvraApp::closed, &single, &SingleConsole::answerEnding);
  installScreenRoutes();
  styleLoadingOverlay(*window);
  installInputGuards();
  installQuitAfterAnalytics();
  // The start screen's first frame needs neither the store, the controllers,
  // the alarm's sound nor the charts, so the window goes up first; they are
  // ready before the start screen does anything.
  runUserInterface(*window, [shown = window.get(), whenStarted = std::move(whenStarted)] {
    bool storeReset = false;
    openStore(&storeReset);
    registerSingletons();
    initializeAlarmSound();
    installChartScreens();
    if (storeReset) {
      showWarning(kStoreResetNotice, QStringLiteral("Settings reset"));
      // The notice goes with the start screen; the sign-in card it leads to keeps saying why.
      doctorController().noteStoreReset();
    }
    if (whenStarted) whenStarted(*shown);
  });
  auto* loss = new NativeWindowLoss(window->windowHandle(), window.get());
  QObject::connect(loss, &NativeWindowLoss::lost, window.get(), [&single, shown = window.get()] {
    single.answerEnding();
    endWithoutWindow(*shown);
  });
  // Reports of earlier crashes go out in the background; start-up never waits for them.
  [[maybe_unused]] auto crashReports = CrashReporter::sendPending();
  const int code = QApplication::exec();
  // The windows, then the singletons, while the application object still exists.
  shutDown(std::move(window));
  KeyValueStore::instance().close();
  return code;
}

namespace {
void _quitAfterAnalytics(std::function<void()> quit) {
  if (!quit) quit = [] { QCoreApplication::quit(); };
  ClarityService::buildRecorder().whenSent(kAnalyticsQuitGrace, std::move(quit));
}
}  // namespace

void installQuitAfterAnalytics(QObject* owner, std::function<void()> quit) {
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, owner != nullptr ? owner : qApp,
                   [quit] { _quitAfterAnalytics(quit); });
}

void endWithoutWindow(OvraApp& window, std::function<void()> quit) {
  // Let through, the close ends the console by the rule above.
  if (window.close()) return;
  // A refused close would keep a console that no one can see, holding the
  // store, connected to the broker and sounding its alarm.
  window.hide();
  _quitAfterAnalytics(std::move(quit));
}

}  // namespace Startup
