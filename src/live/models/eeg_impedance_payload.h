#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include "core/utils/enums.h"
#include "core/utils/json_reader.h"

class FlatFields;

// "eeg" stream, protocol "eegImpedance": electrode contact of the EEG headband,
// keyed by the electrode name as sent ("F7", "AF7", ...).
struct EegImpedancePayload {
  // Positive infinity where no usable "kohm" came.
  QMap<QString, double> impedanceKOhm;
  QMap<QString, EnumElectrodeQuality> quality;
  std::optional<QString> sessionInstanceId;

  // Throws JsonReadError by the shared decoding rules; an unusable "kohm" is
  // not an error.
  static EegImpedancePayload fromJson(const json& data);
  // The same from a payload of the plain form; throws FlatFields::Unsure where the above could fail.
  // Texts that read as in `was` (the patient's last payload) share its.
  static EegImpedancePayload fromFlat(const FlatFields& data);
  static EegImpedancePayload fromFlat(const FlatFields& data, const EegImpedancePayload& was);
  QString toString() const;

  friend bool operator==(const EegImpedancePayload&, const EegImpedancePayload&) = default;
};

size_t qHash(const EegImpedancePayload& payload, size_t seed = 0);
