/*
 * Reads the update manifest field by field, checking that it is an object before any key is looked
 * up.
 */
#include "data/models/installer_version_data.h"

InstallerVersionData InstallerVersionData::fromJson(const json& object) {
  JsonRead::requireObject(object, "manifest");
  InstallerVersionData data;
  data.version = JsonRead::requiredString(object, "version");
  // Present with their kinds, though nothing reads their values.
  JsonRead::requiredInt(object, "build_number");
  data.downloadUrl = JsonRead::requiredString(object, "download_url");
  JsonRead::requiredString(object, "release_notes");
  data.forceUpdateBelow = JsonRead::requiredString(object, "force_update_below");
  // The digest is the one optional key, so users of it must handle its absence.
  data.sha256 = JsonRead::optionalString(object, "sha256");
  return data;
}
