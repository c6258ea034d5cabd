#pragma once

#include "platform/token_vault.h"

// Holds the value for this run only. With a store it also keeps the marker in
// the default box, so the box tells the truth while the program runs.
class MemoryTokenVault final : public TokenVault {
 public:
  static constexpr char kMarkerName[] = "memory";

  // A marker of this kind left by an earlier run is dropped: its value died with it.
  explicit MemoryTokenVault(KeyValueStore* store = nullptr);

  QCoro::Task<bool> save(const QString& value) override;
  QCoro::Task<std::optional<QString>> load() override;
  QCoro::Task<void> clear() override;
  bool persistent() const override { return false; }

 private:
  KeyValueStore* _store;
  std::optional<QString> _value;
};
