#include <QApplication>
#include <memory>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("OvraConsole"));
  QApplication::setOrganizationName(QStringLiteral("Ovra"));

  Startup::openStore();
  std::unique_ptr<OvraApp> window(Startup::prepareWindow());
  Startup::registerSingletons();
  Startup::styleLoadingOverlay(*window);
  Startup::runUserInterface(*window);
  const int code = QApplication::exec();
  // Close the singletons while the application object still exists.
  Registry::instance().reset();
  KeyValueStore::instance().close();
  return code;
}
