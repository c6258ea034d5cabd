#include "platform/memory_token_vault.h"

#include "core/services/key_value_store.h"

MemoryTokenVault::MemoryTokenVault(KeyValueStore* store) : _store(store) {
  if (_store != nullptr) dropMarker(_store->defaultBox(), kMarkerName);
}

QCoro::Task<bool> MemoryTokenVault::save(const QString& value) {
  _value = value;
  // The value is held either way; a missing marker only misleads readers of the box.
  if (_store != nullptr) putMarker(_store->defaultBox(), kMarkerName);
  co_return true;
}

QCoro::Task<std::optional<QString>> MemoryTokenVault::load() { co_return _value; }

QCoro::Task<void> MemoryTokenVault::clear() {
  _value.reset();
  if (_store != nullptr) dropMarker(_store->defaultBox(), kMarkerName);
  co_return;
}
