/*
 * Decodes electrode contact through one template, so the general JSON reader and the plain-form
 * reader share the same steps. Each electrode puts an entry under its name in both maps, and the
 * text and hash forms then walk those maps. Only the session id can be shared with the previous
 * payload; readings come from the new data alone.
 */
#include "live/models/eeg_impedance_payload.h"

#include <limits>

#include "live/models/flat_json.h"
#include "live/models/telemetry_wire.h"

namespace {
template <class Fields>
EegImpedancePayload _decodeEeg(const Fields& data, const EegImpedancePayload& was) {
  EegImpedancePayload p;
  p.sessionInstanceId = data.optionalString("sessionInstanceId", was.sessionInstanceId);
  // With FlatFields, null counts as absent too and leaves both maps empty, while any other
  // non-object goes on to eachObjectIn and throws.
  if (data.isAbsent("impedance")) return p;
  data.eachObjectIn("impedance", [&p](const QString& name, const Fields& electrode) {
    // An electrode without a number keeps its entry: F7 sent as an empty object gets infinity,
    // since 0 would read as perfect contact.
    p.impedanceKOhm.insert(name, electrode.numberIfAny("kohm").value_or(std::numeric_limits<double>::infinity()));
    p.quality.insert(name, electrodeQualityFromWire(electrode.optionalString("quality")));
  });
  return p;
}
}  // namespace

EegImpedancePayload EegImpedancePayload::fromJson(const json& data) {
  return _decodeEeg(TelemetryWire::JsonFields(data), {});
}

EegImpedancePayload EegImpedancePayload::fromFlat(const FlatFields& data) { return _decodeEeg(data, {}); }

EegImpedancePayload EegImpedancePayload::fromFlat(const FlatFields& data, const EegImpedancePayload& was) {
  return _decodeEeg(data, was);
}

QString EegImpedancePayload::toString() const {
  QStringList kohm;
  for (auto it = impedanceKOhm.cbegin(); it != impedanceKOhm.cend(); ++it) {
    kohm << it.key() + QStringLiteral(": ") + TelemetryWire::textOf(it.value());
  }
  QStringList grades;
  for (auto it = quality.cbegin(); it != quality.cend(); ++it) {
    grades << it.key() + QStringLiteral(": ") + toText(it.value());
  }
  return TelemetryWire::TextForm("EegImpedancePayload")
      .raw("impedanceKOhm", QLatin1Char('{') + kohm.join(QStringLiteral(", ")) + QLatin1Char('}'))
      .raw("quality", QLatin1Char('{') + grades.join(QStringLiteral(", ")) + QLatin1Char('}'))
      .field("sessionInstanceId", sessionInstanceId)
      .done();
}

size_t qHash(const EegImpedancePayload& payload, size_t seed) {
  size_t h = TelemetryWire::hashOf(payload.impedanceKOhm, seed);
  // QMap iterates in key order, so equal maps hash alike whatever order the electrodes came in.
  for (auto it = payload.quality.cbegin(); it != payload.quality.cend(); ++it) {
    h = qHashMulti(h, it.key(), static_cast<int>(it.value()));
  }
  return qHashMulti(h, TelemetryWire::hashOf(payload.sessionInstanceId));
}
