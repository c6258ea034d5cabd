#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// One event of a session's timeline. There is no JSON form to write.
struct SessionTimelineEvent {
  QString eventType;
  // When the backend sent none, or one that does not parse, the time of reading.
  WireTime timestamp;
  // In the order received: a signal-quality event lists its channels as the device sent them.
  ordered_json data = ordered_json::object();
  std::optional<QString> message;

  // The part of the type before the first "." (the whole type without one).
  QString namespace_() const;
  // The part after the first "." (empty without one).
  QString subType() const;

  static SessionTimelineEvent fromJson(const ordered_json& object);
};

// The answer of the timeline request: its events, earliest first.
struct SessionTimelineResponse {
  QList<SessionTimelineEvent> timeline;

  // Read from the answer's own key order (JsonRead::parseOrderedObject).
  static SessionTimelineResponse fromJson(const ordered_json& object);
};
