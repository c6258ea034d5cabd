/*
 * Exercises a key-value store that keeps named boxes of JSON values in one SQLite file, with a
 * table for each box. Where a value has to last, the tests write it, drop or close the store and
 * open the file again, so that a value served from memory cannot hide a lost write. A separate
 * SQLite connection looks at the file or damages it directly. The program has two roles: normally
 * it runs the tests, but with one environment variable set it becomes an endless writer, which the
 * crash test starts as a child, kills, and whose file it then checks.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "support/full_disk.h"

using nlohmann::json;
using namespace std::string_literals;

// Lets json be a column of test data, which QTest handles by meta type.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// Set in the environment of the child that writes until it is killed; holds the store path.
constexpr char kCrashWriterVariable[] = "KV_STORE_TEST_CRASH_WRITER";

// Large enough to span several database pages, so a torn write would show.
json crashValue(qint64 seq) {
  // Length and letter both follow from seq, so the parent can rebuild what the child wrote from
  // the number alone. Neighbouring values differ in both: seq 4 is 16000 times "e", seq 5 is 4000
  // times "f". A mixture of two writes therefore matches neither.
  const auto length = static_cast<size_t>(4000 + (seq % 5) * 3000);
  return {{"seq", seq}, {"payload", std::string(length, static_cast<char>('a' + seq % 26))}};
}

// Returns only on failure, with a code that tells the step: 2 for opening the store, 3 for the
// box, 4 for a write. Otherwise it writes until the parent kills it.
int runCrashWriter(const QString& path) {
  KeyValueStore store;
  if (!store.open(path)) return 2;
  Box* box = store.openBox(QStringLiteral("crash"));
  if (box == nullptr) return 3;
  QTextStream out(stdout);
  for (qint64 seq = 1;; ++seq) {
    // Each round replaces the value under one key, so the file should hold one complete value at
    // any moment, whichever write the kill falls into.
    if (!box->put(QStringLiteral("latest"), crashValue(seq))) return 4;
    // Reported only after put has returned true, and flushed at once. A number that reaches the
    // parent is thus a write the store has confirmed, which the parent uses as a lower bound.
    out << seq << '\n';
    out.flush();
  }
}

// A connection of its own, to look at the file past the store.
class RawDatabase {
 public:
  // Qt keeps connections in one table by name, and adding a name that is in use replaces the old
  // connection. The counter gives each object a name of its own.
  explicit RawDatabase(const QString& path) : _name(QStringLiteral("raw_%1").arg(++_counter)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
    db.setDatabaseName(path);
    db.open();
  }
  ~RawDatabase() {
    // removeDatabase needs every handle and query on the connection to be gone. That is why the
    // class keeps only the name and looks the connection up for each call; false keeps the lookup
    // from opening it again.
    QSqlDatabase::database(_name, false).close();
    QSqlDatabase::removeDatabase(_name);
  }
  Q_DISABLE_COPY_MOVE(RawDatabase)

  bool exec(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(_name, false));
    return query.exec(sql);
  }
  QVariant scalar(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(_name, false));
    // A failed statement and an empty result both give an invalid QVariant, whose text is empty,
    // so a comparison with expected text fails.
    if (!query.exec(sql) || !query.next()) return {};
    return query.value(0);
  }
  QStringList tables() {
    QSqlQuery query(QSqlDatabase::database(_name, false));
    // Ordered by name, so that the result can be compared with a fixed list.
    query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QStringList names;
    while (query.next()) names.append(query.value(0).toString());
    return names;
  }

 private:
  static inline int _counter = 0;
  QString _name;
};

// Comparing the text keeps number kinds apart: json treats 2.0 and 2 as equal, but they dump as
// "2.0" and "2". The word for a missing value is not valid JSON, so no stored value can dump to
// it.
std::string dumped(const std::optional<json>& value) { return value ? value->dump() : std::string("<absent>"); }

}  // namespace

class TestKeyValueStore : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  QString storePath() const { return _dir->filePath(QStringLiteral("store.sqlite3")); }

 private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
  }
  void cleanup() { _dir.reset(); }

  void valuesRoundTrip_data() {
    QTest::addColumn<json>("value");
    QTest::newRow("null") << json(nullptr);
    QTest::newRow("true") << json(true);
    QTest::newRow("false") << json(false);
    QTest::newRow("zero") << json(0);
    QTest::newRow("int64 min") << json(std::numeric_limits<qint64>::min());
    // 18446744073709551615 lies beyond SQLite's signed 64-bit integers and must still come back
    // exactly.
    QTest::newRow("uint64 max") << json(std::numeric_limits<quint64>::max());
    QTest::newRow("fraction") << json(0.1);
    QTest::newRow("whole float stays float") << json(2.0);
    QTest::newRow("huge negative float") << json(-1.5e300);
    QTest::newRow("empty string") << json("");
    QTest::newRow("unicode string") << json("Grüße 温度 🌡️");
    // The s suffix makes a std::string of the full length; as a plain C string the text would end
    // at the NUL.
    QTest::newRow("quotes, backslash, NUL, newline") << json("say \"hi\"\\ a\0b\nc'd"s);
    QTest::newRow("long string") << json(std::string(200000, 'x'));
    QTest::newRow("empty array") << json::array();
    QTest::newRow("empty object") << json::object();
    QTest::newRow("nested") << json{{"a", {1, {{"b", nullptr}}, "c"}}, {"d", {{"e", -3.25}}}, {"ü", true}};
  }
  void valuesRoundTrip() {
    QFETCH(json, value);
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      QVERIFY(store.defaultBox().put(QStringLiteral("k"), value));
      // This read may be answered from memory. Only the one after the reopen has to come from the
      // file.
      QCOMPARE(dumped(store.defaultBox().get(QStringLiteral("k"))), value.dump());
    }
    KeyValueStore reopened;
    QVERIFY(reopened.open(storePath()));
    QCOMPARE(dumped(reopened.defaultBox().get(QStringLiteral("k"))), value.dump());
  }

  // JSON has no NaN; the cached read must agree with what the file gives back.
  void notANumberReadsAsNullBeforeAndAfterReopen() {
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      QVERIFY(store.defaultBox().put(QStringLiteral("k"), std::nan("")));
      QCOMPARE(dumped(store.defaultBox().get(QStringLiteral("k"))), std::string("null"));
      // A NaN kept in memory would also dump as "null", so the line above cannot tell the two
      // apart; this one can.
      QVERIFY(store.defaultBox().get(QStringLiteral("k"))->is_null());
    }
    KeyValueStore reopened;
    QVERIFY(reopened.open(storePath()));
    QVERIFY(reopened.defaultBox().get(QStringLiteral("k"))->is_null());
  }

  void unstorableValuesAreRefused_data() {
    QTest::addColumn<json>("value");
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8.
    QTest::newRow("invalid UTF-8") << json(std::string("\xff\xfe"));
    // 0xC3 opens a two-byte character whose second byte is missing. It sits inside an object, so a
    // check of top-level strings alone would let it through.
    QTest::newRow("invalid UTF-8 inside object") << json{{"ok", 1}, {"bad", std::string("a\xc3")}};
    // The marker the JSON library gives for a failed parse; it is no JSON value and has no text
    // that could be parsed again.
    QTest::newRow("discarded") << json(json::value_t::discarded);
  }
  void unstorableValuesAreRefused() {
    QFETCH(json, value);
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      // The earlier value must outlive the refused write, both in this store and in the file.
      QVERIFY(store.defaultBox().put(QStringLiteral("k"), "old"));
      QVERIFY(!store.defaultBox().put(QStringLiteral("k"), value));
      QCOMPARE(store.defaultBox().getString(QStringLiteral("k")), QStringLiteral("old"));
    }
    KeyValueStore reopened;
    QVERIFY(reopened.open(storePath()));
    QCOMPARE(reopened.defaultBox().getString(QStringLiteral("k")), QStringLiteral("old"));
  }

  void keysAreStoredVerbatim_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("single quote") << QStringLiteral("it's");
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("statement") << QStringLiteral("a;DROP TABLE box_default;--");
    // Would end the text and the statement if keys were pasted into the SQL instead of being
    // bound.
    QTest::newRow("closing quote") << QStringLiteral("x'); DROP TABLE box_default;--");
    QTest::newRow("cyrillic") << QStringLiteral("ключ");
    QTest::newRow("emoji") << QStringLiteral("🔑 key");
    // This string is null as well as empty, and Qt's SQL layer binds a null string as NULL. It has
    // to work as a key like the others.
    QTest::newRow("empty") << QString();
    QTest::newRow("padded") << QStringLiteral(" padded ");
    QTest::newRow("wildcards") << QStringLiteral("%_*?");
    QTest::newRow("backslash") << QStringLiteral("back\\slash");
  }
  void keysAreStoredVerbatim() {
    QFETCH(QString, key);
    // Made from the key, so that a value read under the wrong key is seen to be the wrong one.
    const json value = key.toStdString() + "!";
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      // A second entry that must outlast the removal below: if the key "%_*?" were matched as a
      // pattern, this one would go too.
      QVERIFY(store.defaultBox().put(QStringLiteral("control"), 1));
      QVERIFY(store.defaultBox().put(key, value));
      QCOMPARE(dumped(store.defaultBox().get(key)), value.dump());
    }
    KeyValueStore reopened;
    QVERIFY(reopened.open(storePath()));
    Box& box = reopened.defaultBox();
    QCOMPARE(dumped(box.get(key)), value.dump());
    QStringList expected{QStringLiteral("control"), key};
    // Both lists are sorted, because this test is about which keys there are and not about their
    // order.
    QStringList keys = box.keys();
    expected.sort();
    keys.sort();
    QCOMPARE(keys, expected);
    QVERIFY(box.remove(key));
    QVERIFY(!box.contains(key));
    QCOMPARE(box.keys(), QStringList{QStringLiteral("control")});
  }

  // A write that finds the disk full is refused, and what was written before
  // stays readable, at once and after a reopen.
  void fullDiskRefusesTheWriteAndKeepsWhatWasThere() {
    FullDisk disk(1024 * 1024);
    OVRA_REQUIRE_FULL_DISK(disk);
    const QString path = QDir(disk.path()).filePath(QStringLiteral("store.sqlite3"));
    {
      KeyValueStore store;
      QVERIFY(store.open(path));
      QVERIFY(store.defaultBox().put(QStringLiteral("kept"), "before the disk filled"));
      QVERIFY(disk.fill());
      // 256 KiB in one value, so that free room inside the database's existing pages cannot take
      // it; a short value might still fit there.
      const std::string large(256 * 1024, 'x');
      QVERIFY(!store.defaultBox().put(QStringLiteral("large"), large));
      QCOMPARE(store.defaultBox().getString(QStringLiteral("kept")), QStringLiteral("before the disk filled"));
      QVERIFY(!store.defaultBox().contains(QStringLiteral("large")));
      store.close();
    }
    KeyValueStore reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.defaultBox().getString(QStringLiteral("kept")), QStringLiteral("before the disk filled"));
    QVERIFY(!reopened.defaultBox().contains(QStringLiteral("large")));
  }

  void keptAcrossReopen() {
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    QCOMPARE(store.openBox(QString::fromLatin1(KeyValueStore::kDefaultBoxName)), &store.defaultBox());
    // The reference stays good across close and open. The store keeps its Box objects, and the
    // checks below use this one in all three states.
    Box& main = store.defaultBox();
    QVERIFY(main.put(QStringLiteral("token"), "abc"));
    QVERIFY(main.put(QStringLiteral("muted"), true));
    QVERIFY(main.put(QStringLiteral("gone"), 1));
    QVERIFY(main.remove(QStringLiteral("gone")));
    Box* recent = store.openBox(QStringLiteral("recent_diagnosis"));
    QVERIFY(recent != nullptr);
    QVERIFY(recent->put(QStringLiteral("last"), json{{"code", 7}}));
    Box* cleared = store.openBox(QStringLiteral("csv_cache"));
    QVERIFY(cleared != nullptr);
    QVERIFY(cleared->put(QStringLiteral("a"), 1));
    QVERIFY(cleared->clear());

    store.close();
    QVERIFY(!store.isOpen());
    QCOMPARE(store.box(QStringLiteral("recent_diagnosis")), nullptr);
    // Closing also drops what was held in memory: the box gives nothing instead of an old value.
    QVERIFY(!main.get(QStringLiteral("token")).has_value());

    QVERIFY(store.open(storePath()));
    QCOMPARE(main.getString(QStringLiteral("token")), QStringLiteral("abc"));
    QVERIFY(main.getBool(QStringLiteral("muted")));
    QVERIFY(!main.contains(QStringLiteral("gone")));
    // "token" and "muted"; "gone" was removed before the store was closed.
    QCOMPARE(main.count(), 2);
    // Not reattached until asked for; then the same object as before.
    QCOMPARE(store.box(QStringLiteral("recent_diagnosis")), nullptr);
    // The old pointer can still be used, but the box reads as empty until openBox attaches it
    // again.
    QVERIFY(!recent->get(QStringLiteral("last")).has_value());
    QCOMPARE(store.openBox(QStringLiteral("recent_diagnosis")), recent);
    QCOMPARE(store.box(QStringLiteral("recent_diagnosis")), recent);
    QCOMPARE(dumped(recent->get(QStringLiteral("last"))), json({{"code", 7}}).dump());
    QCOMPARE(store.openBox(QStringLiteral("csv_cache"))->count(), 0);
  }

  // The file is the truth: a second store sees what the first wrote.
  void openBoxKeepsExistingValues() {
    KeyValueStore first;
    QVERIFY(first.open(storePath()));
    QVERIFY(first.openBox(QStringLiteral("recent_diagnosis"))->put(QStringLiteral("k"), 1));
    QCOMPARE(first.openBox(QStringLiteral("recent_diagnosis"))->count(), 1);
    first.close();

    KeyValueStore second;
    QVERIFY(second.open(storePath()));
    Box* box = second.openBox(QStringLiteral("recent_diagnosis"));
    QVERIFY(box != nullptr);
    QCOMPARE(second.openBox(QStringLiteral("recent_diagnosis")), box);
    QCOMPARE(dumped(box->get(QStringLiteral("k"))), std::string("1"));
  }

  void boxesKeptApart() {
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      Box& main = store.defaultBox();
      Box* recent = store.openBox(QStringLiteral("recent_diagnosis"));
      Box* csv = store.openBox(QStringLiteral("csv_cache"));
      QVERIFY(recent != nullptr && csv != nullptr);
      QVERIFY(recent != csv);
      // The same key in three boxes, and then a different fate for each: removed from one, cleared
      // in another, untouched in the third. An operation that reached the wrong table would change
      // one of the others.
      QVERIFY(main.put(QStringLiteral("id"), "main"));
      QVERIFY(recent->put(QStringLiteral("id"), "recent"));
      QVERIFY(csv->put(QStringLiteral("id"), "csv"));
      QVERIFY(csv->put(QStringLiteral("extra"), 1));

      QVERIFY(recent->remove(QStringLiteral("id")));
      QVERIFY(main.clear());
      QCOMPARE(csv->getString(QStringLiteral("id")), QStringLiteral("csv"));
      QCOMPARE(csv->count(), 2);
      QVERIFY(main.put(QStringLiteral("id"), "main again"));
    }
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    QCOMPARE(store.defaultBox().getString(QStringLiteral("id")), QStringLiteral("main again"));
    QCOMPARE(store.defaultBox().keys(), QStringList{QStringLiteral("id")});
    QVERIFY(!store.openBox(QStringLiteral("recent_diagnosis"))->contains(QStringLiteral("id")));
    QCOMPARE(store.openBox(QStringLiteral("recent_diagnosis"))->count(), 0);
    QCOMPARE(store.openBox(QStringLiteral("csv_cache"))->getString(QStringLiteral("id")), QStringLiteral("csv"));
    // "id" was written first, yet "extra" is expected first: keys come in key order, not in the
    // order of writing.
    QCOMPARE(store.openBox(QStringLiteral("csv_cache"))->keys(),
             (QStringList{QStringLiteral("extra"), QStringLiteral("id")}));
  }

  // SQLite table names ignore case, so two spellings must not become two
  // boxes with their own caches over one table.
  void boxNamesIgnoreCase() {
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    Box* lower = store.openBox(QStringLiteral("csv_cache"));
    QVERIFY(lower != nullptr);
    QCOMPARE(store.openBox(QStringLiteral("CSV_Cache")), lower);
    QCOMPARE(store.box(QStringLiteral("Csv_cache")), lower);
    QCOMPARE(store.openBox(QStringLiteral("DEFAULT")), &store.defaultBox());
  }

  void refusedBoxNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // One over the limit; 64 characters are among the accepted names.
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a'));
    QTest::newRow("statement") << QStringLiteral("a;DROP TABLE x");
    // Table names cannot be bound as parameters, so they end up in the SQL text. This one would
    // close the quoted name and begin a statement of its own.
    QTest::newRow("quote escape") << QStringLiteral("x\" (k TEXT); DROP TABLE \"box_default");
    QTest::newRow("single quote") << QStringLiteral("a'b");
    QTest::newRow("space") << QStringLiteral("recent diagnosis");
    QTest::newRow("hyphen") << QStringLiteral("recent-diagnosis");
    // Unquoted, SQLite would read this as a table of the schema main, which is the default box's
    // own table.
    QTest::newRow("dot") << QStringLiteral("main.box_default");
    // In a regular expression "$" also matches just before a final newline, so a check written as
    // "^...$" would accept this name.
    QTest::newRow("trailing newline") << QStringLiteral("name\n");
    QTest::newRow("leading newline") << QStringLiteral("\nname");
    QTest::newRow("tab") << QStringLiteral("na\tme");
    // The length is given because the text would otherwise end at the NUL and leave "na", a valid
    // name.
    QTest::newRow("NUL") << QString::fromUtf8("na\0me", 5);
    // This name and the two after it pass Unicode tests such as QChar::isLetterOrNumber; only
    // ASCII letters and digits are allowed.
    QTest::newRow("accented letter") << QStringLiteral("grüße");
    QTest::newRow("fullwidth letter") << QStringLiteral("Ａbc");
    QTest::newRow("arabic-indic digit") << QStringLiteral("box٣");
  }
  void refusedBoxNames() {
    QFETCH(QString, name);
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    QVERIFY(store.defaultBox().put(QStringLiteral("k"), "kept"));
    // The static check, openBox and box have to agree on each refused name.
    QVERIFY(!KeyValueStore::isValidBoxName(name));
    QCOMPARE(store.openBox(name), nullptr);
    QCOMPARE(store.box(name), nullptr);
    store.close();

    RawDatabase raw(storePath());
    // The exact list shows both that the refused name made no table and that it dropped none.
    QCOMPARE(raw.tables(), QStringList{QStringLiteral("box_default")});
    // Values are stored as JSON text, so a string keeps its quotes in the column.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT value FROM box_default WHERE key = 'k'")).toString(),
             QStringLiteral("\"kept\""));
  }

  void acceptedBoxNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("one letter") << QStringLiteral("a");
    QTest::newRow("digits and underscore") << QStringLiteral("9_lives_");
    QTest::newRow("64 characters") << QString(64, QLatin1Char('Z'));
    // Reserved by SQLite as table names; must still work as box names.
    QTest::newRow("sqlite_master") << QStringLiteral("sqlite_master");
    // Tables carry the prefix box_, so this box lives in box_sqlite_sequence, an ordinary name for
    // SQLite.
    QTest::newRow("sqlite_sequence") << QStringLiteral("sqlite_sequence");
  }
  void acceptedBoxNames() {
    QFETCH(QString, name);
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      Box* box = store.openBox(name);
      QVERIFY(box != nullptr);
      QVERIFY(box->put(QStringLiteral("k"), name.toStdString()));
    }
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    Box* box = store.openBox(name);
    QVERIFY(box != nullptr);
    QCOMPARE(box->getString(QStringLiteral("k")), name);
    // The value went into the named box alone and did not end up in the default one.
    QCOMPARE(store.defaultBox().count(), 0);
  }

  void twoStoresOpenAtOnce() {
    KeyValueStore first;
    KeyValueStore second;
    QVERIFY(first.open(_dir->filePath(QStringLiteral("first.sqlite3"))));
    QVERIFY(second.open(_dir->filePath(QStringLiteral("second.sqlite3"))));
    QVERIFY(first.defaultBox().put(QStringLiteral("k"), "first"));
    QVERIFY(second.defaultBox().put(QStringLiteral("k"), "second"));
    // Closing one store must not take the connection of the other, as would happen if both used
    // the same Qt connection name.
    first.close();
    QVERIFY(second.defaultBox().put(QStringLiteral("other"), 2));
    QVERIFY(first.open(_dir->filePath(QStringLiteral("first.sqlite3"))));
    QCOMPARE(first.defaultBox().getString(QStringLiteral("k")), QStringLiteral("first"));
    QCOMPARE(first.defaultBox().count(), 1);
    second.close();
    QVERIFY(second.open(_dir->filePath(QStringLiteral("second.sqlite3"))));
    QCOMPARE(second.defaultBox().getString(QStringLiteral("k")), QStringLiteral("second"));
    QCOMPARE(second.defaultBox().count(), 2);
  }

  void openCreatesFoldersAndPrivateWalFile() {
    const QString path = _dir->filePath(QStringLiteral("a/b/c/store.sqlite3"));
#ifdef Q_OS_UNIX
    // A permissive mask, so that only the store can keep others out.
    const mode_t previousMask = ::umask(022);
#endif
    KeyValueStore store;
    // The result is kept and checked only after the mask has been put back: a failing QVERIFY
    // returns at once and would leave the changed mask to the tests that follow.
    const bool opened = store.open(path);
#ifdef Q_OS_UNIX
    ::umask(previousMask);
#endif
    QVERIFY(opened);
    QVERIFY(store.isOpen());
    QVERIFY(store.defaultBox().put(QStringLiteral("k"), 1));
    QVERIFY(QFile::exists(path));
#ifdef Q_OS_UNIX
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    // SQLite deletes this file when the last connection closes cleanly, so it is looked at while
    // the store is open and after a write. It holds recent values and needs the same protection as
    // the main file.
    QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
    QCOMPARE(QFile::permissions(path + QStringLiteral("-wal")) & others, QFileDevice::Permissions());
#endif
    // The WAL mode is recorded in the database file, so another connection reports it without
    // having asked for it.
    RawDatabase raw(path);
    QCOMPARE(raw.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
  }

  void openFails_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("existingContent");
    QTest::newRow("folder is a file") << QStringLiteral("blocker/store.sqlite3") << QByteArray();
    // The content matters here: SQLite takes an empty file for a new database and would open it.
    QTest::newRow("not a database") << QStringLiteral("store.sqlite3")
                                    << QByteArray("this is a text file, not a database\n").repeated(200);
  }
  void openFails() {
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, existingContent);
    // The first part of the path. "blocker/store.sqlite3" gives "blocker", a file where a folder
    // is needed; "store.sqlite3" gives itself, so the text file lies at the database's own path.
    const QString blockerPath = _dir->filePath(relativePath.section(QLatin1Char('/'), 0, 0));
    QFile blocker(blockerPath);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write(existingContent);
    blocker.close();

    KeyValueStore store;
    QVERIFY(!store.open(_dir->filePath(relativePath)));
    QVERIFY(!store.isOpen());
    QCOMPARE(store.openBox(QStringLiteral("csv_cache")), nullptr);
    // After a failed open the default box can still be used without a crash; its calls just fail.
    QVERIFY(!store.defaultBox().put(QStringLiteral("k"), 1));
    QVERIFY(!store.defaultBox().get(QStringLiteral("k")).has_value());
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    // A file that is not a database stays byte for byte as it was; the store does not replace it
    // with one of its own.
    QCOMPARE(blocker.readAll(), existingContent);
    blocker.close();

    // The failed attempt must not leave a connection that spoils the next one.
    QVERIFY(store.open(_dir->filePath(QStringLiteral("good.sqlite3"))));
    QVERIFY(store.defaultBox().put(QStringLiteral("k"), 1));
  }

  void unreadableValueReadsAbsent_data() {
    QTest::addColumn<QString>("storedSql");
    QTest::newRow("broken JSON") << QStringLiteral("'{\"a\": '");
    // No text at all is not a JSON value. A stored empty string would be a pair of double quotes.
    QTest::newRow("empty text") << QStringLiteral("''");
    // A parser that stops after the first value would give 1 here.
    QTest::newRow("two values") << QStringLiteral("'1 2'");
    QTest::newRow("binary blob") << QStringLiteral("X'FF00FE'");
    // Handing such a value out copies it, which recursed once per level.
    QTest::newRow("nested 100,000 deep") << QLatin1Char('\'') + QString(100000, u'[') + QString(100000, u']') + QLatin1Char('\'');
  }
  void unreadableValueReadsAbsent() {
    QFETCH(QString, storedSql);
    {
      KeyValueStore store;
      QVERIFY(store.open(storePath()));
      QVERIFY(store.defaultBox().put(QStringLiteral("good"), "fine"));
    }
    {
      RawDatabase raw(storePath());
      // Pasted in as SQL and not bound, so that a row can supply a blob literal as well as a
      // quoted text.
      QVERIFY(raw.exec(QStringLiteral("INSERT INTO box_default (key, value) VALUES ('broken', %1)").arg(storedSql)));
    }
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    Box& box = store.defaultBox();
    QVERIFY(!box.get(QStringLiteral("broken")).has_value());
    // The newest log line has to name the key, so this check must come straight after the read
    // that caused it.
    QVERIFY(AppLogger::recentLines().constLast().contains(QStringLiteral("broken")));
    QVERIFY(!box.contains(QStringLiteral("broken")));
    QCOMPARE(box.getString(QStringLiteral("broken"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    QVERIFY(box.getBool(QStringLiteral("broken"), true));
    QCOMPARE(box.getString(QStringLiteral("good")), QStringLiteral("fine"));

    // Writing over the damaged row makes the key usable again.
    QVERIFY(box.put(QStringLiteral("broken"), 5));
    QCOMPARE(dumped(box.get(QStringLiteral("broken"))), std::string("5"));
  }

  void typedReadsNeedMatchingType_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<json>("value");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<bool>("asBoolFallingBackToFalse");
    // One fallback alone could not tell a stored value from the fallback. A stored 1 gives false
    // and then true, so it was not taken as a bool; a stored true gives true both times.
    QTest::addColumn<bool>("asBoolFallingBackToTrue");
    const QString fb = QStringLiteral("fallback");
    QTest::newRow("absent") << false << json() << fb << false << true;
    QTest::newRow("string") << true << json("on") << QStringLiteral("on") << false << true;
    // A stored empty string is a string, so it wins over the fallback.
    QTest::newRow("empty string") << true << json("") << QString() << false << true;
    // Nothing is converted: the text "true" is not the bool true, and neither is the number 1
    // below.
    QTest::newRow("string true") << true << json("true") << QStringLiteral("true") << false << true;
    QTest::newRow("false") << true << json(false) << fb << false << false;
    QTest::newRow("true") << true << json(true) << fb << true << true;
    QTest::newRow("one") << true << json(1) << fb << false << true;
    QTest::newRow("zero") << true << json(0) << fb << false << true;
    QTest::newRow("null") << true << json(nullptr) << fb << false << true;
    // The braces make this an array with one element, not the string itself.
    QTest::newRow("array") << true << json{"a"} << fb << false << true;
  }
  void typedReadsNeedMatchingType() {
    QFETCH(bool, stored);
    QFETCH(json, value);
    QFETCH(QString, asString);
    QFETCH(bool, asBoolFallingBackToFalse);
    QFETCH(bool, asBoolFallingBackToTrue);
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    Box& box = store.defaultBox();
    if (stored) QVERIFY(box.put(QStringLiteral("k"), value));
    const QString fetched = box.getString(QStringLiteral("k"), QStringLiteral("fallback"));
    QCOMPARE(fetched, asString);
    QCOMPARE(box.getBool(QStringLiteral("k")), asBoolFallingBackToFalse);
    QCOMPARE(box.getBool(QStringLiteral("k"), true), asBoolFallingBackToTrue);
    // A stored null counts as present, although both typed reads fall back on it.
    QCOMPARE(box.contains(QStringLiteral("k")), stored);
  }

  void sqlFailuresReturnFalseAndAreLogged() {
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    Box* box = store.openBox(QStringLiteral("csv_cache"));
    QVERIFY(box != nullptr);
    QVERIFY(box->put(QStringLiteral("k"), 1));
    {
      RawDatabase raw(storePath());
      // The connection of the open store stays good while its table disappears, so each later call
      // on this box fails in SQL and not for want of a connection.
      QVERIFY(raw.exec(QStringLiteral("DROP TABLE box_csv_cache")));
    }
    QVERIFY(!box->put(QStringLiteral("k"), 2));
    QVERIFY(AppLogger::recentLines().constLast().contains(QStringLiteral("STORE")));
    QVERIFY(AppLogger::recentLines().constLast().contains(QStringLiteral("csv_cache")));
    // A key that was not used before, because "k" might still be answered from memory without
    // touching the table.
    QVERIFY(!box->get(QStringLiteral("other")).has_value());
    QVERIFY(!box->remove(QStringLiteral("k")));
    QVERIFY(!box->clear());
    QCOMPARE(box->keys(), QStringList());
    QCOMPARE(box->count(), 0);
    // The trouble stays with the one box; the others go on working.
    QVERIFY(store.defaultBox().put(QStringLiteral("k"), 1));
  }

  void closedStoreFailsEveryCall() {
    KeyValueStore store;
    QVERIFY(store.open(storePath()));
    QVERIFY(store.defaultBox().put(QStringLiteral("k"), 1));
    store.close();
    // Asked for after the close: the store still gives out its default box, and it is the calls on
    // it that fail.
    Box& box = store.defaultBox();
    QVERIFY(!box.put(QStringLiteral("k"), 2));
    QVERIFY(!box.get(QStringLiteral("k")).has_value());
    QVERIFY(!box.remove(QStringLiteral("k")));
    QVERIFY(!box.clear());
    QCOMPARE(box.count(), 0);
    QCOMPARE(store.openBox(QStringLiteral("csv_cache")), nullptr);
    QVERIFY(store.open(storePath()));
    // The old value shows that the refused put, remove and clear were not kept back and carried
    // out on reopening.
    QCOMPARE(dumped(box.get(QStringLiteral("k"))), std::string("1"));
  }

  void defaultFilePathHonoursEnvironment() {
    const QByteArray saved = qgetenv(KeyValueStore::kPathEnvironmentVariable);
    // An empty value and an unset variable look the same in saved, so whether to restore it is
    // remembered apart.
    const bool wasSet = qEnvironmentVariableIsSet(KeyValueStore::kPathEnvironmentVariable);
    const QString custom = _dir->filePath(QStringLiteral("elsewhere/custom.sqlite3"));
    qputenv(KeyValueStore::kPathEnvironmentVariable, custom.toUtf8());
    const QString overridden = KeyValueStore::defaultFilePath();
    qunsetenv(KeyValueStore::kPathEnvironmentVariable);
    const QString standard = KeyValueStore::defaultFilePath();
    // Put back before the checks, which return at once when they fail.
    if (wasSet) qputenv(KeyValueStore::kPathEnvironmentVariable, saved);

    QCOMPARE(overridden, custom);
    QCOMPARE(standard, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/store.sqlite3"));
  }

  // A child writes one key in a tight loop and is killed; each reopen must find
  // an intact file holding one of the values written. Several rounds on one
  // file also cover writing on after a recovery.
  void crashMidWriteLeavesAWrittenValue() {
    const QString path = storePath();
    // The number of confirmed writes to wait for before the kill. Each child counts from 1 again,
    // over the value that the round before left in the same file.
    for (const qint64 killAfter : {10, 40, 80, 120, 160, 200, 250, 300}) {
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      // This variable is what makes the child take the writer's role in main and tells it which
      // file to use.
      environment.insert(QString::fromLatin1(kCrashWriterVariable), path);
      child.setProcessEnvironment(environment);
      child.start(QCoreApplication::applicationFilePath(), QStringList());
      QVERIFY(child.waitForStarted());

      qint64 lastReported = 0;
      QByteArray pending;
      const auto readReports = [&] {
        pending += child.readAllStandardOutput();
        // Output can arrive in pieces, so only whole lines count: of "41\n42\n4" the 42 is taken
        // and the 4 waits for the rest of its line.
        const qsizetype end = pending.lastIndexOf('\n');
        if (end < 0) return;
        // left(end) leaves out the last newline; with it, split would end in an empty item that
        // reads as 0.
        const QList<QByteArray> lines = pending.left(end).split('\n');
        lastReported = lines.constLast().toLongLong();
        pending.remove(0, end + 1);
      };
      QElapsedTimer timer;
      timer.start();
      // Ends on enough reports, on the child's exit or after a minute. The check below tells the
      // first from the other two and shows the end of the child's error output.
      while (lastReported < killAfter && child.state() == QProcess::Running && timer.elapsed() < 60000) {
        child.waitForReadyRead(1000);
        readReports();
      }
      QVERIFY2(lastReported >= killAfter, child.readAllStandardError().right(2000).constData());

      // Land the kill anywhere in a write, not just after a report.
      QThread::usleep(QRandomGenerator::global()->bounded(20000));
      child.kill();
      QVERIFY(child.waitForFinished(10000));
      // A killed process counts as crashed. Had the writer given up with one of its own codes,
      // this would be a normal exit, and the kill would have tested nothing.
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
      // Reports that arrived between the last read and the kill belong to confirmed writes too;
      // without them the bound below would be too low.
      readReports();

      KeyValueStore store;
      // Opening is where SQLite recovers from the log that the killed writer left, and the next
      // child goes on with the recovered file.
      QVERIFY(store.open(path));
      Box* box = store.openBox(QStringLiteral("crash"));
      QVERIFY(box != nullptr);
      const std::optional<json> value = box->get(QStringLiteral("latest"));
      QVERIFY(value.has_value());
      QVERIFY(value->contains("seq") && (*value)["seq"].is_number_integer());
      const qint64 seq = (*value)["seq"].get<qint64>();
      // More than reported is allowed: the kill can fall between a finished put and its report, so
      // reading 57 after a report of 56 is right. Less would mean that a confirmed write was lost.
      QVERIFY2(seq >= lastReported, qPrintable(QStringLiteral("read %1, reported %2").arg(seq).arg(lastReported)));
      // Rebuilt from the number alone, so a payload that is cut short or mixed from two writes
      // does not pass.
      QCOMPARE(value->dump(), crashValue(seq).dump());
      store.close();

      RawDatabase raw(path);
      // One good value does not prove the rest of the file, so SQLite goes through all its pages
      // and indexes as well.
      QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
  }
};

// The crash test runs this binary again as the writer to be killed; that child
// must not run the tests.
int main(int argc, char* argv[]) {
  // Needed in both roles: Qt finds its SQL driver plugin through the application's library paths,
  // and the crash test asks it for the path of this program.
  QCoreApplication app(argc, argv);
  const QString crashWriterPath = qEnvironmentVariable(kCrashWriterVariable);
  // An empty value counts like an unset one, so the writer never starts without a path.
  if (!crashWriterPath.isEmpty()) return runCrashWriter(crashWriterPath);
  TestKeyValueStore test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_key_value_store.moc"
