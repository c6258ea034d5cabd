// Session CSV files as downloaded, and the table cache as read from disk:
// a parsed table written to the cache form must read back equal, and any
// bytes offered as a cache file are refused or read, never trusted blindly.
#include <cstdlib>

#include "core/utils/csv_codec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::quietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = FuzzSupport::bytesOf(data, size);
  const CsvTable table = CsvCodec::parse(bytes);
  (void)CsvCodec::encode(table.toRows());
  const auto cached = CsvTable::deserialize(table.serialize());
  if (!cached || !(*cached == table)) std::abort();
  if (const auto offered = CsvTable::deserialize(bytes)) (void)offered->toRows();
  return 0;
}
