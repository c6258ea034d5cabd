/*
 * Unpacks a zip archive held in memory into a map from entry name to contents. readZipEntries
 * finds the end record, walks the central directory it points to, and follows each entry's offset
 * to its local header and the data behind that. _le reads the little-endian header numbers and
 * _inflateRaw expands deflated data. One bad entry discards the whole result.
 */
#include "support/zip_entries.h"

#include <zlib.h>

namespace {

// Builds the number from its highest byte down: the bytes 50 4b 01 02 read as 0x02014b50. The
// caller checks the bounds, and bytes may be at most 4.
quint32 _le(const QByteArray& b, qsizetype at, int bytes) {
  quint32 value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<quint8>(b.at(at + i));
  return value;
}

std::optional<QByteArray> _inflateRaw(const QByteArray& packed, qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  z_stream stream{};
  // Negative window bits select raw deflate, because zip entries carry no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  // The one call had room for exactly size bytes, so a longer stream does not reach its end and a
  // shorter one fails the total. No uninitialized byte of out can therefore be returned.
  if (result != Z_STREAM_END || stream.total_out != static_cast<uLong>(size)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<QMap<QString, QByteArray>> readZipEntries(const QByteArray& archive) {
  const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0 || end + 22 > archive.size()) return std::nullopt;
  const int count = static_cast<int>(_le(archive, end + 10, 2));
  qsizetype at = _le(archive, end + 16, 4);
  QMap<QString, QByteArray> entries;
  for (int i = 0; i < count; ++i) {
    if (at + 46 > archive.size() || _le(archive, at, 4) != 0x02014b50) return std::nullopt;
    const quint32 method = _le(archive, at + 10, 2);
    const quint32 crc = _le(archive, at + 16, 4);
    const qsizetype packedSize = _le(archive, at + 20, 4);
    const qsizetype size = _le(archive, at + 24, 4);
    const qsizetype nameLength = _le(archive, at + 28, 2);
    const qsizetype extraLength = _le(archive, at + 30, 2);
    const qsizetype commentLength = _le(archive, at + 32, 2);
    const qsizetype local = _le(archive, at + 42, 4);
    const QString name = QString::fromUtf8(archive.mid(at + 46, nameLength));
    if (local + 30 > archive.size() || _le(archive, local, 4) != 0x04034b50) return std::nullopt;
    // The local header has name and extra lengths of its own, and its extra field may differ from
    // the central one, so the data offset has to use these.
    const qsizetype data = local + 30 + _le(archive, local + 26, 2) + _le(archive, local + 28, 2);
    const QByteArray packed = archive.mid(data, packedSize);
    if (method == 0) {
      entries.insert(name, packed);
    } else if (method == 8) {
      auto plain = _inflateRaw(packed, size);
      if (!plain) return std::nullopt;
      entries.insert(name, *plain);
    } else {
      return std::nullopt;
    }
    const QByteArray& plain = entries[name];
    if (crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uInt>(plain.size())) != crc) {
      return std::nullopt;
    }
    // The next record follows the three variable fields: for xl/workbook.xml with no extra field
    // or comment the step is 46 + 15 = 61 bytes.
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}
