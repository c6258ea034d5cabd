#pragma once

// The whole console on the demo clinic with a real broker, for tests of what
// shows over the window (tours, carousels, dialogs) next to the live cards.
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "state/spotlight_controller.h"
#include <QCoro/QCoroTask>
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/stand_in_backend.h"

// The console signed out on the demo clinic, whose doctors' configuration names a real broker.
struct TourStack {
  QTemporaryDir dir;
  MqttBrokerFixture broker;
  StandInBackend backend;
  DemoClinic clinic;
  FakeAnalytics analytics;
  std::unique_ptr<OvraApp> app;

  bool start() {
    if (!KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3")))) return false;
    Registry::instance().reset();
    if (!broker.start() || !backend.start()) return false;
    clinic = DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(), backend.baseUrl(), false);
    for (const auto& doctor : clinic.doctors) {
      nlohmann::json& config = doctor->doctor.config;
      ConsoleStack::useBroker(config, broker);
    }
    installDemoClinic(backend, clinic);
    qputenv("OVRA_API_BASE_URL", backend.baseUrl().toUtf8());
    qputenv("OVRA_REACHABILITY_HOST", "localhost");
    // The how-to page's outside pages, as the local stack serves them.
    for (const char* page : {"terms", "privacy", "downloads"}) {
      const QByteArray name = "OVRA_" + QByteArray(page).toUpper() + "_URL";
      qputenv(name.constData(), (backend.baseUrl() + QStringLiteral("/pages/") + QLatin1String(page)).toUtf8());
    }
    analytics.install();
    Startup::registerSingletons();
    doctorController().setTokenVault(std::make_unique<MemoryTokenVault>(&KeyValueStore::instance()));
    app = std::make_unique<OvraApp>();
    Startup::runUserInterface(*app);
    app->showNormal();
    app->resize(1920, 1080);
    return true;
  }

  // After each test: no tour left running, and nothing of the console for the next.
  static void tearDown() {
    QCoro::waitFor(SpotlightController::to().cancel());
    Registry::instance().reset();
    AuthNavigation::setPatientListFetcher({});
    KeyValueStore::instance().close();
    OvraApp::setCloseHandler({});
  }

  // The clinic's live session of this doctor that the simulator plays as `scenario`.
  const DemoLiveSession* live(const DemoClinicDoctor& doctor, const char* scenario) const {
    for (const DemoLiveSession& session : clinic.live) {
      if (session.doctorId == doctor.id() && session.scenario == QLatin1String(scenario)) return &session;
    }
    return nullptr;
  }
};

// True when a click at the control's centre reaches it, not a layer above it
// (the loading layer takes every click while it shows, whatever lies above it).
inline bool reachable(QWidget& window, QWidget* control) {
  if (!control || !control->isVisible()) return false;
  if (QWidget* loading = window.findChild<QWidget*>(QStringLiteral("loading_overlay")); loading && loading->isVisible()) {
    return false;
  }
  QWidget* hit = window.childAt(control->mapTo(&window, control->rect().center()));
  return hit == control || control->isAncestorOf(hit);
}


// A click at the control's centre handed to the window, as the doctor's is:
// whatever lies on top at that point takes it.
inline void windowClick(QWidget& window, QWidget* control) {
  QVERIFY(control != nullptr);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, control->mapTo(&window, control->rect().center()));
}
