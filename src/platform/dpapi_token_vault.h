#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "platform/token_vault.h"

// The value is sealed with DPAPI for the signed-in Windows user and the sealed
// blob, base64, is what the store's default box keeps under kStoreKey.
class DpapiTokenVault final : public TokenVault {
 public:
  explicit DpapiTokenVault(KeyValueStore& store);

  QCoro::Task<bool> save(const QString& value) override;
  QCoro::Task<std::optional<QString>> load() override;
  QCoro::Task<void> clear() override;
  bool persistent() const override { return true; }

 private:
  KeyValueStore& _store;
};

#endif
