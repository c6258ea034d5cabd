#include "platform/keychain_token_vault.h"

#ifndef Q_OS_WIN

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "platform/keychain_job.h"

namespace {
const QString kKeychainTag = QString::fromLatin1(TokenVault::kLogTag);
const QString kKeychainEntryKey = QString::fromLatin1(TokenVault::kStoreKey);
}  // namespace

KeychainTokenVault::KeychainTokenVault(KeyValueStore& store, const QString& service)
    : _store(store), _service(service) {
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

QCoro::Task<bool> KeychainTokenVault::removeEntry() {
  const KeychainJobOutcome outcome = co_await runKeychainJob(KeychainJobKind::remove, _service, kKeychainEntryKey);
  if (outcome.error == KeychainJobError::none || outcome.error == KeychainJobError::entryNotFound) {
    _store.defaultBox().remove(QString::fromLatin1(kRemovalKey));
    co_return true;
  }
  // The note stays for the next try.
  AppLogger::warn(kKeychainTag, QStringLiteral("keychain entry could not be removed: %1").arg(outcome.errorString));
  if (outcome.error == KeychainJobError::unavailable) fallBackToMemory(outcome.errorString);
  co_return false;
}

QCoro::Task<bool> KeychainTokenVault::save(const QString& value) {
  if (_fallback) co_return co_await saveInMemory(value);

  const KeychainJobOutcome outcome = co_await runKeychainJob(KeychainJobKind::write, _service, kKeychainEntryKey, value);
  if (outcome.error != KeychainJobError::none) {
    if (outcome.error == KeychainJobError::unavailable) {
      fallBackToMemory(outcome.errorString);
      co_return co_await saveInMemory(value);
    }
    AppLogger::error(kKeychainTag, QStringLiteral("keychain refused to keep the sign-in: %1").arg(outcome.errorString));
    co_return false;
  }
  Box& box = _store.defaultBox();
  // The entry holds this value now: nothing cleared is left to remove.
  box.remove(QString::fromLatin1(kRemovalKey));
  if (!putMarker(box, kMarkerName)) {
    AppLogger::error(kKeychainTag, QStringLiteral("sign-in kept in the keychain but the store could not record it"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<QString>> KeychainTokenVault::load() {
  _unreadable = false;
  if (_fallback) co_return co_await _fallback->load();
  Box& box = _store.defaultBox();
  if (box.contains(QString::fromLatin1(kRemovalKey))) {
    co_await removeEntry();
    if (_fallback) co_return co_await _fallback->load();
  }
  // Without the marker nothing was saved: skip the keychain, which may prompt to unlock.
  if (!hasMarker(box, kMarkerName)) co_return std::nullopt;

  const KeychainJobOutcome outcome = co_await runKeychainJob(KeychainJobKind::read, _service, kKeychainEntryKey);
  if (outcome.error == KeychainJobError::none) co_return outcome.text;
  if (outcome.error == KeychainJobError::entryNotFound) {
    // Removed behind our back (by the user, in the keyring manager): stop claiming it.
    box.remove(kKeychainEntryKey);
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
  const bool kept = hasMarker(box, kMarkerName) || box.contains(QString::fromLatin1(kRemovalKey));
  box.remove(kKeychainEntryKey);
  if (_fallback) co_await _fallback->clear();
  // Nothing was put in the keychain: no job, so no wait on a keyring that is
  // locked or absent, and nothing to warn about.
  if (!kept) co_return;
  // Noted first: whatever happens to the job, no later start reads the entry back.
  box.put(QString::fromLatin1(kRemovalKey), true);
  // Out of reach this run: the next start that reaches it removes the entry.
  if (_fallback) co_return;
  co_await removeEntry();
}

#endif
