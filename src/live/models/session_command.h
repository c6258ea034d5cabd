#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// The one message the console sends: protocol "sessionCommand" on a patient's
// "command" topic, telling the patient side to resume or end a session.
struct SessionCommand {
  // A version 4 UUID, hyphenated, one per command.
  QString commandID;
  // "resume" or "terminate".
  QString action;
  QString doctorId;
  QString sessionInstanceId;
  // Only with "resume": the EnumErrorProtocol value name being resumed from.
  std::optional<QString> errorCode;
  // UTC.
  WireTime issuedAt;

  // {"protocol", "commandID", "data": {"action", "doctorId",
  // "sessionInstanceId", ["errorCode",] "issuedAt"}}, in this order.
  ordered_json toJson() const;
};
