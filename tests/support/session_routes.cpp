/*
 * Answers the session, game run, report and file requests of a test backend from one data object
 * in memory. standard() fills that object with linked sample records, and installSessionRoutes()
 * registers handlers that read it anew at each request, so a test can change the data between
 * requests. The two generate routes only queue a job. A job moves on when its own GET route is
 * polled, and the poll that finds it completed stores the report where the other report routes
 * look it up.
 */
#include "support/session_routes.h"

#include <QDateTime>
#include <algorithm>
#include <QUrl>

#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;

namespace {

// The id also names the media, so "st-1" gets the picture st-1.png. It is wrapped in std::string
// because two character pointers cannot be joined with +.
json sessionTaskDefinition(const char* id, const char* title, int minutes, bool requireCsv) {
  return {{"videos", json::array({"https://media.test/" + std::string(id) + "/intro.mp4"})},
          {"_id", id},
          {"title", title},
          {"durationInMinutes", minutes},
          {"imageUrl", "https://media.test/" + std::string(id) + ".png"},
          {"requireCsv", requireCsv},
          {"isAlive", true},
          {"createdAt", "2024-11-02T08:00:00.000Z"},
          {"updatedAt", "2025-01-10T08:00:00.000Z"},
          {"__v", 0}};
}

// The message key is there in every event, with null when no text is given. The null pointer is
// tested first because JSON text cannot be built from one.
json event(const char* type, const char* at, json data, const char* message = nullptr) {
  json e = {{"eventType", type}, {"timestamp", at}, {"data", std::move(data)}};
  e["message"] = message ? json(message) : json(nullptr);
  return e;
}

json trial(int index, const char* stimulus, bool correct, int reactionMs) {
  return {{"trialIndex", index}, {"stimulus", stimulus}, {"correct", correct}, {"reactionTimeMs", reactionMs}};
}

// UTC with milliseconds and a final Z, the same form as the fixed times in this data, such as
// 2025-03-04T10:20:00.000Z.
std::string nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(); }

// Moves a job one step on: queued, then halfway, then done.
void advance(json& job, const char* running, const char* done) {
  const int progress = job.value("progress", 0);
  // Further polls leave a finished job as it is.
  if (progress >= 100) return;
  // The first poll takes a job from 0 to 50 with the running status, the second from 50 to 100
  // with the done status.
  job["progress"] = progress + 50;
  job["status"] = progress + 50 >= 100 ? done : running;
}

}  // namespace

// The records are tied together by their ids. "si-7" is a key of the instances, timelines,
// feedback and report documents, and also stands inside the game runs and the file keys, so an id
// must be changed in all of these places at once.
SessionDemoData SessionDemoData::standard() {
  SessionDemoData d;
  // Each task of an instance carries its whole definition under sessionTaskId, while timeline
  // events and game runs give only the id under the same name.
  const json emotion = sessionTaskDefinition("st-1", "Emotional Recognition", 6, true);
  const json goNoGo = sessionTaskDefinition("st-2", "Go / No-Go", 5, false);

  // The full record: finished, with one completed and one aborted task. Value types are mixed, so
  // a reader must take both: the madrs score is the number 18 and cgi the text "3", and one
  // question is answered with text, the other with 7.
  d.sessionInstances["si-7"] = {
      {"_id", "si-7"},
      {"preEEGUrl", "eeg/si-7/pre.csv"},
      {"postEEGUrl", "eeg/si-7/post.csv"},
      {"preEEG", true},
      {"postEEG", true},
      {"preEEGStatus", "uploaded"},
      {"postEEGStatus", "uploaded"},
      {"tdcsUrl", "tdcs/si-7/current.csv"},
      {"postEEGFilterUrl", "eeg/si-7/post-filtered.csv"},
      {"preEEGFilterUrl", "eeg/si-7/pre-filtered.csv"},
      {"startedAt", "2025-03-04T09:30:00.000Z"},
      {"endedAt", "2025-03-04T10:05:12.250Z"},
      {"tasks",
       json::array({{{"sessionTaskId", emotion},
                     {"status", "completed"},
                     {"startedAt", "2025-03-04T09:41:00.000Z"},
                     {"endedAt", "2025-03-04T09:47:30.000Z"},
                     {"rawCsvUrl", "tasks/si-7/st-1-raw.csv"},
                     {"csvUrl", "tasks/si-7/st-1.csv"}},
                    {{"sessionTaskId", goNoGo},
                     {"status", "aborted"},
                     {"startedAt", "2025-03-04T09:48:00.000Z"},
                     {"endedAt", "2025-03-04T09:50:10.000Z"},
                     {"rawCsvUrl", nullptr},
                     {"csvUrl", nullptr}}})},
      {"status", "COMPLETED"},
      {"questions", json::array({{{"title", "How are you feeling today?"}, {"response", "Calmer than last week"}},
                                 {{"title", "Hours of sleep last night"}, {"response", 7}}})},
      {"testScores", {{"madrs", 18}, {"cgi", "3"}, {"ymrs", 4}}},
      {"observation", "Tolerated well; mild tingling in the first minute."},
      {"day", 5},
      {"sessionNumber", 5},
      {"current", 2},
      {"protocol_duration", 20},
      {"session_report_id", "rep-si-7"},
      {"metadata", {{"appVersion", "3.4.1"}, {"deviceSerial", "HB-0042"}}},
      {"createdAt", "2025-02-28T12:00:00.000Z"},
      {"updatedAt", "2025-03-04T10:06:00.000Z"},
      {"__v", 3}};
  // The sparse record of a session still running: endedAt and the report id are null, tasks and
  // questions are empty lists, and keys such as testScores, observation and metadata are absent
  // altogether.
  d.sessionInstances["si-8"] = {
      {"_id", "si-8"},       {"preEEGUrl", ""},         {"postEEGUrl", ""},      {"preEEG", false},
      {"postEEG", false},    {"tdcsUrl", "tdcs/si-8/current.csv"},                {"startedAt", "2025-03-05T14:00:00.000Z"},
      {"endedAt", nullptr},  {"tasks", json::array()},  {"status", "IN_PROGRESS"}, {"questions", json::array()},
      {"day", 1},            {"sessionNumber", 1},      {"current", 1.5},        {"protocol_duration", 20},
      {"session_report_id", nullptr},                  {"createdAt", "2025-03-01T09:00:00.000Z"}, {"__v", 0}};

  // One pair is out of order: tdcs.ended of 09:55:00 stands before task.score of 09:47:30. The
  // timeline route passes the list on as it is, so sorting is left to the client.
  d.timelines["si-7"] = json::array({
      event("session.started", "2025-03-04T09:30:00.000Z", {{"sessionNumber", 5}}),
      event("eeg.pre_started", "2025-03-04T09:30:40.000Z", json::object()),
      event("eeg.pre_completed", "2025-03-04T09:34:40.000Z", {{"durationSeconds", 240}}),
      // Stored late by the backend: the list answer is not in time order.
      event("tdcs.started", "2025-03-04T09:35:00.000Z", {{"currentMa", 2.0}}, "Stimulation started at 2.0 mA"),
      event("task.started", "2025-03-04T09:41:00.000Z", {{"sessionTaskId", "st-1"}}),
      event("tdcs.ended", "2025-03-04T09:55:00.000Z", {{"reason", "completed"}}),
      event("task.score", "2025-03-04T09:47:30.000Z", {{"sessionTaskId", "st-1"}, {"score", 0.82}}),
      event("session.completed", "2025-03-04T10:05:12.250Z", json::object(), "Session completed"),
  });
  d.timelines["si-8"] = json::array({event("session.started", "2025-03-05T14:00:00.000Z", json::object())});

  // Even a rating is answered with text, "4", and questionId holds the question itself, not only
  // its id.
  d.feedback["si-7"] = json::array({
      {{"questionId", {{"_id", "684abe4ef50a89d874957e69"}, {"question", "How would you rate this session?"}}},
       {"answer", "4"}},
      {{"questionId", {{"_id", "684abe4ef50a89d874957e70"}, {"question", "Anything you want your doctor to know?"}}},
       {"answer", "Slight headache afterwards"}},
  });

  // All three runs belong to si-7. The first was superseded and has no trials, and the second
  // repeats its task to the end. The summary of run-2 follows from its trials: 2 of 3 correct
  // gives 0.67, and (745 + 990 + 702) / 3 gives 812 ms. The third lacks mode, eventCount and both
  // file keys, so a reader must do without them.
  d.gameRuns = json::array({
      {{"runId", "run-1"}, {"gameId", "emotion-recognition"}, {"gameVersion", "2.1.0"}, {"schemaVersion", 2},
       {"status", "partial"}, {"endReason", "superseded"}, {"patientId", "p2"}, {"sessionInstanceId", "si-7"},
       {"sessionTaskId", "st-1"}, {"startedAtUtc", "2025-03-04T09:41:00.000Z"}, {"endedAtUtc", nullptr},
       {"trialCount", 0}, {"summary", json::object()}, {"trials", json::array()}, {"mode", "standard"},
       {"eventCount", 2}, {"csvUrl", nullptr}, {"rawCsvUrl", nullptr}},
      {{"runId", "run-2"}, {"gameId", "emotion-recognition"}, {"gameVersion", "2.1.0"}, {"schemaVersion", 2},
       {"status", "completed"}, {"endReason", "finished"}, {"patientId", "p2"}, {"sessionInstanceId", "si-7"},
       {"sessionTaskId", "st-1"}, {"startedAtUtc", "2025-03-04T09:42:10.000Z"},
       {"endedAtUtc", "2025-03-04T09:47:30.000Z"}, {"trialCount", 3},
       {"summary", {{"accuracy", 0.67}, {"meanReactionTimeMs", 812}, {"correct", 2}}},
       {"trials", json::array({trial(1, "happy", true, 745), trial(2, "sad", false, 990), trial(3, "fear", true, 702)})},
       {"mode", "standard"}, {"eventCount", 14}, {"csvUrl", "tasks/si-7/st-1.csv"},
       {"rawCsvUrl", "tasks/si-7/st-1-raw.csv"}},
      {{"runId", "run-3"}, {"gameId", "go-no-go"}, {"gameVersion", "1.4.2"}, {"schemaVersion", 1},
       {"status", "aborted"}, {"endReason", "patient_exit"}, {"patientId", "p2"}, {"sessionInstanceId", "si-7"},
       {"sessionTaskId", "st-2"}, {"startedAtUtc", "2025-03-04T09:48:00.000Z"},
       {"endedAtUtc", "2025-03-04T09:50:10.000Z"}, {"trialCount", 2},
       {"summary", {{"commissionErrors", 1}, {"omissionErrors", 0}}},
       {"trials", json::array({trial(1, "go", true, 420), trial(2, "no-go", false, 380)})}},
  });

  // The number of sessions comes as the number 1, as the text "10" and as null, and the last
  // report has neither date nor type.
  d.reports["p2"] = json::array({
      {{"reportId", "rep-si-7"}, {"date", "2025-03-04T10:20:00.000Z"}, {"reportType", "Session Report"},
       {"sessionsIncluded", 1}},
      {{"reportId", "rep-multi-1"}, {"date", "2025-02-20T16:45:00.000Z"}, {"reportType", "Treatment Report"},
       {"sessionsIncluded", "10"}},
      {{"reportId", "rep-old"}, {"date", nullptr}, {"reportType", nullptr}, {"sessionsIncluded", nullptr}},
  });
  d.reports["p1"] = json::array();
  // rep-old is listed above but gets no address here, so its download answers 404.
  d.reportUrls["rep-si-7"] = "https://reports.test/p2/rep-si-7.pdf";
  d.reportUrls["rep-multi-1"] = "https://reports.test/p2/rep-multi-1.pdf";

  // Keyed by session instance, unlike reportUrls, which is keyed by report id.
  d.reportDocuments["si-7"] = {{"_id", "rep-si-7"}, {"sessionInstanceId", "si-7"}, {"patientId", "p2"},
                               {"pdfUrl", "https://reports.test/p2/rep-si-7.pdf"},
                               {"generatedAt", "2025-03-04T10:20:00.000Z"}};

  // Only two files have contents, and this one holds the same three trials as run-2. Other keys
  // named above, such as tasks/si-7/st-1-raw.csv, get a 404 when an address is asked for.
  d.storedFiles[QStringLiteral("tasks/si-7/st-1.csv")] =
      "trial,stimulus,correct,reaction_ms\n1,happy,1,745\n2,sad,0,990\n3,fear,1,702\n";
  d.storedFiles[QStringLiteral("tdcs/si-7/current.csv")] = "t_s,current_ma\n0,0.0\n30,2.0\n60,2.0\n";
  return d;
}

// Encoding turns the slashes of a key into %2F, so that it fits the single :key segment of the
// storage route: "tasks/si-7/st-1.csv" becomes "tasks%2Fsi-7%2Fst-1.csv". The query must stay, as
// that route refuses an address without X-Expires.
QString storageAddress(const QString& baseUrl, const QString& key) {
  return baseUrl + QStringLiteral("/storage/") + QString::fromLatin1(QUrl::toPercentEncoding(key)) +
         QStringLiteral("?X-Expires=300");
}

// The handlers keep the address of data, not a copy, so it must live and stay in place for as long
// as the backend answers requests.
void installSessionRoutes(StandInBackend& backend, SessionDemoData& data) {
  SessionDemoData* d = &data;
  // Read once and copied into the handler that hands out file addresses, so the backend must have
  // its final address before this call.
  const QString baseUrl = backend.baseUrl();
  // Compares the whole header value with the one in the data at the time of the request, so a test
  // can end the sign-in by changing it. A missing header is an empty optional and does not match.
  const auto signedIn = [d](const Request& r) {
    return r.header("authorization") == std::optional<QByteArray>(d->authorization.toUtf8());
  };
  // Checks the sign-in before the handler runs, so a request without it gets 401 even for an id
  // that does not exist. Only the storage route is registered without this.
  const auto guarded = [signedIn](StandInBackend::Handler handler) {
    return [signedIn, handler](const Request& r) {
      return signedIn(r) ? handler(r) : StandInBackend::failure(401, "Unauthorized");
    };
  };
  const auto notFound = [](const char* what) { return StandInBackend::failure(404, std::string(what) + " not found"); };
  const auto key = [](const Request& r, const char* name) { return r.params.value(QString::fromLatin1(name)).toStdString(); };
  // The status goes in twice, as the HTTP status and inside the envelope.
  const auto accepted = [](const json& payload, const char* message) {
    StandInBackend::Answer a;
    a.status = 202;
    a.body = StandInBackend::envelope(payload, 202, false, QString::fromLatin1(message));
    return a;
  };

  backend.route("GET", "/api/v3/session-instance/:id/timeline", guarded([d, key, notFound](const Request& r) {
    const std::string id = key(r, "id");
    // Only an unknown instance is a 404. A known one without a timeline gets an empty list.
    if (!d->sessionInstances.contains(id)) return notFound("Session instance");
    // Written by hand: the envelope's own JSON would sort every object's keys.
    const nlohmann::ordered_json body = {
        {"statusCode", 200},
        {"error", false},
        {"message", "Success"},
        {"data", {{"sessionInstanceId", id}, {"timeline", d->timelines.value(id, nlohmann::ordered_json::array())}}}};
    return StandInBackend::raw(200, QByteArray::fromStdString(body.dump()));
  }));
  backend.route("POST", "/api/v3/session-instance/:id/presigned-url",
                guarded([d, key, notFound, baseUrl](const Request& r) {
                  const json body = r.json();
                  // The body is tested for being an object first, because value() throws on any
                  // other JSON. A body without a text under url gives an empty key instead of an
                  // exception.
                  const QString stored =
                      QString::fromStdString(body.is_object() && body.value("url", json()).is_string()
                                                 ? body["url"].get<std::string>()
                                                 : std::string());
                  // An unknown instance and an unknown file get the same answer.
                  if (!d->sessionInstances.contains(key(r, "id")) || !d->storedFiles.contains(stored)) {
                    return notFound("File");
                  }
                  return StandInBackend::ok({{"url", storageAddress(baseUrl, stored).toStdString()}});
                }));
  backend.route("GET", "/storage/:key", [d, notFound](const Request& r) {
    // The address carries its own permission in the query, so a request that also sends the
    // sign-in header is refused. The client must leave that header out here, though the other
    // routes demand it.
    if (r.header("authorization")) {
      return StandInBackend::raw(400, "<Error><Code>InvalidArgument</Code></Error>", "application/xml");
    }
    // Only the presence of X-Expires is looked at: the 300 seconds do not run out here.
    if (!r.query.hasQueryItem(QStringLiteral("X-Expires"))) {
      return StandInBackend::raw(403, "<Error><Code>AccessDenied</Code></Error>", "application/xml");
    }
    const QString stored = r.params.value(QStringLiteral("key"));
    const auto found = d->storedFiles.constFind(stored);
    if (found == d->storedFiles.cend()) return notFound("File");
    return StandInBackend::raw(200, *found, stored.endsWith(QLatin1String(".pdf")) ? "application/pdf" : "text/csv");
  });
  backend.route("GET", "/api/v3/feedback/session-instance/:id", guarded([d, key](const Request& r) {
    // An instance without feedback, known or not, gets an empty list rather than a 404.
    return StandInBackend::ok({{"answers", d->feedback.value(key(r, "id"), json::array())}});
  }));

  backend.route("GET", "/api/v3/game-runs", guarded([d](const Request& r) {
    const std::string id = r.query.queryItemValue(QStringLiteral("sessionInstanceId"), QUrl::FullyDecoded).toStdString();
    json runs = json::array();
    // Each run is copied, so that dropping its trials leaves the stored run whole for the
    // single-run route below.
    for (json run : d->gameRuns) {
      if (run.value("sessionInstanceId", "") != id) continue;
      run.erase("trials");  // only a single run comes with its trials
      runs.push_back(run);
    }
    return StandInBackend::ok(runs);
  }));
  backend.route("GET", "/api/v3/game-runs/:runId", guarded([d, key, notFound](const Request& r) {
    for (const json& run : d->gameRuns) {
      if (run.value("runId", "") == key(r, "runId")) return StandInBackend::ok(run);
    }
    return notFound("Game run");
  }));

  backend.route("GET", "/api/v3/session-report/patient/:id/reports", guarded([d, key](const Request& r) {
    // A patient who is not in the data gets the same empty list as one without reports.
    return StandInBackend::ok({{"reports", d->reports.value(key(r, "id"), json::array())}});
  }));
  backend.route("GET", "/api/v3/session-report/download/:id", guarded([d, key, notFound](const Request& r) {
    const auto found = d->reportUrls.find(key(r, "id"));
    return found == d->reportUrls.end() ? notFound("Report") : StandInBackend::ok({{"pdfUrl", *found}});
  }));
  backend.route("POST", "/api/v3/session-report/generate", guarded([d, accepted, notFound](const Request& r) {
    const json body = r.json();
    const std::string sessionInstanceId = body.is_object() ? body.value("sessionInstanceId", "") : "";
    if (!d->sessionInstances.contains(sessionInstanceId)) return notFound("Session instance");
    // The counter is shared with the treatment reports, so a number is not used twice across both
    // kinds of job.
    const std::string jobId = "job-" + std::to_string(d->nextJob++);
    d->reportJobs[jobId] = {{"jobId", jobId}, {"status", "queued"}, {"progress", 0},
                            {"sessionInstanceId", sessionInstanceId}, {"completedAt", nullptr},
                            {"patientId", body.value("patientId", "")}};
    if (!d->reportJobSteps.empty()) {
      // With scripted steps the job walks through this list and its progress stays at 0. The list
      // is copied into the job, so a later change to reportJobSteps affects only jobs queued after
      // it.
      d->reportJobs[jobId]["steps"] = d->reportJobSteps;
      d->reportJobs[jobId]["step"] = 0;
      d->reportJobs[jobId]["status"] = d->reportJobSteps.front();
    }
    json started = d->reportJobs[jobId];
    // Taken from the copy only, leaving jobId, status and sessionInstanceId in the answer. The
    // stored job needs the rest for its polls.
    for (const char* kept : {"progress", "completedAt", "patientId", "steps", "step"}) started.erase(kept);
    return accepted(started, "Report generation queued");
  }));
  // With the publishReport hook set, the address is whatever it returns, and the job routes also
  // give the current time instead of fixed times. Without it, the address is made from the patient
  // and report ids.
  const auto reportAddress = [d](const std::string& reportId, const std::string& patientId) {
    return d->publishReport ? d->publishReport(reportId, patientId)
                            : "https://reports.test/" + patientId + "/" + reportId + ".pdf";
  };
  backend.route("GET", "/api/v3/session-report/job/:jobId", guarded([d, key, notFound, reportAddress](const Request& r) {
    const auto found = d->reportJobs.find(key(r, "jobId"));
    if (found == d->reportJobs.end()) return notFound("Job");
    // A reference, so that the step taken by this poll is still there at the next one.
    json& job = *found;
    if (job.contains("steps")) {
      // Moves on by one and then stays on the last step: with three steps, the polls give index 1,
      // 2, 2. The first step is therefore seen in the answer to generate, and in a poll only when
      // it is the sole step.
      const int step = std::min<int>(job["step"].get<int>() + 1, static_cast<int>(job["steps"].size()) - 1);
      job["step"] = step;
      job["status"] = job["steps"][step];
    } else {
      advance(job, "processing", "completed");
    }
    // The null completedAt lets this run once, so later polls do not publish the report again. A
    // scripted job gets here only through a step spelled exactly "completed".
    if (job["status"] == "completed" && job["completedAt"].is_null()) {
      job["completedAt"] = d->publishReport ? nowText() : "2025-03-04T10:20:00.000Z";
      const std::string sessionInstanceId = job["sessionInstanceId"];
      // Made from the instance, so "si-7" gives "rep-si-7", and generating again for the same
      // session replaces the earlier document and address.
      const std::string reportId = "rep-" + sessionInstanceId;
      const std::string pdfUrl = reportAddress(reportId, job.value("patientId", std::string()));
      d->reportDocuments[sessionInstanceId] = {{"_id", reportId}, {"sessionInstanceId", sessionInstanceId},
                                               {"patientId", job["patientId"]}, {"pdfUrl", pdfUrl},
                                               {"generatedAt", job["completedAt"]}};
      d->reportUrls[reportId] = pdfUrl;
    }
    json state = job;
    // Bookkeeping of this backend, taken out of the copy that is sent. Progress and completedAt
    // stay in, unlike in the answer to generate.
    for (const char* kept : {"patientId", "steps", "step"}) state.erase(kept);
    return StandInBackend::ok(state);
  }));
  backend.route("GET", "/api/v3/session-report/session/:id", guarded([d, key, notFound](const Request& r) {
    const auto found = d->reportDocuments.find(key(r, "id"));
    return found == d->reportDocuments.end() ? notFound("Report") : StandInBackend::ok(*found);
  }));

  backend.route("POST", "/api/v3/session-report/multi/generate", guarded([d, accepted](const Request& r) {
    const json body = r.json();
    // Only the presence of the key is tested. The message of this failure is a list, where the 404
    // answers give a single text, so a client has to read both forms.
    if (!body.is_object() || !body.contains("doctorObservation")) {
      return StandInBackend::failure(400, json::array({"doctorObservation should not be empty"}));
    }
    const std::string jobId = "mjob-" + std::to_string(d->nextJob++);
    // The sessions covered come from the treatmentSessions hook, which is given the request body,
    // or else are always these two. Status words are in capitals here and in small letters for
    // session reports.
    d->multiJobs[jobId] = {{"_id", "mj-" + jobId},
                           {"sessionInstanceIds", d->treatmentSessions ? d->treatmentSessions(body)
                                                                       : json::array({"si-7", "si-8"})},
                           {"patientId", body.value("patientId", "")},
                           {"jobId", jobId},
                           {"status", "QUEUED"},
                           {"progress", 0},
                           {"attemptsMade", 0},
                           {"maxAttempts", 3},
                           {"isAlive", true},
                           {"createdAt", d->publishReport ? nowText() : "2025-03-06T11:00:00.000Z"},
                           {"updatedAt", d->publishReport ? nowText() : "2025-03-06T11:00:00.000Z"},
                           {"__v", 0},
                           {"startedAt", nullptr},
                           {"completedAt", nullptr},
                           {"result", nullptr}};
    // Answers with the id and status alone; the whole record is seen by polling the job.
    return accepted({{"jobId", jobId}, {"status", "QUEUED"}}, "Report generation queued");
  }));
  backend.route("GET", "/api/v3/session-report/multi/job/:jobId", guarded([d, key, notFound, reportAddress](const Request& r) {
    const auto found = d->multiJobs.find(key(r, "jobId"));
    if (found == d->multiJobs.end()) return notFound("Job");
    json& job = *found;
    // The first poll answers PROCESSING at 50, the second COMPLETED at 100 with the result already
    // filled in.
    advance(job, "PROCESSING", "COMPLETED");
    job["attemptsMade"] = 1;
    // Set by the first poll and kept by the later ones.
    if (job["startedAt"].is_null()) job["startedAt"] = d->publishReport ? nowText() : "2025-03-06T11:00:02.000Z";
    // The null result lets this run once. Without that test, every poll after completion would add
    // the report to the patient's list again.
    if (job["status"] == "COMPLETED" && job["result"].is_null()) {
      job["completedAt"] = d->publishReport ? nowText() : "2025-03-06T11:00:40.000Z";
      // Made from the job, so "mjob-3" gives "rep-mjob-3" and each generation yields a report of
      // its own, where a session report replaces the one before.
      const std::string reportId = "rep-" + job["jobId"].get<std::string>();
      const std::string patientId = job["patientId"].get<std::string>();
      const std::string pdfUrl = reportAddress(reportId, patientId);
      job["result"] = {{"reportId", reportId}, {"pdfUrl", pdfUrl}};
      // The finished treatment report joins the patient's list and opens by its id.
      d->reportUrls[reportId] = pdfUrl;
      // A patient without a list gets one here, since pushing onto a null JSON value turns it into
      // an array.
      d->reports[patientId].push_back({{"reportId", reportId}, {"date", job["completedAt"]},
                                       {"reportType", "Treatment Report"},
                                       {"sessionsIncluded", job["sessionInstanceIds"].size()}});
    }
    return StandInBackend::ok(job);
  }));
}
