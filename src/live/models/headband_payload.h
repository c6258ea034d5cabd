#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/utils/json_reader.h"

class FlatFields;

// "headband" stream, protocol "headbandStatus": the headband's link and battery.
struct HeadbandPayload {
  QString status;
  std::optional<qint64> battery;
  std::optional<bool> isCharging;
  QStringList deviceErrors;
  std::optional<QString> deviceSerialNumber;

  // Throws JsonReadError by the shared decoding rules.
  static HeadbandPayload fromJson(const json& data);
  // The same from a payload of the plain form; throws FlatFields::Unsure where the above could fail.
  // Texts that read as in `was` (the patient's last payload) share its.
  static HeadbandPayload fromFlat(const FlatFields& data);
  static HeadbandPayload fromFlat(const FlatFields& data, const HeadbandPayload& was);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const HeadbandPayload&, const HeadbandPayload&) = default;
};

size_t qHash(const HeadbandPayload& payload, size_t seed = 0);
