#include "platform/qt_keychain_job.h"

#ifndef Q_OS_WIN

#include <QPointer>
#include <chrono>
#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
// Long enough for the user to answer an unlock prompt of the keyring.
constexpr std::chrono::seconds kKeychainJobTimeout{60};

KeychainJobError keychainJobError(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError:
      return KeychainJobError::none;
    case QKeychain::EntryNotFound:
      return KeychainJobError::entryNotFound;
    // Errors that say no keychain answers, as opposed to one that refused.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
      return KeychainJobError::unavailable;
    default:
      return KeychainJobError::refused;
  }
}

QKeychain::Job* makeKeychainJob(KeychainJobKind kind, const QString& service, const QString& text) {
  switch (kind) {
    case KeychainJobKind::read:
      return new QKeychain::ReadPasswordJob(service);
    case KeychainJobKind::write: {
      auto* job = new QKeychain::WritePasswordJob(service);
      job->setTextData(text);
      return job;
    }
    case KeychainJobKind::remove:
      return new QKeychain::DeletePasswordJob(service);
  }
  return nullptr;
}
}  // namespace

// Jobs delete themselves once finished, so one cut short by the timeout or by a
// dropped task never leaves the keychain library holding a dangling job.
QCoro::Task<KeychainJobOutcome> runQtKeychainJob(KeychainJobKind kind, QString service, QString key, QString text) {
  QKeychain::Job* job = makeKeychainJob(kind, service, text);
  if (job == nullptr) co_return KeychainJobOutcome{KeychainJobError::refused, QStringLiteral("no such job"), {}};
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  // Started from the event loop: a job may finish inside start(), before anyone listens.
  QMetaObject::invokeMethod(job, [job] { job->start(); }, Qt::QueuedConnection);
  QPointer<QKeychain::Job> guard(job);
  const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeychainJobTimeout);
  KeychainJobOutcome outcome;
  if (!finished || guard.isNull()) {
    outcome.error = KeychainJobError::unavailable;
    outcome.errorString = QStringLiteral("no answer within %1 s").arg(kKeychainJobTimeout.count());
    co_return outcome;
  }
  outcome.error = keychainJobError(guard->error());
  outcome.errorString = guard->errorString();
  if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(guard.data()); read && outcome.error == KeychainJobError::none) {
    outcome.text = read->textData();
  }
  co_return outcome;
}

// What the console calls once it has opened this library (see runKeychainJob).
extern "C" Q_DECL_EXPORT const KeychainJobRunner* ovraKeychainJobRunner() {
  static constexpr KeychainJobRunner runner{&runQtKeychainJob};
  return &runner;
}

#endif
