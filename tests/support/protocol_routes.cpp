/*
 * Serves the protocol routes from one ProtocolDemoData held in memory. The handlers keep a pointer
 * to that object, so it must outlive the backend's use of them, and a change a test makes to it
 * shows in the next answer. Create and replace turn a request body into the calendar's shape and
 * store it under the patient; the calendar route and the session delete then work on that same
 * entry. The past protocols are only read here: deleting a current protocol does not move it among
 * them.
 */
#include "support/protocol_routes.h"

#include <QDateTime>

#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;

namespace {

// Links and task ids are built from the id and times from the day, so "2024-11-04" starts at
// "2024-11-04T09:02:11.482Z". The status changes nothing else: a PARTIALLY_COMPLETED instance
// still carries its one completed task, scores and links.
json sessionInstance(const std::string& id, const std::string& protocolId, const std::string& sessionId,
                     const std::string& day, int dayNumber, const std::string& status) {
  const std::string started = day + "T09:02:11.482Z";
  return {{"_id", id},
          {"patientId", "p1"},
          {"protocolId", protocolId},
          {"sessionId", sessionId},
          {"preEEGUrl", "https://files.clinic.test/eeg/" + id + "-pre.csv"},
          {"postEEGUrl", "https://files.clinic.test/eeg/" + id + "-post.csv"},
          {"preEEG", true},
          {"postEEG", true},
          {"tdcsUrl", "https://files.clinic.test/tdcs/" + id + ".csv"},
          {"postEEGFilterUrl", nullptr},
          {"preEEGFilterUrl", nullptr},
          {"startedAt", started},
          {"endedAt", day + "T09:41:57.013Z"},
          {"scheduledAt", day + "T09:00:00.000Z"},
          {"tasks", json::array({{{"sessionTaskId", id + "-t1"},
                                  {"status", "COMPLETED"},
                                  {"title", "Go / No-Go"},
                                  {"startedAt", day + "T09:05:00.000Z"},
                                  {"endedAt", day + "T09:12:30.000Z"},
                                  {"rawCsvUrl", "https://files.clinic.test/tasks/" + id + "-t1-raw.csv"},
                                  {"csvUrl", "https://files.clinic.test/tasks/" + id + "-t1.csv"}}})},
          {"lastCompletedTaskIndex", 0},
          {"status", status},
          {"questions", json::array({{{"title", "How rested do you feel today?"}, {"response", 4}},
                                     {{"title", "Any headache after stimulation?"}, {"response", "No"}}})},
          {"testScores", {{"madrs", 18}, {"cgi", 3}, {"ymrs", nullptr}}},
          {"observation", "Tolerated well; mild tingling at the anode."},
          {"isAlive", false},
          {"day", dayNumber},
          {"sessionNumber", dayNumber},
          {"current", 2},
          {"protocol_duration", "20"},
          {"session_report_id", "rep-" + id},
          {"metadata", {{"device", "HB-0042"}}},
          {"createdAt", started},
          {"updatedAt", day + "T09:42:03.551Z"},
          {"__v", 0}};
}

// The instance and report ids are taken as json so that a caller can pass either a string or null;
// the keys are present in both cases.
json calendarSession(const std::string& id, const std::string& at, const std::string& status, const json& instanceId,
                     const json& reportId) {
  return {{"sessionInstanceId", instanceId},
          {"id", id},
          {"scheduledAt", at},
          {"status", status},
          {"tdcsCurrent", 2.0},
          {"duration", 20},
          {"preEEG", true},
          {"postEEG", true},
          {"metadata", nullptr},
          {"sessionReportId", reportId}};
}

// The calendar entry a body's session becomes; both body shapes carry these keys.
// A session the protocol already had keeps what only the backend writes (its report and metadata).
json sessionFromBody(const json& entry, ProtocolDemoData& d, const json* previous) {
  std::string at = entry.value("date", std::string());
  if (at.size() == 10) at += "T00:00:00.000Z";  // a date alone is stored as UTC midnight
  // An id sent as a non-empty string is kept, which lets a replaced session be matched with its
  // old entry. A missing, null or empty id gets a new one from the counter shared with the
  // protocols: at nextId 100 a create takes "proto-100" and its first session without an id
  // becomes "ps-101".
  const json id = entry.contains("id") && entry["id"].is_string() && !entry["id"].get<std::string>().empty()
                      ? entry["id"]
                      : json("ps-" + std::to_string(d.nextId++));
  const json instance = entry.contains("sessionInstanceId") ? entry["sessionInstanceId"] : json(nullptr);
  // Both stay null on a create, where previous is null, and for a session whose id the old
  // protocol does not have.
  json kept = {{"metadata", nullptr}, {"sessionReportId", nullptr}};
  if (previous != nullptr && previous->contains("sessions")) {
    for (const json& old : (*previous)["sessions"]) {
      if (old.value("id", json()) != id) continue;
      kept = {{"metadata", old.value("metadata", json())}, {"sessionReportId", old.value("sessionReportId", json())}};
    }
  }
  return {{"sessionInstanceId", instance},
          {"id", id},
          {"scheduledAt", at},
          {"status", entry.value("status", std::string("SCHEDULED"))},
          {"tdcsCurrent", entry.value("current", 0.0)},
          {"duration", entry.value("protocol_duration", 0)},
          {"preEEG", entry.value("preEEG", false)},
          {"postEEG", entry.value("postEEG", false)},
          {"metadata", kept["metadata"]},
          {"sessionReportId", kept["sessionReportId"]}};
}

// Checks only what the handlers read without a default; the entries inside the plan are not looked
// at. contains() has to come before each lookup, because operator[] on a const json is undefined
// for a missing key.
bool isProtocolBody(const json& body) {
  return body.is_object() && body.contains("userId") && body["userId"].is_string() && body.contains("session_plan") &&
         body["session_plan"].is_array();
}

json protocolFromBody(const json& body, const std::string& protocolId, ProtocolDemoData& d,
                      const json* previous = nullptr) {
  // Starts as an array so that an empty plan is stored as [] and not as null.
  json sessions = json::array();
  for (const json& entry : body["session_plan"]) {
    if (entry.is_object()) sessions.push_back(sessionFromBody(entry, d, previous));
  }
  // Renames the body's keys to the calendar's, such as total_session to totalSessions. Without
  // total_session the sessions kept above are counted: a plan of two objects and one string gives
  // 2, since entries that are not objects are dropped.
  return {{"_id", protocolId},
          {"totalSessions", body.value("total_session", static_cast<int>(sessions.size()))},
          {"totalDays", body.value("total_days", 0)},
          {"type", body.value("sessionType", std::string("OVRA"))},
          {"setDate", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
          {"sessions", sessions}};
}

}  // namespace

ProtocolDemoData ProtocolDemoData::standard() {
  ProtocolDemoData d;
  // The session ids below go up to "ps-22", so numbers from 100 give created sessions ids that are
  // still free.
  d.nextId = 100;
  // Only the sessions that were begun (ps-1, ps-2 and ps-4) have an instance id, and only the
  // completed one has a report. The totals are written by hand and must follow the list when a
  // session is added.
  d.current[QStringLiteral("p1")] = {
      {"_id", "proto-p1-2"},
      {"totalSessions", 6},
      {"totalDays", 6},
      {"type", "OVRA"},
      {"setDate", "2025-02-24T08:15:00.000Z"},
      {"sessions", json::array({
                       calendarSession("ps-1", "2025-03-03T09:00:00.000Z", "COMPLETED", "si-101", "rep-si-101"),
                       calendarSession("ps-2", "2025-03-04T09:00:00.000Z", "PARTIALLY_COMPLETED", "si-102", nullptr),
                       calendarSession("ps-3", "2025-03-05T09:00:00.000Z", "MISSED", nullptr, nullptr),
                       calendarSession("ps-4", "2025-03-06T09:00:00.000Z", "INPROGRESS", "si-104", nullptr),
                       calendarSession("ps-5", "2025-03-07T09:00:00.000Z", "SCHEDULED", nullptr, nullptr),
                       calendarSession("ps-6", "2025-03-10T15:30:00.000Z", "SCHEDULED", nullptr, nullptr),
                   })}};
  // Past protocols use other keys than the calendar (total_sessions, session_plan, sessionType)
  // and hold whole session instances, with null for the missed day. The route returns them
  // unchanged, so they must be written here in the shape the client is to receive.
  d.past[QStringLiteral("p1")] = json::array({{
      {"_id", "proto-p1-1"},
      {"total_sessions", 3},
      {"totalDays", 3},
      {"session_plan",
       json::array({
           {{"date", "2024-11-04T09:00:00.000Z"},
            {"status", "COMPLETED"},
            {"session_instance", sessionInstance("si-11", "proto-p1-1", "ps-11", "2024-11-04", 1, "COMPLETED")}},
           {{"date", "2024-11-05T09:00:00.000Z"},
            {"status", "PARTIALLY_COMPLETED"},
            {"session_instance",
             sessionInstance("si-12", "proto-p1-1", "ps-12", "2024-11-05", 2, "PARTIALLY_COMPLETED")}},
           {{"date", "2024-11-06T09:00:00.000Z"}, {"status", "MISSED"}, {"session_instance", nullptr}},
       })},
      {"sessionType", "CUSTOM"},
      {"setDate", "2024-11-01T10:20:00.000Z"},
      {"createdAt", "2024-11-01T10:20:00.000Z"},
  }});
  // This patient gets no entry in current, so its calendar answers 400 while a create for it is
  // accepted.
  d.past[QStringLiteral("p2")] = json::array({{
      {"_id", "proto-p2-1"},
      {"total_sessions", 2},
      {"totalDays", 2},
      {"session_plan",
       json::array({
           {{"date", "2025-01-13T10:00:00.000Z"},
            {"status", "COMPLETED"},
            {"session_instance", sessionInstance("si-21", "proto-p2-1", "ps-21", "2025-01-13", 1, "COMPLETED")}},
           {{"date", "2025-01-14T10:00:00.000Z"},
            {"status", "COMPLETED"},
            {"session_instance", sessionInstance("si-22", "proto-p2-1", "ps-22", "2025-01-14", 2, "COMPLETED")}},
       })},
      {"sessionType", "ENTIRE"},
      {"setDate", "2025-01-10T07:45:00.000Z"},
      {"createdAt", "2025-01-10T07:45:00.000Z"},
  }});
  return d;
}

StandInBackend::Answer calendarAnswer(const ProtocolDemoData& data, const QString& patient) {
  const auto found = data.current.constFind(patient);
  if (found == data.current.constEnd()) return StandInBackend::failure(400, "Patient is not on a protocol");
  // Works on a copy: erasing "_id" from the stored protocol would take away the id that replacing
  // it and deleting one of its sessions look up.
  json calendar = *found;
  calendar.erase("_id");
  return StandInBackend::ok(calendar);
}

void installProtocolRoutes(StandInBackend& backend, ProtocolDemoData& data) {
  ProtocolDemoData* d = &data;
  // The header must equal "Doctor " plus the token exactly, as in "Doctor demo-token-1". The token
  // is read at each request, so a test that changes it turns away callers still sending the old
  // one.
  const auto signedIn = [d](const Request& r) {
    return r.header("authorization") == std::optional<QByteArray>(("Doctor " + d->token).toUtf8());
  };
  const auto unauthorised = [] { return StandInBackend::failure(401, "Unauthorized"); };

  backend.route("GET", "/api/v3/protocol/sessions/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    return calendarAnswer(*d, r.params.value(QStringLiteral("id")));
  });
  backend.route("GET", "/api/v3/protocol/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    // A patient without past protocols gets an empty list, not an error as the calendar route
    // gives.
    return StandInBackend::ok(d->past.value(r.params.value(QStringLiteral("id")), json::array()));
  });
  backend.route("POST", "/api/v3/protocol", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const json body = r.json();
    // Both messages are sent whichever check failed, as a list where the other failures send a
    // single text.
    if (!isProtocolBody(body))
      return StandInBackend::failure(400, json::array({"userId must be a string", "session_plan must be an array"}));
    const QString patient = QString::fromStdString(body["userId"].get<std::string>());
    // A patient has at most one current protocol. Refusing before nextId is touched means a
    // refused create uses up no number.
    if (d->current.contains(patient)) return StandInBackend::failure(400, "Patient already has an active protocol");
    const std::string protocolId = "proto-" + std::to_string(d->nextId++);
    d->current[patient] = protocolFromBody(body, protocolId, *d);
    // Called after the protocol is stored, so a listener that reads current finds the new one. The
    // test is needed because calling an empty std::function throws.
    if (d->currentChanged) d->currentChanged(patient, protocolId);
    return StandInBackend::ok({{"_id", protocolId}}, QStringLiteral("Protocol created successfully"));
  });
  backend.route("PATCH", "/api/v3/protocol", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const json body = r.json();
    if (!isProtocolBody(body))
      return StandInBackend::failure(400, json::array({"userId must be a string", "session_plan must be an array"}));
    const QString patient = QString::fromStdString(body["userId"].get<std::string>());
    if (!d->current.contains(patient)) return StandInBackend::failure(404, "Protocol not found");
    const std::string protocolId = d->current[patient]["_id"].get<std::string>();
    // The old protocol is copied so that its sessions can still be searched for reports and
    // metadata while the new one is built.
    const json previous = d->current[patient];
    // The body replaces the whole plan: a session it leaves out is gone. The protocol keeps its
    // id, so currentChanged has nothing to tell and is not called.
    d->current[patient] = protocolFromBody(body, protocolId, *d, &previous);
    return StandInBackend::ok({{"_id", protocolId}}, QStringLiteral("Protocol updated successfully"));
  });
  backend.route("DELETE", "/api/v3/protocol/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const QString patient = r.params.value(QStringLiteral("id"));
    // The id in this path is the patient's, not the protocol's. remove() returns how many entries
    // it took out, so 0 means the patient was on no protocol.
    if (d->current.remove(patient) == 0) return StandInBackend::failure(404, "Protocol not found");
    if (d->currentChanged) d->currentChanged(patient, nullptr);
    return StandInBackend::ok(nullptr, QStringLiteral("Protocol deleted successfully"));
  });
  backend.route("DELETE", "/api/v3/protocol/session/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const std::string sessionId = r.params.value(QStringLiteral("id")).toStdString();
    // The session comes from the path and its protocol from the query; both must match, so a
    // session id that belongs to another protocol ends in the 404 below.
    const std::string protocolId = r.query.queryItemValue(QStringLiteral("protocol"), QUrl::FullyDecoded).toStdString();
    // Taken by reference so that the erase changes the stored protocol and the next calendar
    // answer shows it.
    for (json& protocol : d->current) {
      if (protocol["_id"] != protocolId) continue;
      json& sessions = protocol["sessions"];
      for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if ((*it)["id"] != sessionId) continue;
        // erase() invalidates the iterator, which is fine only because the handler returns without
        // going round the loop again.
        sessions.erase(it);
        // Counted anew from the list, so deleting one of the six demo sessions leaves 5, while
        // totalDays stays as it was. Deleting the last session leaves an empty protocol that is
        // still current.
        protocol["totalSessions"] = sessions.size();
        return StandInBackend::ok(nullptr, QStringLiteral("Session deleted successfully"));
      }
    }
    return StandInBackend::failure(404, "Session not found");
  });
}
