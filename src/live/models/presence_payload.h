#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// "presence" stream, protocol "userOnline": whether the patient app is online.
struct PresencePayload {
  bool userOnline = false;
  std::optional<QString> reason;

  // Throws JsonReadError by the shared decoding rules.
  static PresencePayload fromJson(const json& data);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const PresencePayload&, const PresencePayload&) = default;
};

size_t qHash(const PresencePayload& payload, size_t seed = 0);
