#pragma once

#include "platform/keychain_job.h"

// runKeychainJob through the keychain's library. Shared builds compile it into
// the keychain's module, whose entry point ovraKeychainJobRunner hands out the
// table below; static builds carry it in console_base and call it directly.
QCoro::Task<KeychainJobOutcome> runQtKeychainJob(KeychainJobKind kind, QString service, QString key, QString text);

struct KeychainJobRunner {
  QCoro::Task<KeychainJobOutcome> (*run)(KeychainJobKind kind, QString service, QString key, QString text);
};
