#pragma once

#include <memory>

#include "platform/memory_token_vault.h"
#include "platform/token_vault.h"

// The value lives in the user's keychain (the Secret Service on Linux); the
// store's default box only carries the marker {"vault": "keychain"}.
// When the keychain cannot be reached, the vault keeps values in memory from
// then on and says so once in the log; a value the keychain keeps stays kept,
// marker and all, for the next start that reaches it. A clear that cannot
// reach the keychain leaves a note in the box, and the next start that can
// removes the entry. It must outlive the tasks it returns.
class KeychainTokenVault final : public TokenVault {
 public:
  static constexpr char kDefaultService[] = "OvraConsole";
  static constexpr char kMarkerName[] = "keychain";
  // Set in the default box while the keychain holds an entry that was cleared.
  static constexpr char kRemovalKey[] = "token_removal";

  explicit KeychainTokenVault(KeyValueStore& store, const QString& service = QString::fromLatin1(kDefaultService));
  ~KeychainTokenVault() override;

  QCoro::Task<bool> save(const QString& value) override;
  QCoro::Task<std::optional<QString>> load() override;
  QCoro::Task<void> clear() override;
  bool persistent() const override { return !_fallback; }
  bool keptButUnreadable() const override { return _unreadable; }

 private:
  void fallBackToMemory(const QString& reason);
  QCoro::Task<bool> saveInMemory(const QString& value);
  // Removes a cleared entry left in the keychain; true once it is gone.
  QCoro::Task<bool> removeEntry();

  KeyValueStore& _store;
  QString _service;
  std::unique_ptr<MemoryTokenVault> _fallback;
  bool _unreadable = false;
};
