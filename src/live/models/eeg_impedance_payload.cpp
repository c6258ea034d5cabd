#include "live/models/eeg_impedance_payload.h"

#include <limits>

#include "live/models/telemetry_wire.h"

using namespace JsonRead;

EegImpedancePayload EegImpedancePayload::fromJson(const json& data) {
  EegImpedancePayload p;
  p.sessionInstanceId = optionalString(data, "sessionInstanceId");
  if (isAbsent(data, "impedance")) return p;
  const json& electrodes = requiredObject(data, "impedance");
  for (auto it = electrodes.begin(); it != electrodes.end(); ++it) {
    const QString name = QString::fromStdString(it.key());
    const json& electrode = it.value();
    if (!electrode.is_object()) {
      throw JsonReadError("impedance \"" + it.key() + "\": expected object, found " + electrode.type_name());
    }
    const auto kohm = electrode.find("kohm");
    p.impedanceKOhm.insert(name, kohm != electrode.end() && kohm->is_number()
                                     ? kohm->get<double>()
                                     : std::numeric_limits<double>::infinity());
    p.quality.insert(name, electrodeQualityFromWire(optionalString(electrode, "quality")));
  }
  return p;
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
  for (auto it = payload.quality.cbegin(); it != payload.quality.cend(); ++it) {
    h = qHashMulti(h, it.key(), static_cast<int>(it.value()));
  }
  return qHashMulti(h, TelemetryWire::hashOf(payload.sessionInstanceId));
}
