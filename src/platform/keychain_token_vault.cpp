#include "platform/keychain_token_vault.h"

#ifndef Q_OS_WIN

#include <QPointer>
#include <chrono>
#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"

namespace {
const QString kKeychainTag = QString::fromLatin1(TokenVault::kLogTag);
const QString kKeychainEntryKey = QString::fromLatin1(TokenVault::kStoreKey);

// Long enough for the user to answer an unlock prompt of the keyring.
constexpr std::chrono::seconds kJobTimeout{60};

struct JobOutcome {
  QKeychain::Error error = QKeychain::OtherError;
  QString errorString;
  QString text;
  bool timedOut = false;
};

// Errors that say no keychain answers, as opposed to one that refused or has no entry.
bool meansUnavailable(const JobOutcome& outcome) {
  return outcome.timedOut || outcome.error == QKeychain::NoBackendAvailable ||
         outcome.error == QKeychain::NotImplemented || outcome.error == QKeychain::OtherError;
}

QString describe(const JobOutcome& outcome) {
  return outcome.timedOut ? QStringLiteral("no answer within %1 s").arg(kJobTimeout.count()) : outcome.errorString;
}

// Jobs delete themselves once finished, so one cut short by the timeout or by a
// dropped task never leaves the keychain library holding a dangling job.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(kKeychainEntryKey);
  // Started from the event loop: a job may finish inside start(), before anyone listens.
  QMetaObject::invokeMethod(job, [job] { job->start(); }, Qt::QueuedConnection);
  QPointer<QKeychain::Job> guard(job);
  const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kJobTimeout);
  JobOutcome outcome;
  if (!finished || guard.isNull()) {
    outcome.timedOut = true;
    co_return outcome;
  }
  outcome.error = guard->error();
  outcome.errorString = guard->errorString();
  if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(guard.data()); read && outcome.error == QKeychain::NoError) {
    outcome.text = read->textData();
  }
  co_return outcome;
}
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
  const JobOutcome outcome = co_await runJob(new QKeychain::DeletePasswordJob(_service));
  if (!outcome.timedOut && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
    _store.defaultBox().remove(QString::fromLatin1(kRemovalKey));
    co_return true;
  }
  // The note stays for the next try.
  AppLogger::warn(kKeychainTag, QStringLiteral("keychain entry could not be removed: %1").arg(describe(outcome)));
  if (meansUnavailable(outcome)) fallBackToMemory(describe(outcome));
  co_return false;
}

QCoro::Task<bool> KeychainTokenVault::save(const QString& value) {
  if (_fallback) co_return co_await saveInMemory(value);

  auto* job = new QKeychain::WritePasswordJob(_service);
  job->setTextData(value);
  const JobOutcome outcome = co_await runJob(job);
  if (outcome.error != QKeychain::NoError || outcome.timedOut) {
    if (meansUnavailable(outcome)) {
      fallBackToMemory(describe(outcome));
      co_return co_await saveInMemory(value);
    }
    AppLogger::error(kKeychainTag, QStringLiteral("keychain refused to keep the sign-in: %1").arg(describe(outcome)));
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

  const JobOutcome outcome = co_await runJob(new QKeychain::ReadPasswordJob(_service));
  if (outcome.error == QKeychain::NoError && !outcome.timedOut) co_return outcome.text;
  if (outcome.error == QKeychain::EntryNotFound && !outcome.timedOut) {
    // Removed behind our back (by the user, in the keyring manager): stop claiming it.
    box.remove(kKeychainEntryKey);
    co_return std::nullopt;
  }
  // The value may well be there still: the marker stays, for a start that can read it.
  _unreadable = true;
  if (meansUnavailable(outcome)) {
    fallBackToMemory(describe(outcome));
  } else {
    AppLogger::error(kKeychainTag, QStringLiteral("keychain refused to give back the sign-in: %1").arg(describe(outcome)));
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
