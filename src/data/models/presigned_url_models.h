#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// The body that asks for a short-lived download address of a stored file.
struct PresignUrlRequest {
  QString url;

  ordered_json toJson() const;
};

struct PresignedUrlData {
  QString url;

  static PresignedUrlData fromJson(const json& object);
};

// Keeps only "data"; the request itself tests the envelope.
struct PresignedUrlResponse {
  std::optional<PresignedUrlData> data;

  static PresignedUrlResponse fromJson(const json& object);
};
