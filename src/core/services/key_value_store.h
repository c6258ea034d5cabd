#pragma once

#include <QString>
#include <map>
#include <memory>

#include "core/services/key_value_box.h"
#include "core/services/store_location.h"

// Small local state in one SQLite file, one table per box. Values are JSON.
// Box names are constants of the program: letters, digits and underscore, at
// most 64, compared without regard to case (SQLite table names ignore it).
// Not thread-safe: use from the main thread only.
class KeyValueStore final {
 public:
  static constexpr char kDefaultBoxName[] = "default";
  static constexpr const char* kPathEnvironmentVariable = kStorePathVariable;
  static constexpr int kMaxBoxNameLength = 64;

  KeyValueStore();
  ~KeyValueStore();
  Q_DISABLE_COPY_MOVE(KeyValueStore)

  // The store the application uses; open it once at start-up.
  static KeyValueStore& instance();
  // OVRA_STORE_PATH when set, else store.sqlite3 in the application data folder.
  static QString defaultFilePath();
  static bool isValidBoxName(const QString& name);
  // The file at filePath is there but is no readable database (another
  // format, a damaged one). A missing or empty file is not.
  static bool isUnreadable(const QString& filePath);
  // Renames the file (and its journal files) to a name of its own beside it,
  // kept for inspection; returns that name, or empty when it could not be moved.
  static QString moveAside(const QString& filePath);

  // Closes any open file first. Creates missing folders, and the file readable
  // by its owner only. Opens the default box. Fails, writing nothing, on a file
  // that is no database or has a damaged page (isUnreadable then says so).
  bool open(const QString& filePath);
  // Every Box stays valid but fails until opened again after the next open().
  void close();
  bool isOpen() const { return _open; }
  QString filePath() const { return _filePath; }

  // Creates the box's table when missing; the same Box on every call.
  // nullptr for a refused name, a closed store or an SQL failure (logged).
  Box* openBox(const QString& name);
  // The box if opened since the last open(), else nullptr.
  Box* box(const QString& name) const;
  // Usable whenever open() succeeded; fails every call while the store is closed.
  Box& defaultBox();

 private:
  void dropConnection();

  QString _connection;
  QString _filePath;
  bool _open = false;
  // Boxes outlive close() so that pointers handed out never dangle.
  std::map<QString, std::unique_ptr<Box>> _boxes;
};
