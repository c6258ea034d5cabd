#include "platform/keychain_token_vault.h"

#ifndef Q_OS_WIN

#include <QCryptographicHash>
#include <QFileInfo>

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "platform/keychain_job.h"

namespace {
const QString kKeychainTag = QString::fromLatin1(TokenVault::kLogTag);
const QString kMarkerKey = QString::fromLatin1(TokenVault::kStoreKey);
const QString kRemovalNote = QString::fromLatin1(KeychainTokenVault::kRemovalKey);
}  // namespace

QString KeychainTokenVault::entryFor(const QString& storePath) {
  const QFileInfo file(storePath);
  // The same file reached by another path (a link, a relative one) is the same store.
  QString path = file.canonicalFilePath();
  if (path.isEmpty()) path = file.absoluteFilePath();
  return QString::fromLatin1(kSharedEntry) + QLatin1Char('.') +
         QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

KeychainTokenVault::KeychainTokenVault(KeyValueStore& store, const QString& service)
    : _store(store), _service(service), _entry(entryFor(store.filePath())) {
  // A value an earlier run kept in memory did not survive it.
  dropMarker(_store.defaultBox(), MemoryTokenVault::kMarkerName);
}

KeychainTokenVault::~KeychainTokenVault() = default;

void KeychainTokenVault::fallBackToMemory(const QString& reason) {
  if (_fallback) return;
  AppLogger::warn(kKeychainTag, QStringLiteral("keychain unavailable (%1); the sign-in is kept in memory until exit").arg(reason));
  // Without the store: the markers are this vault's to keep.
  _fallback = std::make_unique<MemoryTokenVault>();
}

QCoro::Task<bool> KeychainTokenVault::saveInMemory(const QString& value) {
  const bool held = co_await _fallback->save(value);
  // A value the keychain keeps stays the kept one: this one ends with the run.
  Box& box = _store.defaultBox();
  if (held && !hasMarker(box, kMarkerName)) putMarker(box, MemoryTokenVault::kMarkerName);
  co_return held;
}

QStringList KeychainTokenVault::pendingRemovals() {
  const auto note = _store.defaultBox().get(kRemovalNote);
  QStringList entries;
  if (!note) return entries;
  // Earlier versions noted their one shared entry as true.
  if (note->is_boolean() && note->get<bool>()) entries.append(QString::fromLatin1(kSharedEntry));
  if (note->is_array()) {
    for (const auto& item : *note) {
      if (item.is_string()) entries.append(QString::fromStdString(item.get<std::string>()));
    }
  }
  entries.removeDuplicates();
  return entries;
}

void KeychainTokenVault::noteRemoval(const QString& entry) {
  QStringList entries = pendingRemovals();
  if (!entry.isEmpty() && !entries.contains(entry)) entries.append(entry);
  Box& box = _store.defaultBox();
  if (entries.isEmpty()) {
    box.remove(kRemovalNote);
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const QString& name : std::as_const(entries)) list.push_back(name.toStdString());
  box.put(kRemovalNote, list);
}

QCoro::Task<bool> KeychainTokenVault::removeEntries() {
  const QStringList entries = pendingRemovals();
  QStringList left;
  for (qsizetype at = 0; at < entries.size(); ++at) {
    const KeychainJobOutcome outcome = co_await runKeychainJob(KeychainJobKind::remove, _service, entries.at(at));
    if (outcome.error == KeychainJobError::none || outcome.error == KeychainJobError::entryNotFound) continue;
    // The note stays for the next try.
    left.append(entries.at(at));
    AppLogger::warn(kKeychainTag, QStringLiteral("keychain entry could not be removed: %1").arg(outcome.errorString));
    if (outcome.error == KeychainJobError::unavailable) {
      fallBackToMemory(outcome.errorString);
      // Not tried, so still to remove.
      left += entries.mid(at + 1);
      break;
    }
  }
  _store.defaultBox().remove(kRemovalNote);
  for (const QString& entry : std::as_const(left)) noteRemoval(entry);
  co_return left.isEmpty();
}

QCoro::Task<void> KeychainTokenVault::dropUnprovenMarker() {
  Box& box = _store.defaultBox();
  const QString named = markerEntry(box);
  box.remove(kMarkerKey);
  if (!named.isEmpty()) {
    // Another path's store may well still use it: left alone.
    AppLogger::warn(kKeychainTag, QStringLiteral("the kept sign-in was made by a store at another path; sign in again"));
    co_return;
  }
  AppLogger::warn(kKeychainTag, QStringLiteral("the kept sign-in was shared by every store; sign in again"));
  noteRemoval(QString::fromLatin1(kSharedEntry));
  co_await removeEntries();
}

QCoro::Task<bool> KeychainTokenVault::save(const QString& value) {
  if (_fallback) co_return co_await saveInMemory(value);

  const KeychainJobOutcome outcome = co_await runKeychainJob(KeychainJobKind::write, _service, _entry, value);
  if (outcome.error != KeychainJobError::none) {
    if (outcome.error == KeychainJobError::unavailable) {
      fallBackToMemory(outcome.errorString);
      co_return co_await saveInMemory(value);
    }
    AppLogger::error(kKeychainTag, QStringLiteral("keychain refused to keep the sign-in: %1").arg(outcome.errorString));
    co_return false;
  }
  // The entry holds this value now: it is no longer one to remove.
  QStringList removals = pendingRemovals();
  if (removals.removeAll(_entry) > 0) {
    _store.defaultBox().remove(kRemovalNote);
    for (const QString& entry : std::as_const(removals)) noteRemoval(entry);
  }
  if (!putMarker(_store.defaultBox(), kMarkerName, _entry)) {
    AppLogger::error(kKeychainTag, QStringLiteral("sign-in kept in the keychain but the store could not record it"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<QString>> KeychainTokenVault::load() {
  _unreadable = false;
  if (_fallback) co_return co_await _fallback->load();
  Box& box = _store.defaultBox();
  if (box.contains(kRemovalNote)) {
    co_await removeEntries();
    if (_fallback) co_return co_await _fallback->load();
  }
  // Without the marker nothing was saved: skip the keychain, which may prompt to unlock.
  if (!hasMarker(box, kMarkerName)) co_return std::nullopt;
  // Never a sign-in that may be another store's, which would open as another doctor.
  if (markerEntry(box) != _entry) {
    co_await dropUnprovenMarker();
    co_return std::nullopt;
  }

  const KeychainJobOutcome outcome = co_await runKeychainJob(KeychainJobKind::read, _service, _entry);
  if (outcome.error == KeychainJobError::none) co_return outcome.text;
  if (outcome.error == KeychainJobError::entryNotFound) {
    // Removed behind our back (by the user, in the keyring manager): stop claiming it.
    box.remove(kMarkerKey);
    co_return std::nullopt;
  }
  // The value may well be there still: the marker stays, for a start that can read it.
  _unreadable = true;
  if (outcome.error == KeychainJobError::unavailable) {
    fallBackToMemory(outcome.errorString);
  } else {
    AppLogger::error(kKeychainTag, QStringLiteral("keychain refused to give back the sign-in: %1").arg(outcome.errorString));
  }
  co_return std::nullopt;
}

QCoro::Task<void> KeychainTokenVault::clear() {
  Box& box = _store.defaultBox();
  const bool marked = hasMarker(box, kMarkerName);
  const QString named = markerEntry(box);
  const bool noted = box.contains(kRemovalNote);
  box.remove(kMarkerKey);
  if (_fallback) co_await _fallback->clear();
  // Only this store's own entry, or the shared one of earlier versions: an
  // entry named for another path belongs to that store.
  QString entry;
  if (marked && named == _entry) entry = _entry;
  if (marked && named.isEmpty()) entry = QString::fromLatin1(kSharedEntry);
  // Nothing was put in the keychain: no job, so no wait on a keyring that is
  // locked or absent, and nothing to warn about.
  if (entry.isEmpty() && !noted) co_return;
  // Noted first: whatever happens to the job, no later start reads the entry back.
  noteRemoval(entry);
  // Out of reach this run: the next start that reaches it removes the entry.
  if (_fallback) co_return;
  co_await removeEntries();
}

#endif
