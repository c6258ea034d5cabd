/*
 * Turns a timeline answer into events sorted by time. The answer is held in two forms: a plain
 * json copy for the checks and field readers, and the ordered original, from which each event's
 * data is taken with its key order intact.
 */
#include "data/models/session_timeline_model.h"

#include <algorithm>

using namespace JsonRead;

// Both parts split at the first dot only: "a.b.c" gives "a" here and "b.c" from subType.
QString SessionTimelineEvent::namespace_() const {
  const qsizetype dot = eventType.indexOf(QLatin1Char('.'));
  return dot < 0 ? eventType : eventType.left(dot);
}

QString SessionTimelineEvent::subType() const {
  const qsizetype dot = eventType.indexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : eventType.mid(dot + 1);
}

SessionTimelineEvent SessionTimelineEvent::fromJson(const ordered_json& ordered) {
  // The readers take the plain form; "data" is kept as received.
  const json object(ordered);
  requireObject(object, "timeline event");
  SessionTimelineEvent e;
  e.eventType = stringOr(object, "eventType");
  const auto stamp = optionalString(object, "timestamp");
  std::optional<WireTime> parsed;
  // A missing stamp and one that fails to parse both leave parsed empty and meet in the fallback
  // below.
  if (stamp) {
    try {
      parsed = WireTime::parse(*stamp);
    } catch (const JsonReadError&) {
    }
  }
  e.timestamp = parsed ? *parsed : WireTime::fromDateTime(QDateTime::currentDateTime());
  if (!isAbsent(object, "data")) {
    // Called only for its check, which throws when "data" is not an object; the value itself comes
    // from the ordered form.
    requiredObject(object, "data");
    e.data = ordered.at("data");
  }
  e.message = optionalString(object, "message");
  return e;
}

SessionTimelineResponse SessionTimelineResponse::fromJson(const ordered_json& ordered) {
  const json object(ordered);
  requireObject(object, "timeline answer");
  SessionTimelineResponse r;
  if (isAbsent(object, "data")) return r;
  const json& data = requiredObject(object, "data");
  if (isAbsent(data, "timeline")) return r;
  requiredArray(data, "timeline");
  // Checked in the plain form; each event is read from the answer as received.
  for (const ordered_json& item : ordered.at("data").at("timeline")) {
    // Items that are not objects are skipped, but an object with a field of the wrong kind throws
    // and fails the whole answer.
    if (item.is_object()) r.timeline.append(SessionTimelineEvent::fromJson(item));
  }
  // Stable, so events of one instant keep the backend's order.
  std::stable_sort(r.timeline.begin(), r.timeline.end(),
                   [](const SessionTimelineEvent& a, const SessionTimelineEvent& b) { return a.timestamp < b.timestamp; });
  return r;
}
