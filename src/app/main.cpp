#include <QApplication>
#include <memory>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "data/network/crash_reporter.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("OvraConsole"));
  QApplication::setOrganizationName(QStringLiteral("Ovra"));
  // The report folder is named after the application, so this comes after the names.
  CrashReporter::install();

  Startup::useConsoleLocale();
  std::unique_ptr<OvraApp> window(Startup::prepareWindow());
  Startup::installScreenRoutes();
  Startup::styleLoadingOverlay(*window);
  Startup::installInputGuards();
  Startup::installQuitAfterAnalytics();
  // The start screen's first frame needs neither the store, the controllers,
  // the alarm's sound nor the charts, so the window goes up first; they are
  // ready before the start screen does anything.
  Startup::runUserInterface(*window, [] {
    Startup::openStore();
    Startup::registerSingletons();
    Startup::initializeAlarmSound();
    Startup::installChartScreens();
  });
  // Reports of earlier crashes go out in the background; start-up never waits for them.
  [[maybe_unused]] auto crashReports = CrashReporter::sendPending();
  const int code = QApplication::exec();
  // The windows, then the singletons, while the application object still exists.
  Startup::shutDown(std::move(window));
  KeyValueStore::instance().close();
  return code;
}
