/*
 * Exercises a cache of parsed CSV tables that keeps a timestamped index entry in a key-value box
 * and the rows in a file of their own. Each test gets a fresh temporary folder, store and hand-set
 * clock from init and builds its services on them; a second service over the same store and folder
 * stands for a restart. The start-up purge and the size check report by signal after the call that
 * caused them, so the tests spy on those signals before they look at the box or the folder. Expiry
 * follows the injected clock, while eviction by size follows the files' modification times.
 */
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "core/services/csv_cache_service.h"
#include "core/services/key_value_store.h"
#include "support/full_disk.h"
#include "support/timer_sentinel.h"

using nlohmann::json;

// QTest keeps column values by meta type, so json has to be declared before addColumn and QFETCH
// can carry it.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// A fixed instant makes ages exact to the millisecond. It is 1709805600000 ms since the epoch, the
// number the malformed timestamps further down use.
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2024-03-07T10:00:00Z"), Qt::ISODate);

// Cell kinds matter (1 is not 1.0), and QVariant compares them as equal.
QStringList describe(const CsvRows& rows) {
  // One string for each row, so an empty row still takes its place in the list and a lost one
  // shows.
  QStringList out;
  for (const CsvRow& row : rows) {
    QStringList cells;
    for (const CsvCell& cell : row) {
      // The type name goes in front of the text: qint64(1) gives "qlonglong:1" and 1.0 gives
      // "double:1", though both print as 1.
      cells.append(QString::fromLatin1(cell.typeName()) + QLatin1Char(':') + cell.toString());
    }
    out.append(cells.join(QLatin1Char('|')));
  }
  return out;
}

QString address(int n) { return QStringLiteral("https://files.example.org/session/%1/eeg_pre.csv").arg(n); }

// A text header above one integer and one real, so each column holds two kinds.
const CsvRows kRows{{QStringLiteral("time"), QStringLiteral("value")}, {qint64(1), 2.5}};

// kRows as the first binary form wrote it: a length for every row and a kind
// for every cell of a column with two kinds (none 0, integer 1, real 2, text 3).
QByteArray kRowsInTheFirstBinaryForm() {
  QByteArray out("OVCSVT01");
  // Copies the value's bytes as they lie in memory, so the width comes from the argument's type.
  // Each number below is cast for that reason; a bare literal would go out as an int.
  const auto put = [&out](auto value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(quint32(0x01020304));
  // Two rows, then the length of each of them, 2 and 2.
  put(quint64(2));
  put(quint32(2));
  put(quint32(2));
  put(quint32(2));  // columns
  // fixed, scale, uniform kind, mixed, size; values; kinds; texts; wide integers
  put(quint8(1)), put(qint8(0)), put(quint8(3)), put(quint8(1)), put(quint32(2));
  // The first value only fills the header row's place, as its cell is a text (kind 3 below); the
  // second is the integer 1 of the data row.
  put(qint32(0)), put(qint32(1));
  put(quint8(3)), put(quint8(1));
  // One text, its start 0 and end 4, then its bytes. The other column has 0 and 5 for "value".
  put(quint32(1)), put(quint32(0)), put(quint32(4)), out.append("time");
  put(quint32(0));
  put(quint8(0)), put(qint8(0)), put(quint8(3)), put(quint8(1)), put(quint32(2));
  // This column is not fixed, so its values go out as doubles; 0.0 again fills the place of the
  // header text.
  put(0.0), put(2.5);
  put(quint8(3)), put(quint8(2));
  put(quint32(1)), put(quint32(0)), put(quint32(5)), out.append("value");
  put(quint32(0));
  return out;
}

#ifdef Q_OS_UNIX
// Used as a mask: a result of no bits at all means that only the owner has rights.
const QFileDevice::Permissions kGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
#endif

}  // namespace

class TestCsvCacheService : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<KeyValueStore> _store;
  // The time as the service sees it. The lambda given to the service reads this member at each
  // call, so a test can age entries by assigning to it while the service lives.
  QDateTime _now;

  QString cacheParent() const { return _dir->filePath(QStringLiteral("user-cache")); }
  QString cacheFolder() const { return cacheParent() + QStringLiteral("/csv_cache"); }
  // The dereference relies on the store being open, which init has checked.
  Box& box() { return *_store->openBox(QStringLiteral("csv_cache")); }

  // A new start of the program: a fresh service on the same store and folder.
  std::unique_ptr<CsvCacheService> makeService(const QString& parent = {}) {
    // An empty parent is replaced by the test's own folder, so the service's default location
    // cannot be reached through this helper; the test for it builds the service directly.
    return std::make_unique<CsvCacheService>(*_store, parent.isEmpty() ? cacheParent() : parent,
                                             [this] { return _now; });
  }
  std::unique_ptr<CsvCacheService> startedService() {
    auto service = makeService();
    // The spy must be in place before initialize, which queues the purge; one attached later could
    // miss the signal. If the signal stays away this only warns, because QVERIFY returns without a
    // value and so cannot be used in a function that gives one.
    QSignalSpy purged(service.get(), &CsvCacheService::backgroundCleanupFinished);
    QCoro::waitFor(service->initialize());
    if (!purged.wait(5000)) qWarning("start-up purge did not run");
    return service;
  }
  void store(CsvCacheService& service, const QString& url, const CsvRows& rows = kRows) {
    // Waits for the write itself. The size check that follows it may still be outstanding when
    // this returns, so a test that depends on it needs its own spy.
    QCoro::waitFor(service.storeCachedData(url, std::make_shared<const CsvTable>(CsvTable::fromRows(rows))));
  }
  std::optional<CsvRows> read(CsvCacheService& service, const QString& url) {
    const std::optional<CsvTablePtr> table = QCoro::waitFor(service.getCachedData(url));
    // A miss stays distinct from a hit on a table with no rows, which gives an empty list.
    if (!table) return std::nullopt;
    return (*table)->toRows();
  }
  QString rowsFile(const QString& url) const {
    // Follows the service's own layout of folder, key and suffix, so that tests can damage, resize
    // or look for the file without asking the service.
    return cacheFolder() + QLatin1Char('/') + CsvCacheService::cacheKeyFor(url) + QString::fromLatin1(CsvCacheService::kRowsSuffix);
  }
  static void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    // ReadWrite keeps the content. WriteOnly alone would truncate the file and undo the size a
    // test has given it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
  }

 private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _store = std::make_unique<KeyValueStore>();
    QVERIFY(_store->open(_dir->filePath(QStringLiteral("store.sqlite3"))));
    _now = kStart;
  }
  void cleanup() {
    // The store goes first, because its database file lies in the folder that the next line
    // deletes.
    _store.reset();
    _dir.reset();
  }

  void validityEndsAtSeventyTwoHours_data() {
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("valid");
    // A qint64, so that the products below have the type of the column; QTest insists on an exact
    // match, hence also qint64(0).
    constexpr qint64 hour = 60 * 60 * 1000;
    QTest::newRow("just stored") << qint64(0) << true;
    QTest::newRow("71 h 59 m") << 71 * hour + 59 * 60 * 1000 << true;
    // The limit itself is outside: 72 h is 259,200,000 ms, so an age of 259,199,999 ms is still
    // valid and one more is not.
    QTest::newRow("one millisecond short of 72 h") << 72 * hour - 1 << true;
    QTest::newRow("exactly 72 h") << 72 * hour << false;
    QTest::newRow("a week") << 7 * 24 * hour << false;
    // A clock that was set back gives a negative age, here -18,000,000 ms. That is below the limit
    // and counts as valid.
    QTest::newRow("stored in the future") << -5 * hour << true;
  }
  void validityEndsAtSeventyTwoHours() {
    QFETCH(qint64, ageMs);
    QFETCH(bool, valid);
    auto service = startedService();
    store(*service, address(1));
    // Only the clock moves. The entry keeps kStart as its timestamp, so its age becomes exactly
    // ageMs.
    _now = kStart.addMSecs(ageMs);
    QCOMPARE(service->isCacheValid(address(1)), valid);
    const std::optional<CsvRows> rows = read(*service, address(1));
    QCOMPARE(rows.has_value(), valid);
    if (valid) QCOMPARE(describe(*rows), describe(kRows));
    // An address that was never stored is invalid whatever the time.
    QVERIFY(!service->isCacheValid(address(2)));
  }

  void storeWritesIndexEntryAndRowsFile() {
    auto service = startedService();
    // The first row puts the text "1", the integer 1 and the real 2.0 side by side, where a lost
    // kind would show, and adds an empty and a non-ASCII text. Then come an empty row and the
    // smallest qint64, written as a subtraction because 9223372036854775808 does not fit a signed
    // literal.
    const CsvRows rows{{QStringLiteral("1"), qint64(1), 1.5, 2.0, QString(), QStringLiteral("Grüße, \"x\"")},
                       {},
                       {qint64(-9223372036854775807LL - 1), 1e-300}};
    store(*service, address(7), rows);

    const QString key = CsvCacheService::cacheKeyFor(address(7));
    const std::optional<json> entry = box().get(key);
    QVERIFY(entry.has_value());
    QCOMPARE((*entry)["timestamp"].get<qint64>(), kStart.toMSecsSinceEpoch());
    QVERIFY(QFileInfo(rowsFile(address(7))).isFile());

    // Read back by a later start, so that nothing comes from memory.
    service.reset();
    auto restarted = startedService();
    const std::optional<CsvRows> back = read(*restarted, address(7));
    QVERIFY(back.has_value());
    QCOMPARE(describe(*back), describe(rows));
  }

  // The index entry was made before the rows file was written: a write that
  // failed on a full disk left an entry whose file read back as nothing, or
  // as the earlier recording under a new time.
  void aWriteThatFailsMakesNoEntry_data() {
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("full") << qint64(0) << false;
    QTest::newRow("room for part of it") << qint64(8192) << false;
    QTest::newRow("full, an earlier recording kept") << qint64(0) << true;
  }
  void aWriteThatFailsMakesNoEntry() {
    QFETCH(qint64, room);
    QFETCH(bool, earlier);
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    // Not startedService, since the cache has to lie on the small disk and not in the usual test
    // folder.
    auto service = makeService(disk.path());
    QCoro::waitFor(service->initialize());
    const QString folder = disk.path() + QStringLiteral("/csv_cache");
    const QString file = folder + QLatin1Char('/') + CsvCacheService::cacheKeyFor(address(1)) + QString::fromLatin1(CsvCacheService::kRowsSuffix);
    if (earlier) store(*service, address(1));
    QVERIFY(disk.fill(room));
    CsvRows large;
    // The texts alone come to more than 80,000 characters, against the 8192 bytes of room in the
    // second data row.
    for (int row = 0; row < 4000; ++row) large.append({QStringLiteral("row %1 of a recording").arg(row), qint64(row), row * 0.5});
    // One minute on, so an entry refreshed by the failed write would carry a time other than
    // kStart.
    _now = kStart.addSecs(60);
    store(*service, address(1), large);

    const QString key = CsvCacheService::cacheKeyFor(address(1));
    if (!earlier) {
      QVERIFY(!box().contains(key));
      QVERIFY(!service->isCacheValid(address(1)));
      QVERIFY(!read(*service, address(1)).has_value());
      // Hidden files are listed too, so a temporary file left behind under a dotted name would
      // also be found.
      QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
      return;
    }
    // The earlier recording stands, whole, under its own time.
    QCOMPARE((*box().get(key))["timestamp"].get<qint64>(), kStart.toMSecsSinceEpoch());
    const std::optional<CsvRows> back = read(*service, address(1));
    QVERIFY(back.has_value());
    QCOMPARE(describe(*back), describe(kRows));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
  }

  void emptyRowsAreCachedLikeAnyOther() {
    auto service = startedService();
    store(*service, address(1), {});
    // No rows is still a result: were it treated as a miss, the caller could not tell it from an
    // address never fetched.
    QVERIFY(service->isCacheValid(address(1)));
    const std::optional<CsvRows> back = read(*service, address(1));
    QVERIFY(back.has_value());
    QVERIFY(back->isEmpty());
  }

  void cacheKeyIsOneFileName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("digest");
    QTest::newRow("plain address") << address(1) << false;
    QTest::newRow("query and non-ASCII") << QStringLiteral("https://x.example/a b/é?x=1&y=/+") << false;
    // UTF-8 bytes 0xFB 0xFF give "+" and "/" in standard base64.
    QTest::newRow("bytes that standard base64 writes as + and /") << QStringLiteral("\u00fb\u00ff\u00fe?>") << false;
    // 180 bytes make 240 base64 characters; with 10 for "csv_cache_" and 5 for the suffix that is
    // 255. One byte more makes 244 and a name of 259, so the key changes to a digest.
    QTest::newRow("180 bytes, file name of 255") << QString(180, QLatin1Char('a')) << false;
    QTest::newRow("181 bytes, too long a file name") << QString(181, QLatin1Char('a')) << true;
    QTest::newRow("2000 bytes") << QStringLiteral("https://x.example/") + QString(2000, QLatin1Char('p')) << true;
  }
  void cacheKeyIsOneFileName() {
    QFETCH(QString, url);
    QFETCH(bool, digest);
    const QString key = CsvCacheService::cacheKeyFor(url);
    static const QRegularExpression base64Key(QStringLiteral("^csv_cache_[A-Za-z0-9_-]+=*$"));
    // The dot after sha256 is not in the URL-safe base64 alphabet, so a digest key cannot equal a
    // key that encodes some short address.
    static const QRegularExpression digestKey(QStringLiteral("^csv_cache_sha256\\.[0-9a-f]{64}$"));
    QVERIFY2((digest ? digestKey : base64Key).match(key).hasMatch(), qPrintable(key));
    // The 5 is the room that the suffix of the rows file takes after the key.
    QVERIFY(key.size() + 5 <= CsvCacheService::kMaxFileNameLength);
    if (!digest) {
      // mid(10) drops "csv_cache_". As the rest decodes back to the whole address, two different
      // short addresses cannot share a key.
      QCOMPARE(QByteArray::fromBase64(key.mid(10).toLatin1(), QByteArray::Base64UrlEncoding), url.toUtf8());
    }

    auto service = startedService();
    store(*service, url);
    // Exactly one entry directly in the folder: a slash from the address that got into the name
    // would have pointed into a subfolder instead.
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{key + QString::fromLatin1(CsvCacheService::kRowsSuffix)});
    const std::optional<CsvRows> back = read(*service, url);
    QVERIFY(back.has_value());
    QCOMPARE(describe(*back), describe(kRows));
  }

  // Long addresses that share their first kilobyte must not share a file.
  void longAddressesKeepApart() {
    const QString common = QStringLiteral("https://x.example/") + QString(1000, QLatin1Char('p'));
    auto service = startedService();
    // Both addresses are 18 + 1000 + 6 = 1024 characters long and agree in the first 1019, so a
    // key made from the head of the address would let b overwrite a.
    store(*service, common + QStringLiteral("/a.csv"), {{QStringLiteral("a")}});
    store(*service, common + QStringLiteral("/b.csv"), {{QStringLiteral("b")}});
    QCOMPARE(describe(*read(*service, common + QStringLiteral("/a.csv"))), QStringList{QStringLiteral("QString:a")});
    QCOMPARE(describe(*read(*service, common + QStringLiteral("/b.csv"))), QStringList{QStringLiteral("QString:b")});
  }

  // The index says valid, but the file is gone or spoilt: the read gives
  // none so that the caller downloads again.
  void unreadableRowsFileReadsAsNone_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("remove");
    QTest::newRow("file deleted") << QByteArray() << true;
    QTest::newRow("not JSON") << QByteArray("[[\"a\",") << false;
    QTest::newRow("object, not array") << QByteArray("{\"rows\": []}") << false;
    QTest::newRow("row that is not an array") << QByteArray("[[1], 2]") << false;
    QTest::newRow("null cell") << QByteArray("[[1, null]]") << false;
    QTest::newRow("object cell") << QByteArray("[[{}]]") << false;
    // Files of an earlier binary form are made again, never read as the current one.
    QTest::newRow("first binary form") << kRowsInTheFirstBinaryForm() << false;
  }
  void unreadableRowsFileReadsAsNone() {
    QFETCH(QByteArray, content);
    QFETCH(bool, remove);
    auto service = startedService();
    // A proper store first, so that the index entry is in order and the file is the only thing
    // wrong.
    store(*service, address(1));
    QFile file(rowsFile(address(1)));
    if (remove) {
      QVERIFY(file.remove());
    } else {
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(content);
      file.close();
    }
    // Validity is answered from the index, so it still says yes; only the read notices the state
    // of the file.
    QVERIFY(service->isCacheValid(address(1)));
    QVERIFY(!read(*service, address(1)).has_value());

    // The download that follows rewrites both.
    store(*service, address(1));
    QVERIFY(read(*service, address(1)).has_value());
  }

  void malformedIndexEntryIsNeverValid_data() {
    QTest::addColumn<json>("entry");
    QTest::newRow("not a map") << json(5);
    QTest::newRow("no timestamp") << json{{"stamp", 1}};
    // This number is kStart, an age of 0. The text and the real are therefore refused for their
    // kind, not because they are old.
    QTest::newRow("text timestamp") << json{{"timestamp", "1709805600000"}};
    QTest::newRow("real timestamp") << json{{"timestamp", 1709805600000.0}};
  }
  void malformedIndexEntryIsNeverValid() {
    QFETCH(json, entry);
    auto service = startedService();
    store(*service, address(1));
    // Replaces the index entry behind the service's back and leaves the rows file whole, so a read
    // that gives nothing does so because of the entry.
    QVERIFY(box().put(CsvCacheService::cacheKeyFor(address(1)), entry));
    QVERIFY(!service->isCacheValid(address(1)));
    QVERIFY(!read(*service, address(1)).has_value());
  }

  // Three expired entries and two young ones, behind malformed entries that
  // the pass meets first: the malformed and the expired ones all go with their
  // files, the rest stays.
  void startUpPurgeRemovesEveryExpiredEntry() {
    {
      auto first = startedService();
      // Number and age in hours. 72.0 lies on the limit and goes; 71.99 is 36 seconds short of it
      // and stays, as does the entry from two hours ahead.
      const QList<std::pair<int, double>> ages{{1, 72.0}, {2, 100.0}, {3, 73.0}, {4, 71.99}, {5, -2.0}};
      for (const auto& [n, ageHours] : ages) {
        // The store stamps entries with the current time, so the clock is moved back first: 100
        // hours is kStart minus 360,000,000 ms.
        _now = kStart.addMSecs(static_cast<qint64>(-ageHours * 3600 * 1000));
        store(*first, address(n));
      }
      // An expired entry whose file is already gone must still lose its place in the index.
      QVERIFY(QFile::remove(rowsFile(address(3))));
    }
    // Real keys go on with "aHR0", the base64 of "htt". Capital A sorts before it, which puts the
    // malformed entries ahead of the others.
    const QString notAMap = QStringLiteral("csv_cache_AAAA");
    const QString textStamp = QStringLiteral("csv_cache_AAAB");
    QVERIFY(box().put(notAMap, json::array({1})));
    QVERIFY(box().put(textStamp, json{{"timestamp", "old"}}));
    // Its timestamp is long expired, but the key lacks the cache's prefix, so the purge has to
    // leave it alone.
    QVERIFY(box().put(QStringLiteral("unrelated"), json{{"timestamp", 0}}));
    QVERIFY(box().keys().first() == notAMap);
    {
      // A file under the malformed entry's name, to show that it goes together with the entry.
      QFile orphan(cacheFolder() + QLatin1Char('/') + notAMap + QString::fromLatin1(CsvCacheService::kRowsSuffix));
      QVERIFY(orphan.open(QIODevice::WriteOnly));
    }

    // The loop above left the clock two hours ahead, where the entry of 71.99 hours would have
    // expired as well.
    _now = kStart;
    auto service = makeService();
    QSignalSpy purged(service.get(), &CsvCacheService::backgroundCleanupFinished);
    QCoro::waitFor(service->initialize());
    // Queued, not run inside initialize.
    QCOMPARE(box().count(), 8);
    // Of the eight entries five go: those aged 72, 100 and 73 hours and the two malformed ones.
    QVERIFY(purged.wait(5000));

    QStringList expected{QStringLiteral("unrelated"), CsvCacheService::cacheKeyFor(address(4)),
                         CsvCacheService::cacheKeyFor(address(5))};
    expected.sort();
    QCOMPARE(box().keys(), expected);
    QStringList files = QDir(cacheFolder()).entryList(QDir::Files);
    QStringList expectedFiles{QFileInfo(rowsFile(address(4))).fileName(), QFileInfo(rowsFile(address(5))).fileName()};
    files.sort();
    expectedFiles.sort();
    QCOMPARE(files, expectedFiles);
  }

  void noPurgeAndNoFilesWhenTheFolderCannotBeMade() {
    // A plain file in the parent's place stops the folder from being made even for root, whom
    // missing permissions would not stop.
    const QString blocker = _dir->filePath(QStringLiteral("blocker"));
    {
      QFile file(blocker);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Ten days old, so a purge would take it; the count of 2 further down shows that none ran.
    QVERIFY(box().put(CsvCacheService::cacheKeyFor(address(1)),
                      json{{"timestamp", kStart.addDays(-10).toMSecsSinceEpoch()}}));
    QVERIFY(box().put(CsvCacheService::cacheKeyFor(address(2)), json{{"timestamp", kStart.toMSecsSinceEpoch()}}));

    auto service = makeService(blocker);
    QSignalSpy purged(service.get(), &CsvCacheService::backgroundCleanupFinished);
    QCoro::waitFor(service->initialize());
    QCOMPARE(service->cacheDir(), QString());
    // A count of 0 proves something only once the event loop has had the chance to deliver a
    // queued purge.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(purged.count(), 0);
    QCOMPARE(box().count(), 2);

    // The index still answers; nothing is read or written.
    QVERIFY(service->isCacheValid(address(2)));
    QVERIFY(!read(*service, address(2)).has_value());
    store(*service, address(3));
    QVERIFY(!box().contains(CsvCacheService::cacheKeyFor(address(3))));

    QCoro::waitFor(service->clearAllCache());
    // The index is emptied without a folder to clear, and the file in the parent's place is not
    // deleted in its stead.
    QCOMPARE(box().count(), 0);
    QVERIFY(QFileInfo(blocker).isFile());
  }

  void clearAllCacheEmptiesFolderAndIndex() {
    auto service = startedService();
    store(*service, address(1));
    store(*service, address(2));
    // Clearing takes whatever lies in the folder, also a subfolder and a file that no index entry
    // names.
    QVERIFY(QDir(cacheFolder()).mkdir(QStringLiteral("stray-folder")));
    QFile stray(cacheFolder() + QStringLiteral("/stray.txt"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();

    QCoro::waitFor(service->clearAllCache());
    QCOMPARE(box().count(), 0);
    QVERIFY(QFileInfo(cacheFolder()).isDir());
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
#ifdef Q_OS_UNIX
    // Whether the folder was kept or made again, it must end up closed to others.
    QCOMPARE(QFile::permissions(cacheFolder()) & kGroupOrOther, QFileDevice::Permissions());
#endif
    QVERIFY(!service->isCacheValid(address(1)));

    // The cache works on afterwards.
    store(*service, address(1));
    QVERIFY(read(*service, address(1)).has_value());
  }

  void clearAllCacheMakesNoFolderThatWasRemoved() {
    auto service = startedService();
    store(*service, address(1));
    QVERIFY(QDir(cacheFolder()).removeRecursively());
    QCoro::waitFor(service->clearAllCache());
    QCOMPARE(box().count(), 0);
    QVERIFY(!QFileInfo::exists(cacheFolder()));
  }

  // Five rows files holding more than 200 MiB: the two least recently
  // modified go, with their index entries. At exactly 200 MiB nothing goes.
  // The sizes are the files' own (sparse files, so nothing is written).
  void sizeCapEvictsTheOldestQuarter_data() {
    QTest::addColumn<qint64>("overCap");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("exactly 200 MiB") << qint64(0) << QList<int>{1, 2, 3, 4, 5};
    // A quarter of five files is 1.25, and two go: 3 and 1, the oldest by modification time.
    QTest::newRow("one byte over") << qint64(1) << QList<int>{2, 4, 5};
  }
  void sizeCapEvictsTheOldestQuarter() {
    QFETCH(qint64, overCap);
    QFETCH(QList<int>, kept);
    auto service = startedService();
    {
      QSignalSpy checked(service.get(), &CsvCacheService::backgroundSizeCheckFinished);
      for (int n = 1; n <= 5; ++n) store(*service, address(n), {{QStringLiteral("x")}});
      // Lets the checks of these five stores finish first, so that none of them runs on
      // half-arranged files or is taken for the check under test.
      QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 5, 5000);
    }
    // File 5 keeps this size and file 2 is made smaller by as much, so the total is 3 * 50 MiB +
    // (50 MiB - smallFile + overCap) + smallFile = 200 MiB + overCap.
    const qint64 smallFile = QFileInfo(rowsFile(address(5))).size();
    // Real time and not _now, because file 5 gets its modification time from the file system when
    // it is stored again.
    const QDateTime fileNow = QDateTime::currentDateTimeUtc();
    // Oldest first: 3, 1, 4, 2 (not the order they were stored or named in).
    const QList<std::pair<int, qint64>> arranged{{3, 50 * kMiB}, {1, 50 * kMiB}, {4, 50 * kMiB},
                                                {2, 50 * kMiB - smallFile + overCap}};
    for (qsizetype i = 0; i < arranged.size(); ++i) {
      const auto& [n, size] = arranged.at(i);
      // Resizing changes the modification time, so it has to come before the time is set.
      QVERIFY(QFile::resize(rowsFile(address(n)), size));
      // File 3 becomes 10 hours old, 1 nine, 4 eight and 2 seven.
      setModified(rowsFile(address(n)), fileNow.addSecs(-3600 * (10 - i)));
    }

    QSignalSpy checked(service.get(), &CsvCacheService::backgroundSizeCheckFinished);
    // The same single cell again: the size stays as it was, the file becomes the newest, and the
    // store sets off the check.
    store(*service, address(5), {{QStringLiteral("x")}});
    QCOMPARE(QFileInfo(rowsFile(address(5))).size(), smallFile);
    QVERIFY(checked.wait(5000));

    for (int n = 1; n <= 5; ++n) {
      const bool expectKept = kept.contains(n);
      QVERIFY2(QFileInfo::exists(rowsFile(address(n))) == expectKept, qPrintable(QString::number(n)));
      // File and index entry must go or stay together.
      QVERIFY2(box().contains(CsvCacheService::cacheKeyFor(address(n))) == expectKept,
               qPrintable(QString::number(n)));
    }
  }

#ifdef Q_OS_UNIX
  void folderAndFilesAreOwnerOnly() {
    // Under 022 new folders would be 755 and new files 644, so owner-only rights have to come from
    // the service. The mask belongs to the whole process and is put back before the checks, since
    // a failed check returns at once.
    const mode_t previousMask = ::umask(022);
    auto service = startedService();
    store(*service, address(1));
    ::umask(previousMask);
    QCOMPARE(QFile::permissions(cacheFolder()) & kGroupOrOther, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(rowsFile(address(1))) & kGroupOrOther, QFileDevice::Permissions());
  }

  void folderLeftOpenByAnEarlierRunIsNarrowed() {
    QVERIFY(QDir().mkpath(cacheFolder()));
    QVERIFY(QFile::setPermissions(cacheFolder(), QFile::permissions(cacheFolder()) | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
    auto service = startedService();
    // The folder is put right and used, not given up for another one.
    QCOMPARE(service->cacheDir(), QFileInfo(cacheFolder()).absoluteFilePath());
    QCOMPARE(QFile::permissions(cacheFolder()) & kGroupOrOther, QFileDevice::Permissions());
  }
#endif

#ifdef Q_OS_LINUX
  // Not the shared temporary folder: the user's own cache location.
  void defaultFolderIsTheUsersCacheLocation() {
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    // qgetenv gives an empty value both for an unset variable and for an empty one, so this is
    // needed to restore the exact state.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", _dir->filePath(QStringLiteral("xdg-cache")).toUtf8());
    // Asked for while the variable is changed, since Qt reads it at each call.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    CsvCacheService service(*_store, QString(), [this] { return _now; });
    QCoro::waitFor(service.initialize());
    if (wasSet) {
      qputenv("XDG_CACHE_HOME", saved);
    } else {
      qunsetenv("XDG_CACHE_HOME");
    }
    // Confirms that the variable took effect; otherwise the next comparison could pass on the
    // user's real cache location.
    QVERIFY(expected.startsWith(_dir->path()));
    QCOMPARE(service.cacheDir(), QDir(expected).filePath(QStringLiteral("csv_cache")));
    QVERIFY(QFileInfo(service.cacheDir()).isDir());
  }
#endif
};

QTEST_GUILESS_MAIN(TestCsvCacheService)

#include "tst_csv_cache_service.moc"
