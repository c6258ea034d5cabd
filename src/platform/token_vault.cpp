/*
 * Picks the platform's vault and handles the marker, a small JSON object that names the vault; a
 * missing or misshapen marker counts as none.
 */
#include "platform/token_vault.h"

#include "core/services/key_value_store.h"

#ifdef Q_OS_WIN
#include "platform/dpapi_token_vault.h"
#else
#include "platform/keychain_token_vault.h"
#endif

namespace {
// Both names are part of the stored data: renamed, markers already saved would no longer be
// recognised.
constexpr char kVaultField[] = "vault";
constexpr char kEntryField[] = "entry";
}  // namespace

std::unique_ptr<TokenVault> TokenVault::createDefault(KeyValueStore& store) {
#ifdef Q_OS_WIN
  return std::make_unique<DpapiTokenVault>(store);
#else
  return std::make_unique<KeychainTokenVault>(store);
#endif
}

bool TokenVault::putMarker(Box& box, const char* vaultName, const QString& entry) {
  nlohmann::json marker{{kVaultField, vaultName}};
  // Left out when empty; markerEntry() then answers an empty string.
  if (!entry.isEmpty()) marker[kEntryField] = entry.toStdString();
  return box.put(QString::fromLatin1(kStoreKey), marker);
}

QString TokenVault::markerEntry(Box& box) {
  const auto stored = box.get(QString::fromLatin1(kStoreKey));
  if (!stored || !stored->is_object()) return {};
  const auto field = stored->find(kEntryField);
  // The type is checked first because get<std::string>() throws on any other JSON type.
  if (field == stored->end() || !field->is_string()) return {};
  return QString::fromStdString(field->get<std::string>());
}

bool TokenVault::hasMarker(Box& box, const char* vaultName) {
  const auto stored = box.get(QString::fromLatin1(kStoreKey));
  if (!stored || !stored->is_object()) return false;
  const auto field = stored->find(kVaultField);
  return field != stored->end() && field->is_string() && field->get<std::string>() == vaultName;
}

void TokenVault::dropMarker(Box& box, const char* vaultName) {
  // Another vault's marker, or a value that is no object, stays.
  if (hasMarker(box, vaultName)) box.remove(QString::fromLatin1(kStoreKey));
}
