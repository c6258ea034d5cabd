#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

#include "core/utils/csv_table.h"

class Box;
class KeyValueStore;

// Local cache of parsed session CSV files: an index in the key-value box
// "csv_cache" (key -> {"timestamp": ms since the epoch}) and the tables in
// their compact binary form, one file each, in a folder only the user can
// read. Files are written and read back on a worker thread, so an hour-long
// recording never holds up the window. Nothing in here reports a
// failure: reads give none or false, writes and deletions stop quietly.
// Coroutines take their arguments by value so that no caller's temporary is
// referenced after the call returns.
class CsvCacheService final : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;

  static constexpr char kBoxName[] = "csv_cache";
  static constexpr char kFolderName[] = "csv_cache";
  static constexpr char kKeyPrefix[] = "csv_cache_";
  static constexpr char kRowsSuffix[] = ".rows";
  static constexpr qint64 kValidityMs = 72LL * 60 * 60 * 1000;
  static constexpr qint64 kMaxFolderBytes = 200LL * 1024 * 1024;
  // Longest file name (key plus ".rows") the cache writes; longer keys are
  // replaced by a digest of the address.
  static constexpr int kMaxFileNameLength = 255;

  // parentFolder: where the "csv_cache" folder is made; empty means the
  // user's own cache location. clock: the current instant; empty means the
  // system clock.
  explicit CsvCacheService(KeyValueStore& store, QString parentFolder = {}, Clock clock = {},
                           QObject* parent = nullptr);
  ~CsvCacheService() override;

  // The one instance of the process, made on first use on the application's store.
  static CsvCacheService& instance();

  // Makes the folder (owner-only) and queues the start-up purge.
  QCoro::Task<> initialize();
  // True when the index holds an entry for the address younger than 72 hours.
  bool isCacheValid(const QString& url) const;
  // The cached table of a valid entry; none otherwise or on any read failure.
  QCoro::Task<std::optional<CsvTablePtr>> getCachedData(QString url);
  // Writes the index entry, then the table's file, then queues the size
  // check. The downloaded text is not kept: the table is what callers read.
  QCoro::Task<> storeCachedData(QString url, CsvTablePtr rows);
  // Empties the index, and the folder when there is one.
  QCoro::Task<> clearAllCache();

  // The cache folder; empty until initialize() has set it.
  QString cacheDir() const { return _cacheDir; }
  // "csv_cache_" + URL-safe, padded base64 of the address's UTF-8 bytes; when
  // that would make too long a file name, "csv_cache_sha256." + the hex
  // SHA-256 of those bytes ("." never occurs in base64, so the two never meet).
  static QString cacheKeyFor(const QString& url);

 signals:
  // Emitted when a queued purge or size check has run; tests wait on these.
  void backgroundCleanupFinished();
  void backgroundSizeCheckFinished();

 private:
  Box* storage() const;
  QString _getCacheKey(const QString& url) const { return cacheKeyFor(url); }
  bool _isCacheValid(const QString& key) const;
  QString filePathFor(const QString& key) const;
  // The box writes are synchronous, so the background steps need no waiting
  // of their own; they only have to run after the step that queued them.
  void _scheduleBackgroundCacheCleanup();
  void _clearExpiredCache();
  void _scheduleBackgroundCacheSizeCheck();
  void _checkCacheSize();
  void _clearOldestCache();
  qint64 nowMs() const;

  KeyValueStore& _store;
  QString _parentFolder;
  Clock _clock;
  QString _cacheDir;
};
