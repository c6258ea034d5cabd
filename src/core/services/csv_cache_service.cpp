/*
 * Keeps downloaded tables on disk under a key made from their address, with a timestamp per key in
 * the store's box. initialize() has to succeed first: it sets _cacheDir, and while that is empty
 * nothing is read from or written to disk. A read checks the timestamp, then loads the file on a
 * worker. A store goes the other way: file first, index entry second, then a queued check of the
 * folder's size. Expired entries are purged once after initialize(), and the files changed longest
 * ago go when the folder grows too large.
 */
#include "core/services/csv_cache_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/whole_file.h"
#include "core/utils/worker.h"

using nlohmann::json;

namespace {

// The execute bits are what let the user enter the folder; without them the files inside could not
// be opened by path.
constexpr QFileDevice::Permissions kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
const QString kRowsFileSuffix = QString::fromLatin1(CsvCacheService::kRowsSuffix);
// Files of the earlier JSON form are still evicted with their index entries.
const QString kLegacySuffix = QStringLiteral(".json");
constexpr char kTimestampField[] = "timestamp";

// The index entry's "timestamp" as milliseconds since the epoch, when it is
// an integer that fits.
std::optional<qint64> timestampOf(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto found = entry.find(kTimestampField);
  if (found == entry.end()) return std::nullopt;
  // Unsigned values must be tested first, because is_number_integer() is true for them as well.
  // Read directly as qint64, 9223372036854775808 would turn negative; here it is refused as one
  // above the maximum.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(value);
  }
  if (found->is_number_integer()) return found->get<qint64>();
  return std::nullopt;
}

// Hidden and system entries are listed too, so that they count towards the folder's size. The
// order by name also settles ties when _clearOldestCache() sorts by time.
QFileInfoList folderEntries(const QString& folder) {
  return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                    QDir::Name);
}

}  // namespace

CsvCacheService::CsvCacheService(KeyValueStore& store, QString parentFolder, Clock clock, QObject* parent)
    : QObject(parent), _store(store), _parentFolder(std::move(parentFolder)), _clock(std::move(clock)) {}

CsvCacheService::~CsvCacheService() = default;

CsvCacheService& CsvCacheService::instance() {
  static CsvCacheService service(KeyValueStore::instance());
  return service;
}

Box* CsvCacheService::storage() const { return _store.openBox(QString::fromLatin1(kBoxName)); }

qint64 CsvCacheService::nowMs() const {
  return (_clock ? _clock() : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch();
}

QString CsvCacheService::cacheKeyFor(const QString& url) {
  const QByteArray bytes = url.toUtf8();
  const QString prefix = QString::fromLatin1(kKeyPrefix);
  // The URL-safe alphabet has no "/", so the key can serve as a file name without pointing into a
  // subfolder.
  const QString key = prefix + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
  // The prefix takes 10 characters and the suffix 5, which leaves 240 for base64, or 180 bytes of
  // address. An address of 181 bytes encodes to 244 characters, 259 with the rest, and gets the
  // digest form.
  if (key.size() + kRowsFileSuffix.size() <= kMaxFileNameLength) return key;
  return prefix + QStringLiteral("sha256.") +
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString CsvCacheService::filePathFor(const QString& key) const {
  // With an empty _cacheDir this would be a path in the working directory, so callers test
  // _cacheDir first.
  return QDir(_cacheDir).filePath(key + kRowsFileSuffix);
}

// The temporary folder is shared by every user on some systems; the cache
// holds patient data, so it lives in the user's own cache location instead,
// in a folder only the user may enter.
QCoro::Task<> CsvCacheService::initialize() {
  QString parentFolder = _parentFolder;
  if (parentFolder.isEmpty()) parentFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (parentFolder.isEmpty()) co_return;
  const QString folder = QDir(parentFolder).filePath(QString::fromLatin1(kFolderName));
  const QFileInfo info(folder);
  if (!info.exists()) {
    // The parent is made with ordinary rights, but the cache folder itself gets its narrow rights
    // in the call that creates it, so there is no moment at which it stands open.
    if (!QDir().mkpath(parentFolder) || !QDir().mkdir(folder, kOwnerOnlyFolder)) co_return;
  } else if (!info.isDir()) {
    co_return;
  }
  // Also narrows a folder left behind with wider rights.
  if (!QFile::setPermissions(folder, kOwnerOnlyFolder)) co_return;
  // Set last, so that a failed step above does not switch the file cache on. The absolute form
  // keeps working if the process changes its working directory.
  _cacheDir = QFileInfo(folder).absoluteFilePath();
  _scheduleBackgroundCacheCleanup();
}

bool CsvCacheService::isCacheValid(const QString& url) const { return _isCacheValid(_getCacheKey(url)); }

bool CsvCacheService::_isCacheValid(const QString& key) const {
  const Box* box = storage();
  if (box == nullptr) return false;
  const std::optional<json> entry = box->get(key);
  if (!entry) return false;
  const std::optional<qint64> timestamp = timestampOf(*entry);
  // The limit itself is outside: an entry exactly 259200000 ms old is expired, one a millisecond
  // younger is valid.
  return timestamp && nowMs() - *timestamp < kValidityMs;
}

QCoro::Task<std::optional<CsvTablePtr>> CsvCacheService::getCachedData(QString url) {
  const QString key = _getCacheKey(url);
  if (!_isCacheValid(key) || _cacheDir.isEmpty()) co_return std::nullopt;
  const QString path = filePathFor(key);
  // The lambda captures the path alone and not the service, since it runs on another thread.
  // Nothing of the service is used after the wait either, so no guard is needed here.
  auto reading = runOnRecordingWorker([path]() -> std::optional<CsvTablePtr> {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    // A file of zero length cannot be mapped and holds no table, so it counts as a miss.
    if (size <= 0) return std::nullopt;
    // Mapped rather than read, so the bytes are not held twice.
    const uchar* mapped = file.map(0, size);
    // If mapping fails, the file is read into memory instead. The mapping ends when the file
    // object is destroyed at the end of the lambda, so the view must not be kept beyond it.
    std::optional<CsvTable> table =
        mapped != nullptr ? CsvTable::deserialize(QByteArrayView(reinterpret_cast<const char*>(mapped), size))
                          : CsvTable::deserialize(file.readAll());
    if (!table) return std::nullopt;
    return std::make_shared<const CsvTable>(std::move(*table));
  });
  co_return co_await reading;
}

QCoro::Task<> CsvCacheService::storeCachedData(QString url, CsvTablePtr rows) {
  if (_cacheDir.isEmpty() || !rows) co_return;
  Box* box = storage();
  if (box == nullptr) co_return;
  // The service may be destroyed while the worker writes. The pointer then becomes null, and the
  // test after the wait stops before a member is touched.
  QPointer<CsvCacheService> self(this);

  const QString key = _getCacheKey(url);
  const QString path = filePathFor(key);
  // The captured shared pointer keeps the table alive until it has been serialized. The result is
  // the error text, with an empty string meaning success.
  auto writing = runOnRecordingWorker([path, rows]() -> QString {
    QString error;
    if (!WholeFile::write(path, rows->serialize(), &error)) return error;
    QFile::setPermissions(path, kOwnerOnlyFile);
    return {};
  });
  const QString failure = co_await writing;
  if (!self) co_return;
  // The entry is made only for a file that is whole on disk: one that failed
  // is never read back as a recording.
  if (!failure.isEmpty()) {
    AppLogger::warn(QStringLiteral("CsvCache"), failure);
    co_return;
  }
  // The store may have been closed or reopened during the wait, so the box is asked for again,
  // which also attaches it if needed. The timestamp is taken now, so the 72 hours run from the
  // finished write.
  box = storage();
  if (box == nullptr || !box->put(key, json{{kTimestampField, nowMs()}})) co_return;
  _scheduleBackgroundCacheSizeCheck();
}

QCoro::Task<> CsvCacheService::clearAllCache() {
  Box* box = storage();
  // The index goes first: if deleting the folder then fails, the files left behind have no entry
  // and are not served.
  if (box == nullptr || !box->clear()) co_return;
  if (_cacheDir.isEmpty() || !QFileInfo(_cacheDir).isDir()) co_return;
  if (!QDir(_cacheDir).removeRecursively()) co_return;
  // _cacheDir stays set after a clear, so the folder has to exist again for the next store to
  // write into it.
  QDir().mkdir(_cacheDir, kOwnerOnlyFolder);
}

void CsvCacheService::_scheduleBackgroundCacheCleanup() {
  // A zero timer runs once control is back in the event loop. With this as its context, it is
  // dropped if the service is destroyed first. The signal follows even when the pass stopped
  // early, so a waiting caller is still released.
  QTimer::singleShot(0, this, [this] {
    _clearExpiredCache();
    emit backgroundCleanupFinished();
  });
}

// One entry that cannot be read or deleted must not keep the others: it is
// skipped and the pass goes on.
void CsvCacheService::_clearExpiredCache() {
  Box* box = storage();
  if (box == nullptr) return;
  const qint64 now = nowMs();
  const QString prefix = QString::fromLatin1(kKeyPrefix);
  const QStringList keys = box->keys();
  for (const QString& key : keys) {
    if (!key.startsWith(prefix)) continue;
    // An entry that cannot be read is never valid again: it would only hold its file forever.
    const std::optional<json> entry = box->get(key);
    const std::optional<qint64> timestamp = entry ? timestampOf(*entry) : std::nullopt;
    if (timestamp && now - *timestamp < kValidityMs) continue;
    // If the entry cannot be removed, its file is kept too, and a later purge can try the pair
    // again.
    if (!box->remove(key)) continue;
    if (_cacheDir.isEmpty()) continue;
    const QString path = filePathFor(key);
    if (QFile::exists(path)) QFile::remove(path);
  }
}

void CsvCacheService::_scheduleBackgroundCacheSizeCheck() {
  QTimer::singleShot(0, this, [this] {
    _checkCacheSize();
    emit backgroundSizeCheckFinished();
  });
}

void CsvCacheService::_checkCacheSize() {
  if (_cacheDir.isEmpty()) return;
  qint64 total = 0;
  for (const QFileInfo& entry : folderEntries(_cacheDir)) {
    if (entry.isFile()) total += entry.size();
  }
  // Only a total above 209715200 bytes starts the eviction; a folder of exactly that size is left
  // alone.
  if (total > kMaxFolderBytes) _clearOldestCache();
}

void CsvCacheService::_clearOldestCache() {
  QFileInfoList entries = folderEntries(_cacheDir);
  // Oldest change first. The sort is stable, so files with equal times stay in name order and the
  // choice is repeatable.
  std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() < b.lastModified();
  });
  // A quarter, rounded up: one entry gives 1, five give 2.
  const qsizetype count = (entries.size() + 3) / 4;
  Box* box = storage();
  for (qsizetype i = 0; i < count; ++i) {
    const QFileInfo& entry = entries.at(i);
    // A subfolder is skipped but still uses up one of the places in the quarter.
    if (!entry.isFile()) continue;
    // Unlike the expiry purge, this pass ends at the first failure.
    if (!QFile::remove(entry.absoluteFilePath())) return;
    QString key = entry.fileName();
    if (key.endsWith(kRowsFileSuffix)) key.chop(kRowsFileSuffix.size());
    else if (key.endsWith(kLegacySuffix)) key.chop(kLegacySuffix.size());
    // Removing a key that has no row also succeeds, so a file without an index entry does not end
    // the pass.
    if (box == nullptr || !box->remove(key)) return;
  }
}
