#pragma once

#include <QString>
#include <QCoro/QCoroTask>

// One job on the user's keychain (the Secret Service on Linux; none on
// Windows), without the keychain's library in sight: shared builds keep that
// library in a module of its own, opened by the first job, so neither it nor
// what it brings is loaded before the console's first window.

enum class KeychainJobKind { read, write, remove };

enum class KeychainJobError {
  none,
  entryNotFound,
  // No keychain answered: none there, none implemented, an error of its own,
  // no answer in time, or its library could not be opened.
  unavailable,
  // The keychain answered and refused.
  refused,
};

struct KeychainJobOutcome {
  KeychainJobError error = KeychainJobError::unavailable;
  // Why it failed, for the log; never holds the entry's text.
  QString errorString;
  // What a read gave back.
  QString text;
};

// Runs one job on the entry `key` of `service`; a write keeps `text`. Never
// falls back to an insecure store. Gives up after a minute, long enough for
// the user to answer an unlock prompt; a job cut short deletes itself once it
// ends. Use from the main thread, with the event loop running.
QCoro::Task<KeychainJobOutcome> runKeychainJob(KeychainJobKind kind, QString service, QString key, QString text = {});
