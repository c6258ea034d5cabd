/*
 * Takes the store's default box at construction; onInit then settles the download folder,
 * preferring a string stored in that box over the path computed from the system.
 */
#include "state/setting_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/services/key_value_store.h"

SettingController::SettingController(QObject* parent) : QObject(parent) {
  auto& store = KeyValueStore::instance();
  // Checked only here: a store opened after construction leaves the box null for good, so it must
  // be open first.
  if (store.isOpen()) _storage = &store.defaultBox();
}

SettingController& SettingController::to() { return Registry::instance().ensure<SettingController>(); }

QString SettingController::systemDownloadsPath() {
  const QString separator = QDir::separator();
#ifdef Q_OS_WIN
  if (qEnvironmentVariableIsSet("USERPROFILE")) {
    const QString downloads = qEnvironmentVariable("USERPROFILE") + separator + QStringLiteral("Downloads");
    // Only Downloads has to exist; the OVRA folder is neither checked nor created.
    if (QFileInfo(downloads).isDir()) return downloads + separator + QStringLiteral("OVRA") + separator;
  }
#endif
  const QString platform = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (platform.isEmpty()) return {};
  // Qt gives this path with forward slashes, so it is converted to match the native separator.
  return QDir::toNativeSeparators(platform) + separator + QStringLiteral("OVRA") + separator;
}

void SettingController::onInit() {
  const QString system = systemDownloadsPath();
  QString chosen = system;
  if (_storage != nullptr) {
    // A stored folder wins, even an empty one; the console never writes it.
    if (const auto stored = _storage->get(QString::fromLatin1(kStoredDirectoryKey)); stored && stored->is_string()) {
      chosen = QString::fromStdString(stored->get<std::string>());
    }
  }
  // A null QString equals an empty one, so an empty first result emits nothing.
  if (chosen == _defaultDirectory) return;
  _defaultDirectory = chosen;
  emit defaultDirectoryChanged();
}
