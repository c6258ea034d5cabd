#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

class Box;
class KeyValueStore;

// Keeps the doctor's sign-in value ("Doctor " + token) between runs without
// ever writing it in the clear or logging it. While a value is saved, the
// store's default box holds the key kStoreKey, so "is a token stored" can be
// read from the box; what is kept under it is never the value itself.
// Use from the main thread, with the Qt event loop running.
class TokenVault {
 public:
  static constexpr char kStoreKey[] = "token";
  static constexpr char kLogTag[] = "TokenVault";

  virtual ~TokenVault() = default;

  // false when the value could not be kept (the reason is logged).
  virtual QCoro::Task<bool> save(const QString& value) = 0;
  // nullopt when nothing is saved or it can no longer be read.
  virtual QCoro::Task<std::optional<QString>> load() = 0;
  virtual QCoro::Task<void> clear() = 0;
  // Whether a saved value survives a restart.
  virtual bool persistent() const = 0;
  // After load() answered nothing: true when a value is kept but could not be
  // read this time (the keystore did not answer, or refused). It stays kept,
  // for a later start that can read it.
  virtual bool keptButUnreadable() const { return false; }

  // DPAPI on Windows, the Secret Service elsewhere; the latter falls back to
  // memory when no service answers.
  static std::unique_ptr<TokenVault> createDefault(KeyValueStore& store);

 protected:
  // The JSON object kept under kStoreKey by vaults whose secret lives elsewhere;
  // `entry`, when given, names where that secret is kept.
  static bool putMarker(Box& box, const char* vaultName, const QString& entry = {});
  static bool hasMarker(Box& box, const char* vaultName);
  // The marker's entry name; empty when it names none (or is absent).
  static QString markerEntry(Box& box);
  // Removes the key only when it holds that vault's marker.
  static void dropMarker(Box& box, const char* vaultName);
};
