/*
 * Stores JSON values as text in one SQLite table per box, with a copy in memory. A box has to be
 * attached to a connection before use. get() answers from memory when it can and otherwise
 * remembers what the table gave, while put() and remove() change the copy only after their
 * statement has succeeded. keys() and count() ask the table each time, because the copy holds just
 * the keys used so far.
 */
#include "core/services/key_value_box.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "core/utils/app_logger.h"
#include "core/utils/bounded_json.h"

namespace {
const QString kBoxTag = QStringLiteral("STORE");

using nlohmann::json;

// Qt binds a null QString as SQL NULL, which the key column refuses.
QString boundKey(const QString& key) { return key.isNull() ? QStringLiteral("") : key; }
}  // namespace

// The table name is built from the box name, which the store has validated
// (letters, digits, underscore). The prefix keeps names such as "sqlite_x",
// which SQLite reserves, usable as box names.
Box::Box(const QString& name) : _name(name), _table(QStringLiteral("\"box_%1\"").arg(name)) {}

bool Box::attach(const QString& connectionName) {
  // The connection may now lead to another file, so values remembered from before must not answer
  // for it.
  _cache.clear();
  // The false argument stops Qt from opening a closed connection on its own; opening is left to
  // the store.
  QSqlQuery query(QSqlDatabase::database(connectionName, false));
  if (!execute(query, "create",
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
                   .arg(_table))) {
    return false;
  }
  // Set only once the table exists, because isAttached() looks at nothing but this name.
  _connection = connectionName;
  return true;
}

void Box::detach() {
  _connection.clear();
  _cache.clear();
}

bool Box::ensureAttached(const char* action) const {
  if (isAttached()) return true;
  AppLogger::error(kBoxTag, QStringLiteral("%1 in box %2 failed: box is not open").arg(QLatin1String(action), _name));
  return false;
}

bool Box::execute(QSqlQuery& query, const char* action, const QString& sql,
                  std::initializer_list<QVariant> binds) const {
  // A failed prepare skips the binding and reaches the same log line as a failed run. Values are
  // bound by position, so the list must follow the order of the question marks.
  if (query.prepare(sql)) {
    for (const QVariant& bind : binds) query.addBindValue(bind);
    if (query.exec()) return true;
  }
  // Values are never logged: the default box holds the sign-in token.
  AppLogger::error(kBoxTag, QStringLiteral("%1 in box %2 failed: %3")
                             .arg(QLatin1String(action), _name, query.lastError().text()));
  return false;
}

std::optional<json> Box::get(const QString& key) const {
  if (!ensureAttached("get")) return std::nullopt;
  // A hit can also be a remembered absence. The iterator tells whether the key was looked up
  // before, the optional inside tells whether it had a value.
  if (const auto hit = _cache.constFind(key); hit != _cache.cend()) return *hit;

  QSqlQuery query(QSqlDatabase::database(_connection, false));
  if (!execute(query, "get", QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(_table), {boundKey(key)})) {
    // Leaves without touching the cache, so a query that failed once is not remembered as an
    // absent key.
    return std::nullopt;
  }
  std::optional<json> result;
  if (query.next()) {
    const QByteArray text = query.value(0).toString().toUtf8();
    json parsed = BoundedJson::parse(text);
    if (parsed.is_discarded()) {
      AppLogger::warn(kBoxTag, QStringLiteral("get in box %1: value under key \"%2\" is not JSON or nests too deeply, read as absent")
                                .arg(_name, key));
    } else {
      result = std::move(parsed);
    }
  }
  // Text that could not be parsed is remembered as absent too, so its warning is not repeated on
  // each read. The row itself stays in the table and keys() still lists it.
  _cache.insert(key, result);
  return result;
}

QString Box::getString(const QString& key, const QString& fallback) const {
  const auto value = get(key);
  // A value of another type gives the fallback: the number 5 is not turned into "5", and a stored
  // JSON null does not become an empty string.
  if (!value || !value->is_string()) return fallback;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

bool Box::getBool(const QString& key, bool fallback) const {
  const auto value = get(key);
  if (!value || !value->is_boolean()) return fallback;
  return value->get<bool>();
}

// Presence is not the same as having a usable value: after put() of a JSON null this is true,
// while getString() still gives its fallback.
bool Box::contains(const QString& key) const { return get(key).has_value(); }

bool Box::put(const QString& key, const json& value) {
  if (!ensureAttached("put")) return false;
  // Dumping a discarded value would yield text that is not JSON and could not be read back.
  if (value.is_discarded()) {
    AppLogger::error(kBoxTag, QStringLiteral("put in box %1 refused: discarded value for key \"%2\"").arg(_name, key));
    return false;
  }
  std::string text;
  try {
    // dump() throws on a string that is not valid UTF-8. That happens before the table is touched,
    // so the old value stays in place.
    text = value.dump();
  } catch (const json::exception& error) {
    AppLogger::error(kBoxTag, QStringLiteral("put in box %1 refused for key \"%2\": %3")
                               .arg(_name, key, QString::fromUtf8(error.what())));
    return false;
  }

  // A single statement runs in its own implicit transaction, so a crash leaves
  // either the old row or the new one.
  QSqlQuery query(QSqlDatabase::database(_connection, false));
  // The key is the primary key, so an existing row is replaced and a key has at most one row.
  if (!execute(query, "put", QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(_table),
               {boundKey(key), QString::fromStdString(text)})) {
    return false;
  }
  // Cache what a reopen would read (NaN, for one, is written as null).
  _cache.insert(key, json::parse(text));
  return true;
}

bool Box::remove(const QString& key) {
  if (!ensureAttached("remove")) return false;
  QSqlQuery query(QSqlDatabase::database(_connection, false));
  if (!execute(query, "remove", QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(_table), {boundKey(key)})) {
    return false;
  }
  // Deleting a key that has no row succeeds as well. Remembering the absence spares the next get()
  // a query.
  _cache.insert(key, std::nullopt);
  return true;
}

bool Box::clear() {
  if (!ensureAttached("clear")) return false;
  QSqlQuery query(QSqlDatabase::database(_connection, false));
  if (!execute(query, "clear", QStringLiteral("DELETE FROM %1").arg(_table))) return false;
  // Emptied only after the rows are gone; if the statement fails, the cache still matches the
  // table.
  _cache.clear();
  return true;
}

QStringList Box::keys() const {
  if (!ensureAttached("keys")) return {};
  QSqlQuery query(QSqlDatabase::database(_connection, false));
  // The rows are read once from first to last, so Qt need not keep earlier ones for going back.
  query.setForwardOnly(true);
  if (!execute(query, "keys", QStringLiteral("SELECT key FROM %1 ORDER BY key").arg(_table))) return {};
  QStringList result;
  while (query.next()) result.append(query.value(0).toString());
  return result;
}

int Box::count() const {
  if (!ensureAttached("count")) return 0;
  QSqlQuery query(QSqlDatabase::database(_connection, false));
  // The result starts before its first row, so next() is needed even for a single number.
  if (!execute(query, "count", QStringLiteral("SELECT COUNT(*) FROM %1").arg(_table)) || !query.next()) return 0;
  return query.value(0).toInt();
}
