#pragma once

#include <QStandardPaths>
#include <QString>

// Where the local store lives, and the file whose lock says which console runs on it.
inline constexpr char kStorePathVariable[] = "OVRA_STORE_PATH";

// OVRA_STORE_PATH when set, else store.sqlite3 in the application data folder.
inline QString defaultStoreFilePath() {
  const QString overridden = qEnvironmentVariable(kStorePathVariable);
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/store.sqlite3");
}

// The file whose lock the console running on the store holds.
inline QString storeLockFilePath(const QString& storePath) { return storePath + QStringLiteral(".lock"); }
