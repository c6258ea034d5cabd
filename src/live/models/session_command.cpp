/*
 * Builds the JSON message for a session command, an envelope around a nested data object, with the
 * keys in the order they are assigned.
 */
#include "live/models/session_command.h"

ordered_json SessionCommand::toJson() const {
  ordered_json data;
  data["action"] = action.toStdString();
  data["doctorId"] = doctorId.toStdString();
  data["sessionInstanceId"] = sessionInstanceId.toStdString();
  // Without an error code the key is left out altogether, not written as null.
  if (errorCode) data["errorCode"] = errorCode->toStdString();
  data["issuedAt"] = issuedAt.toIso().toStdString();

  ordered_json out;
  out["protocol"] = "sessionCommand";
  out["commandID"] = commandID.toStdString();
  out["data"] = std::move(data);
  return out;
}
