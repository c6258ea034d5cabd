// The plain reader of the frequent telemetry payloads against the general
// one: whatever the plain way reads, alone or after an earlier payload whose
// texts it may share, must be what the general way reads, and
// on text of the plain form both must accept or refuse alike. The first byte
// picks the payload, the rest is its text.
#include <cstdlib>
#include <optional>

#include "fuzz_support.h"
#include "live/models/eeg_impedance_payload.h"
#include "live/models/flat_json.h"
#include "live/models/headband_payload.h"
#include "live/models/presence_payload.h"
#include "live/models/session_telemetry_payload.h"

namespace {
template <class Payload>
void bothWays(const QByteArray& text) {
  std::optional<Payload> general;
  try {
    general = Payload::fromJson(json::parse(text.cbegin(), text.cend()));
  } catch (const std::exception&) {
  }
  FlatJson doc;
  if (!doc.read(text)) return;
  // The last payload read of the kind, whose texts a reading may share.
  static Payload earlier;
  std::optional<Payload> plain;
  std::optional<Payload> afterEarlier;
  try {
    plain = Payload::fromFlat(FlatFields(doc, doc.root()));
    afterEarlier = Payload::fromFlat(FlatFields(doc, doc.root()), earlier);
  } catch (const FlatFields::Unsure&) {
  }
  if (plain.has_value() != general.has_value()) std::abort();
  // A reading after the earlier payload that refused is a difference too.
  if (plain && !(afterEarlier && *plain == *general && *afterEarlier == *general)) std::abort();
  if (plain) earlier = *plain;
}

void (*const kChecks[])(const QByteArray&) = {&bothWays<PresencePayload>, &bothWays<HeadbandPayload>,
                                              &bothWays<SessionTelemetryPayload>, &bothWays<EegImpedancePayload>};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::quietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kChecks[data[0] % (sizeof kChecks / sizeof kChecks[0])](FuzzSupport::bytesOf(data + 1, size - 1));
  return 0;
}
