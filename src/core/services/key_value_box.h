#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

class KeyValueStore;
class QSqlQuery;

// One named group of JSON values, kept in its own table of the store's file.
// A Box lives as long as its store; while the store is closed every call fails
// (logged) until the box is opened again.
class Box final {
 public:
  Q_DISABLE_COPY_MOVE(Box)
  ~Box() = default;

  const QString& name() const { return _name; }

  // nullopt when the key is absent, the box is closed, or the stored text is not
  // JSON (logged).
  std::optional<nlohmann::json> get(const QString& key) const;
  // fallback unless the value is present and of that JSON type (no coercion).
  QString getString(const QString& key, const QString& fallback = {}) const;
  bool getBool(const QString& key, bool fallback = false) const;
  bool contains(const QString& key) const;

  // Each write is committed on its own before it returns true.
  // Discarded values and strings that are not UTF-8 are refused.
  bool put(const QString& key, const nlohmann::json& value);
  bool remove(const QString& key);
  bool clear();

  // Every stored key, unreadable values included, ordered by key; empty on failure.
  QStringList keys() const;
  // Number of stored keys; 0 on failure.
  int count() const;

 private:
  friend class KeyValueStore;

  explicit Box(const QString& name);
  bool attach(const QString& connectionName);
  void detach();
  bool isAttached() const { return !_connection.isEmpty(); }
  bool ensureAttached(const char* action) const;
  // Prepares, binds and runs sql; logs and returns false on failure.
  bool execute(QSqlQuery& query, const char* action, const QString& sql,
               std::initializer_list<QVariant> binds = {}) const;

  QString _name;
  QString _table;
  QString _connection;
  // Mirrors what the file would give back, absent keys included (nullopt).
  mutable QHash<QString, std::optional<nlohmann::json>> _cache;
};
