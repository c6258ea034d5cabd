/*
 * Routes a keychain job to the code that runs it: called directly, or through a runner looked up
 * in a separate library when OVRA_KEYCHAIN_LIBRARY is defined. A library that cannot be opened
 * yields an unavailable outcome, so callers handle one kind of result.
 */
#include "platform/keychain_job.h"

#ifndef Q_OS_WIN

#include "platform/qt_keychain_job.h"

#ifdef OVRA_KEYCHAIN_LIBRARY
#include "platform/sibling_library.h"

namespace {
// Null, with `why` set, while the keychain's module cannot be opened; tried again on the next job.
const KeychainJobRunner* keychainJobRunner(QString* why) {
  // Once non-null, it is reused by later jobs without another lookup.
  static const KeychainJobRunner* runner = nullptr;
  if (runner != nullptr) return runner;
  using Entry = const KeychainJobRunner* (*)();
  const auto entry = reinterpret_cast<Entry>(siblingSymbol(OVRA_KEYCHAIN_LIBRARY, "ovraKeychainJobRunner", why));
  if (entry == nullptr) return nullptr;
  runner = entry();
  return runner;
}

// Takes why by value, since the caller's local is gone once it returns the task.
QCoro::Task<KeychainJobOutcome> keychainLibraryMissing(QString why) {
  co_return KeychainJobOutcome{KeychainJobError::unavailable,
                               QStringLiteral("the keychain's library could not be opened: ") + why, {}};
}
}  // namespace
#endif

QCoro::Task<KeychainJobOutcome> runKeychainJob(KeychainJobKind kind, QString service, QString key, QString text) {
#ifdef OVRA_KEYCHAIN_LIBRARY
  QString why;
  const KeychainJobRunner* runner = keychainJobRunner(&why);
  if (runner == nullptr) return keychainLibraryMissing(why);
  return runner->run(kind, std::move(service), std::move(key), std::move(text));
#else
  return runQtKeychainJob(kind, std::move(service), std::move(key), std::move(text));
#endif
}

#endif
