// Runs one forced update against its own stand-in download server with the
// real process exit, so a test can see the process end with 0 once the
// installer has run. Usage: ovra-update-child <file the stub installer writes>.
// Exits with 3 when the process outlives the installer, 2 on a setup fault.

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include "state/installer_update_controller.h"
#include "support/stand_in_backend.h"
#include "support/update_routes.h"

namespace {
QCoro::Task<void> install(InstallerUpdateController& controller, InstallerVersionData data) {
  co_await controller.startForcedDownload(std::move(data));
  QCoreApplication::exit(3);
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) return 2;

  StandInBackend backend;
  if (!backend.start()) return 2;
  const QByteArray stub = "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" +
                          arguments.at(1).toUtf8() + "'\n";
  UpdateDemoData data = UpdateDemoData::offering(backend, QStringLiteral("9.0.0"), QStringLiteral("9.0.0"), stub);
  installUpdateRoutes(backend, data);

  // Everything as shipped: the platform's temporary folder, process launch and exit.
  InstallerUpdateController controller(InstallerUpdateEnvironment::system());
  [[maybe_unused]] auto running = install(controller, InstallerVersionData::fromJson(data.manifest));
  return QCoreApplication::exec();
}
