#pragma once

#include <memory>

#include "platform/memory_token_vault.h"
#include "platform/token_vault.h"

// The value lives in the user's keychain (the Secret Service on Linux); the
// store's default box only carries the marker {"vault": "keychain"}.
// When the keychain cannot be reached, the vault keeps values in memory from
// then on and says so once in the log. It must outlive the tasks it returns.
class KeychainTokenVault final : public TokenVault {
 public:
  static constexpr char kDefaultService[] = "OvraConsole";
  static constexpr char kMarkerName[] = "keychain";

  explicit KeychainTokenVault(KeyValueStore& store, const QString& service = QString::fromLatin1(kDefaultService));
  ~KeychainTokenVault() override;

  QCoro::Task<bool> save(const QString& value) override;
  QCoro::Task<std::optional<QString>> load() override;
  QCoro::Task<void> clear() override;
  bool persistent() const override { return !_fallback; }

 private:
  void fallBackToMemory(const QString& reason);

  KeyValueStore& _store;
  QString _service;
  std::unique_ptr<MemoryTokenVault> _fallback;
};
