/*
 * Seals the sign-in with DPAPI and keeps it as base64 text in the store's default box. save goes
 * from text to UTF-8 to sealed bytes to base64, and load walks the same steps back, ending in
 * nullopt when decoding or unsealing fails. Both must pass the same entropy bytes, so changing
 * kEntropy makes values kept earlier unreadable.
 */
#include "platform/dpapi_token_vault.h"

#ifdef Q_OS_WIN

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

#include <QByteArray>

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"

namespace {
const QString kDpapiTag = QString::fromLatin1(TokenVault::kLogTag);
const QString kDpapiEntryKey = QString::fromLatin1(TokenVault::kStoreKey);

// Mixed into the seal so that another program of the same user cannot unseal
// the blob by calling DPAPI without knowing it.
constexpr char kEntropy[] = "OvraConsole sign-in";

// Borrows the array's memory: bytes must outlive the blob and stay unchanged, which is why callers
// keep named arrays. The const_cast only fits DATA_BLOB's type; the blobs made here are inputs,
// which DPAPI just reads.
DATA_BLOB blobOf(const QByteArray& bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
  return blob;
}

// Takes over a buffer DPAPI allocated, so call it once and only after success. The buffer is wiped
// before LocalFree because after unsealing it holds the plain sign-in.
QByteArray takeBlob(DATA_BLOB& blob) {
  QByteArray bytes(reinterpret_cast<const char*>(blob.pbData), static_cast<qsizetype>(blob.cbData));
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  return bytes;
}

QString lastErrorText() {
  const DWORD code = GetLastError();
  return QStringLiteral("Windows error %1").arg(static_cast<qulonglong>(code));
}
}  // namespace

DpapiTokenVault::DpapiTokenVault(KeyValueStore& store) : _store(store) {}

QCoro::Task<bool> DpapiTokenVault::save(const QString& value) {
  QByteArray plain = value.toUtf8();
  DATA_BLOB in = blobOf(plain);
  const QByteArray entropyBytes(kEntropy);
  DATA_BLOB entropy = blobOf(entropyBytes);
  DATA_BLOB out{};
  const BOOL sealed = CryptProtectData(&in, L"OvraConsole", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  // Read at once, before another call can replace the thread's last error.
  const QString failure = sealed ? QString() : lastErrorText();
  SecureZeroMemory(plain.data(), static_cast<SIZE_T>(plain.size()));
  if (!sealed) {
    AppLogger::error(kDpapiTag, QStringLiteral("could not seal the sign-in: %1").arg(failure));
    co_return false;
  }
  const QByteArray encoded = takeBlob(out).toBase64();
  co_return _store.defaultBox().put(kDpapiEntryKey, encoded.toStdString());
}

QCoro::Task<std::optional<QString>> DpapiTokenVault::load() {
  const QString encoded = _store.defaultBox().getString(kDpapiEntryKey);
  if (encoded.isEmpty()) co_return std::nullopt;
  // Strict decoding: the default would skip invalid characters and pass on altered bytes.
  const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    AppLogger::warn(kDpapiTag, QStringLiteral("stored sign-in is not base64; ignored"));
    co_return std::nullopt;
  }
  const QByteArray sealedBytes = *decoded;
  DATA_BLOB in = blobOf(sealedBytes);
  const QByteArray entropyBytes(kEntropy);
  DATA_BLOB entropy = blobOf(entropyBytes);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    // Sealed for another user or machine, or damaged: as good as absent.
    AppLogger::warn(kDpapiTag, QStringLiteral("could not unseal the stored sign-in: %1").arg(lastErrorText()));
    co_return std::nullopt;
  }
  QByteArray plain = takeBlob(out);
  const QString value = QString::fromUtf8(plain);
  // value is a separate copy by now, so wiping the bytes does not harm it.
  SecureZeroMemory(plain.data(), static_cast<SIZE_T>(plain.size()));
  co_return value;
}

QCoro::Task<void> DpapiTokenVault::clear() {
  _store.defaultBox().remove(kDpapiEntryKey);
  co_return;
}

#endif
