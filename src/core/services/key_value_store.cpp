#include "core/services/key_value_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include "core/utils/app_logger.h"

namespace {
const QString kTag = QStringLiteral("STORE");

QString nextConnectionName() {
  static quint64 counter = 0;
  return QStringLiteral("key_value_store_%1").arg(++counter);
}

bool runPragma(QSqlDatabase& db, const QString& pragma, QString* result = nullptr) {
  QSqlQuery query(db);
  if (!query.exec(pragma)) {
    AppLogger::error(kTag,
                     QStringLiteral("%1 failed on %2: %3").arg(pragma, db.databaseName(), query.lastError().text()));
    return false;
  }
  if (result != nullptr && query.next()) *result = query.value(0).toString();
  return true;
}
}  // namespace

KeyValueStore::KeyValueStore() : _connection(nextConnectionName()) {
  // Qt's connection registry is a global static. Touching it here builds it
  // before instance() finishes, so it is destroyed after the store at exit.
  QSqlDatabase::connectionNames();
  const QString defaultName = QString::fromLatin1(kDefaultBoxName);
  _boxes.emplace(defaultName, std::unique_ptr<Box>(new Box(defaultName)));
}

KeyValueStore::~KeyValueStore() { close(); }

KeyValueStore& KeyValueStore::instance() {
  static KeyValueStore store;
  return store;
}

QString KeyValueStore::defaultFilePath() {
  return defaultStoreFilePath();
}

bool KeyValueStore::isUnreadable(const QString& filePath) {
  QFile file(filePath);
  if (!file.exists() || file.size() == 0) return false;
  if (!file.open(QIODevice::ReadOnly)) return false;
  static const QByteArray kHeader("SQLite format 3\0", 16);
  if (file.read(kHeader.size()) != kHeader) return true;
  file.close();
  const QString connection = QStringLiteral("ovra-store-check");
  bool unreadable = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (db.open()) {
      QSqlQuery query(db);
      unreadable = !query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
                   query.value(0).toString() != QLatin1String("ok");
      query.finish();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return unreadable;
}

QString KeyValueStore::moveAside(const QString& filePath) {
  const QString aside =
      filePath + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!QFile::rename(filePath, aside)) {
    AppLogger::error(kTag, QStringLiteral("%1 could not be moved aside").arg(filePath));
    return {};
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    if (QFile::exists(filePath + QLatin1String(suffix))) QFile::rename(filePath + QLatin1String(suffix), aside + QLatin1String(suffix));
  }
  AppLogger::warn(kTag, QStringLiteral("%1 was unreadable; kept as %2").arg(filePath, aside));
  return aside;
}

// A plain loop rather than a regular expression: "$" would also match before a
// trailing newline.
bool KeyValueStore::isValidBoxName(const QString& name) {
  if (name.isEmpty() || name.size() > kMaxBoxNameLength) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    if (!allowed) return false;
  }
  return true;
}

bool KeyValueStore::open(const QString& filePath) {
  close();
  if (filePath.isEmpty()) {
    AppLogger::error(kTag, QStringLiteral("open failed: no file path"));
    return false;
  }
  const QFileInfo info(filePath);
  const QString absolutePath = info.absoluteFilePath();
  if (!QDir().mkpath(info.absolutePath())) {
    AppLogger::error(kTag, QStringLiteral("open failed: cannot create folder %1").arg(info.absolutePath()));
    return false;
  }
  if (!info.exists()) {
    // Created here rather than by SQLite so that it never exists with wider
    // permissions; SQLite gives its -wal and -shm files the same mode.
    QFile file(absolutePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      AppLogger::error(kTag, QStringLiteral("open failed: cannot create %1: %2").arg(absolutePath, file.errorString()));
      return false;
    }
  }

  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    db.setDatabaseName(absolutePath);
    if (!db.open()) {
      AppLogger::error(kTag, QStringLiteral("open failed on %1: %2").arg(absolutePath, db.lastError().text()));
      db = QSqlDatabase();
      dropConnection();
      return false;
    }
    // WAL keeps the last committed state intact when the process dies mid-write;
    // FULL makes each commit durable across a power loss as well. The first
    // pragma is also the first read of the file, so a non-database fails here.
    QString journalMode;
    if (!runPragma(db, QStringLiteral("PRAGMA journal_mode=WAL"), &journalMode) ||
        !runPragma(db, QStringLiteral("PRAGMA synchronous=FULL"))) {
      db = QSqlDatabase();
      dropConnection();
      return false;
    }
    if (journalMode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
      AppLogger::warn(kTag, QStringLiteral("%1 stays in journal mode %2").arg(absolutePath, journalMode));
    }
    // Those pragmas read the header alone: a damaged page further in would fail
    // every read and write of its box, each start again. The whole file is a
    // few pages, so every page is read once here, and nothing is ever written
    // into a file that fails.
    QStringList findings;
    {
      QSqlQuery check(db);
      if (check.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
        while (check.next()) findings << check.value(0).toString();
      } else {
        findings << check.lastError().text();
      }
    }
    if (findings != QStringList{QStringLiteral("ok")}) {
      AppLogger::error(kTag, QStringLiteral("%1 is damaged: %2").arg(absolutePath, findings.join(QLatin1Char(' ')).simplified()));
      db = QSqlDatabase();
      dropConnection();
      return false;
    }
  }

  _open = true;
  _filePath = absolutePath;
  if (openBox(QString::fromLatin1(kDefaultBoxName)) == nullptr) {
    close();
    return false;
  }
  return true;
}

void KeyValueStore::close() {
  for (auto& [name, box] : _boxes) box->detach();
  if (QSqlDatabase::contains(_connection)) dropConnection();
  _open = false;
  _filePath.clear();
}

void KeyValueStore::dropConnection() {
  {
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(_connection);
}

Box* KeyValueStore::openBox(const QString& name) {
  if (!isValidBoxName(name)) {
    AppLogger::error(kTag, QStringLiteral("refused box name \"%1\"").arg(name));
    return nullptr;
  }
  if (!_open) {
    AppLogger::error(kTag, QStringLiteral("cannot open box %1: store is not open").arg(name));
    return nullptr;
  }
  const QString key = name.toLower();
  auto found = _boxes.find(key);
  if (found == _boxes.end()) found = _boxes.emplace(key, std::unique_ptr<Box>(new Box(key))).first;
  Box* box = found->second.get();
  if (!box->isAttached() && !box->attach(_connection)) return nullptr;
  return box;
}

Box* KeyValueStore::box(const QString& name) const {
  if (!isValidBoxName(name)) return nullptr;
  const auto found = _boxes.find(name.toLower());
  if (found == _boxes.end() || !found->second->isAttached()) return nullptr;
  return found->second.get();
}

Box& KeyValueStore::defaultBox() { return *_boxes.at(QString::fromLatin1(kDefaultBoxName)); }
