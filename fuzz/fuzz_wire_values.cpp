// The backend's date-times and enum names: a date-time that reads must write
// back as text that reads to the same instant.
#include <cstdlib>

#include "core/utils/enums.h"
#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::quietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(FuzzSupport::bytesOf(data, size));
  try {
    const WireTime time = WireTime::parse(text);
    (void)time.toDateTime();
    const WireTime again = WireTime::parse(time.toIso());
    if (again.microsSinceEpoch() != time.microsSinceEpoch()) std::abort();
  } catch (const JsonReadError&) {
  }
  (void)stringToEnumSessionState(text);
  (void)stringToEnumErrorProtocol(text);
  (void)stringToEnumSessionType(text);
  (void)stringToEnumMarkerProtocol(text);
  (void)electrodeQualityFromWire(text);
  (void)enumValueToText(text);
  (void)textToEnumValue(text);
  (void)enumFromName<EnumGender>(text);
  (void)enumFromName<EnumErrorProtocol>(text);
  (void)enumFromName<EnumMarker>(text);
  return 0;
}
