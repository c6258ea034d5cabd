/*
 * Shows the profile screen in a real window on top of the sign-in fixture and takes it down again,
 * with shortcuts for reading labels and counting requests.
 */
#include "support/settings_page_harness.h"

#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "features/profile/screens/profile_screen.h"
#include "state/alarm/error_sound_service.h"
#include "state/profile/profile_controller.h"

SettingsPageHarness::SettingsPageHarness(QSize size) {
  // The controller below takes this service by reference, so the service is made first.
  sound = std::make_unique<ErrorSoundService>(KeyValueStore::instance());
  sound->initialize();
  Registry::instance().put(std::make_unique<ProfileController>(*sound));
  app = std::make_unique<OvraApp>();
  // The window brings its own snack host; the recorder takes its place.
  setSnackPresenter(&f.api.snacks);
  app->run(new ProfileScreen());
  app->showNormal();
  app->resize(size);
  if (!QTest::qWaitForWindowExposed(app.get())) qWarning("the settings window was not shown");
}

SettingsPageHarness::~SettingsPageHarness() {
  // The window goes first, while the registered controller and the sound service still exist.
  app.reset();
  Registry::instance().reset();
}

QString SettingsPageHarness::text(const char* name) const {
  auto* label = find<QLabel>(QString::fromLatin1(name));
  return label == nullptr ? QStringLiteral("<none>") : label->text();
}

int SettingsPageHarness::requestCount(const QByteArray& method, const QString& path) {
  // Counts the requests recorded so far whose decoded path equals path exactly.
  return static_cast<int>(f.backend().requestsTo(method, path).size());
}
