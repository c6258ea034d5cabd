#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "core/utils/json_reader.h"

// The "event" stream's three protocols. Each decoder throws JsonReadError by
// the shared decoding rules.

// Protocol "sessionCompleted".
struct SessionCompletedPayload {
  QString sessionInstanceId;
  bool incomplete = false;
  std::optional<QString> reason;

  static SessionCompletedPayload fromJson(const json& data);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const SessionCompletedPayload&, const SessionCompletedPayload&) = default;
};

size_t qHash(const SessionCompletedPayload& payload, size_t seed = 0);

// Protocol "error": a device or session error raised on the patient side.
struct ErrorPayload {
  // Value name of EnumErrorProtocol, as sent.
  QString error;
  QString title;
  QString message;

  static ErrorPayload fromJson(const json& data);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const ErrorPayload&, const ErrorPayload&) = default;
};

size_t qHash(const ErrorPayload& payload, size_t seed = 0);

// Protocol "errorCleared": the kind of error that has ended.
struct ErrorClearedPayload {
  QString error;

  static ErrorClearedPayload fromJson(const json& data);
  ordered_json toJson() const;
  QString toString() const;

  friend bool operator==(const ErrorClearedPayload&, const ErrorClearedPayload&) = default;
};

size_t qHash(const ErrorClearedPayload& payload, size_t seed = 0);

using SessionEvent = std::variant<SessionCompletedPayload, ErrorPayload, ErrorClearedPayload>;
