#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// The update manifest: the version offered, where its installer lives, the
// lowest version that may keep running without updating, and the installer's
// digest.
struct InstallerVersionData {
  QString version;
  QString downloadUrl;
  QString forceUpdateBelow;
  std::optional<QString> sha256;

  // Throws JsonReadError when a required key is missing, null or of another kind.
  static InstallerVersionData fromJson(const json& object);
};
