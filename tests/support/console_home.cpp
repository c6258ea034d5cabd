/*
 * Starts from the parent's environment, then sends the home, XDG and store paths below one
 * temporary folder and drops an inherited backend address. The folder is removed with its
 * QTemporaryDir, so home must outlive the child.
 */
#include "support/console_home.h"

QProcessEnvironment consoleHomeEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
  env.insert(QStringLiteral("OVRA_STORE_PATH"), home.filePath(QStringLiteral("store.sqlite3")));
  env.remove(QStringLiteral("OVRA_API_BASE_URL"));
  return env;
}
