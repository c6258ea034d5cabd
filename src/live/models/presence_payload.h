#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

class FlatFields;

// "presence" stream, protocol "userOnline": whether the patient app is online.
struct PresencePayload {
  bool userOnline = false;
  std::optional<QString> reason;

  // Throws JsonReadError by the shared decoding rules.
  static PresencePayload fromJson(const json& data);
  // The same from a payload of the plain form; throws FlatFields::Unsure where the above could fail.
  // Texts that read as in `was` (the patient's last payload) share its.
  static PresencePayload fromFlat(const FlatFields& data);
  static PresencePayload fromFlat(const FlatFields& data, const PresencePayload& was);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const PresencePayload&, const PresencePayload&) = default;
};

size_t qHash(const PresencePayload& payload, size_t seed = 0);
