#pragma once

#include <QStringList>
#include <memory>

#include "platform/memory_token_vault.h"
#include "platform/token_vault.h"

// The value lives in the user's keychain (the Secret Service on Linux) under
// an entry named by the store's file, so that two stores on one machine never
// read, replace or remove each other's sign-in; the store's default box only
// carries the marker {"vault": "keychain", "entry": <that name>}. A marker
// that names another entry (an earlier version's one shared entry, or a store
// copied or moved from elsewhere) cannot be proven to be this store's: it is
// dropped and the doctor signs in again.
// When the keychain cannot be reached, the vault keeps values in memory from
// then on and says so once in the log; a value the keychain keeps stays kept,
// marker and all, for the next start that reaches it. A clear that cannot
// reach the keychain leaves a note in the box, and the next start that can
// removes the entry. It must outlive the tasks it returns.
class KeychainTokenVault final : public TokenVault {
 public:
  static constexpr char kDefaultService[] = "OvraConsole";
  static constexpr char kMarkerName[] = "keychain";
  // Set in the default box while the keychain holds entries that were
  // cleared: the list of their names (true, from earlier versions: the shared one).
  static constexpr char kRemovalKey[] = "token_removal";
  // The one entry every store shared before entries were named by their store.
  static constexpr char kSharedEntry[] = "token";

  // The entry that keeps the sign-in of the store at that path.
  static QString entryFor(const QString& storePath);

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
  // Removes the cleared entries left in the keychain; true once all are gone.
  QCoro::Task<bool> removeEntries();
  QStringList pendingRemovals();
  void noteRemoval(const QString& entry);
  // Drops a marker that is not this store's own; a shared entry of earlier
  // versions, which no store can claim any more, is removed from the keychain.
  QCoro::Task<void> dropUnprovenMarker();

  KeyValueStore& _store;
  QString _service;
  QString _entry;
  std::unique_ptr<MemoryTokenVault> _fallback;
  bool _unreadable = false;
};
