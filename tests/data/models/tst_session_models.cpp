/*
 * Pins how the session models read server answers and write them back. The single-key tables start
 * from a complete sample, change one place, send it through a Parse function (fromJson then
 * toJson, or a hand-built view) and compare the dumped text at one pointer. They record which
 * fields are strict, which fall back to a default and which keep whatever arrives. Other tests
 * build models directly, for rules such as choosing a game run or writing the live state. The time
 * zone is set before the first test and the expected local times depend on it.
 */
#include <QTest>
#include <ctime>
#include <functional>

#include "core/utils/wire_time.h"
#include "data/dto/treatment_report_request.h"
#include "data/models/error_model.h"
#include "data/models/feedback_model.h"
#include "data/models/game_run_models.h"
#include "data/models/impedance_data_model.h"
#include "data/models/multi_session_job.h"
#include "data/models/patient_instance_model.h"
#include "data/models/presigned_url_models.h"
#include "data/models/report_model.h"
#include "data/models/session_data_model.h"
#include "data/models/session_instance_model.h"
#include "data/models/session_report_models.h"
#include "data/models/session_timeline_model.h"

namespace {

using Parse = std::function<ordered_json(const json&)>;

// Marker texts that no dumped JSON value can equal: a JSON string carries its own quotes in the
// dump, so a field that holds the word throws still differs from kThrows.
const QString kAbsent = QStringLiteral("<absent>");
const QString kThrows = QStringLiteral("throws");
// A time text that must lie between the moments before and after parsing.
const QString kNow = QStringLiteral("<now>");

// Complete answers with their keys in table order, so that toJson must give them back verbatim.
const char* const kInstance =
    R"({"data":{"_id":"si-7","preEEGUrl":"eeg/si-7/pre.csv","postEEGUrl":"eeg/si-7/post.csv","preEEG":true,)"
    R"("postEEG":true,"preEEGStatus":"uploaded","postEEGStatus":"uploaded","tdcsUrl":"tdcs/si-7/current.csv",)"
    R"("postEEGFilterUrl":"eeg/si-7/post-f.csv","preEEGFilterUrl":"eeg/si-7/pre-f.csv","startedAt":"2025-03-04T09:30:00.000Z",)"
    R"("endedAt":"2025-03-04T10:05:12.250Z","tasks":[{"sessionTaskId":{"videos":["https://media.test/a.mp4"],)"
    R"("_id":"st-1","title":"Emotional Recognition","durationInMinutes":6,"imageUrl":"https://media.test/st-1.png",)"
    R"("requireCsv":true,"isAlive":true,"createdAt":"2024-11-02T08:00:00.000Z","updatedAt":"2025-01-10T08:00:00.000Z",)"
    R"("__v":0},"status":"completed","startedAt":"2025-03-04T09:41:00.000Z","endedAt":"2025-03-04T09:47:30.000Z",)"
    R"("rawCsvUrl":"tasks/st-1-raw.csv","csvUrl":"tasks/st-1.csv"}],"status":"COMPLETED","questions":[{"title":"Mood today?",)"
    R"("response":"Calmer"}],"testScores":{"madrs":18,"cgi":"3","ymrs":4},"observation":"Tolerated well","day":5,)"
    R"("sessionNumber":5,"current":2.0,"protocol_duration":20,"session_report_id":"rep-si-7",)"
    R"("createdAt":"2025-02-28T12:00:00.000Z","updatedAt":"2025-03-04T10:06:00.123456Z","__v":3},)"
    R"("statusCode":200,"error":false,"message":"ok"})";

// A bare record without the statusCode and data envelope, so pointers start at the field itself.
// sessionTaskId is a plain id here, not the nested definition of kInstance. endedAt has no
// milliseconds and must come back that way, because it is kept as it arrived; scheduledAt has no
// zone and is a local time.
const char* const kSessionInstance =
    R"({"_id":"si-7","patientId":"p2","protocolId":"pr-1","sessionId":"s-5","preEEGUrl":"eeg/pre.csv",)"
    R"("postEEGUrl":"eeg/post.csv","preEEG":true,"postEEG":false,"tdcsUrl":"tdcs/current.csv","postEEGFilterUrl":null,)"
    R"("preEEGFilterUrl":"eeg/pre-f.csv","startedAt":"2025-03-04T09:30:00.000Z","endedAt":"2025-03-04T10:05:12Z",)"
    R"("scheduledAt":"2025-03-04T09:00:00.000","tasks":[{"sessionTaskId":"st-1","status":"completed",)"
    R"("title":"Emotional Recognition","startedAt":"2025-03-04T09:41:00.000Z","endedAt":"2025-03-04T09:47:30.000Z",)"
    R"("rawCsvUrl":"tasks/st-1-raw.csv","csvUrl":null}],"lastCompletedTaskIndex":1,"status":"COMPLETED",)"
    R"("questions":[{"title":"Mood today?","response":7}],"testScores":{"madrs":18,"cgi":null,"ymrs":"4"},)"
    R"("observation":"Tolerated well","isAlive":false,"day":5,"sessionNumber":5,"current":1.5,)"
    R"("protocol_duration":"20 min","session_report_id":"rep-si-7","createdAt":"2025-02-28T12:00:00.000Z",)"
    R"("updatedAt":"2025-03-04T10:06:00.000Z","__v":3})";

// The events are listed out of order: the second is the earlier one once its zone-less time is
// read as local. A change to input event 1 is therefore checked at output event 0, and the other
// way round.
const char* const kTimeline =
    R"({"statusCode":200,"error":false,"message":"ok","data":{"timeline":[)"
    R"({"eventType":"tdcs.started","timestamp":"2025-03-04T09:20:00.000Z","data":{"currentMa":2.0},)"
    R"("message":"Stimulation started"},)"
    R"({"eventType":"eeg.pre_completed","timestamp":"2025-03-04T14:45:00","data":{},"message":null}]}})";

// The first question id is the one answerForQuestion() looks for when it gets no argument, so the
// unchanged sample has the rating 4.
const char* const kFeedback =
    R"({"statusCode":200,"error":false,"message":"ok","data":{"answers":[)"
    R"({"questionId":{"_id":"684abe4ef50a89d874957e69","question":"How would you rate this session?"},"answer":"4"},)"
    R"({"questionId":{"_id":"q-2","question":"Anything else?"},"answer":"Slight headache"}]}})";

const char* const kPresigned =
    R"({"statusCode":200,"error":false,"message":"ok","data":{"url":"https://files.test/a.csv?sig=1"}})";

// trialCount agrees with the three trials, so a case has to remove the count before it can show
// that the trials are counted instead.
const char* const kRun =
    R"({"runId":"run-2","gameId":"emotion-recognition","gameVersion":"2.1.0","schemaVersion":2,"status":"completed",)"
    R"("endReason":"finished","patientId":"p2","sessionInstanceId":"si-7","sessionTaskId":"st-1",)"
    R"("startedAtUtc":"2025-03-04T09:42:10Z","endedAtUtc":"2025-03-04T09:47:30.000Z","trialCount":3,)"
    R"("summary":{"accuracy":0.67},"trials":[{"trialIndex":1},{"trialIndex":2},{"trialIndex":3}],)"
    R"("mode":"standard","eventCount":14,"csvUrl":null,"rawCsvUrl":"tasks/raw.csv","events":[{"type":"tap"}]})";

// 23:30 UTC is 05:00 on the next day in the test zone, so even the month changes when the date is
// written as local time. This sample could not pass checkRoundTrip for that reason.
const char* const kReport =
    R"({"reportId":"rep-1","date":"2025-01-31T23:30:00Z","reportType":"Session Report","sessionsIncluded":7})";

const char* const kJobStatus =
    R"({"data":{"jobId":"job-1","status":"processing","progress":50,"sessionInstanceId":"si-7",)"
    R"("completedAt":"2025-03-04T10:20:00.000Z"},"statusCode":200,"error":false,"message":"ok"})";

const char* const kDocument =
    R"({"data":{"_id":"rep-si-7","sessionInstanceId":"si-7","patientId":"p2",)"
    R"("pdfUrl":"https://reports.test/rep-si-7.pdf","generatedAt":"2025-03-04T10:20:00.000Z"},)"
    R"("statusCode":200,"error":false,"message":"ok"})";

const char* const kMultiJob =
    R"({"data":{"_id":"mj-1","sessionInstanceIds":["si-7","si-8"],"patientId":"p2","jobId":"mjob-1",)"
    R"("status":"PROCESSING","progress":50,"attemptsMade":1,"maxAttempts":3,"isAlive":true,)"
    R"("createdAt":"2025-03-06T11:00:00.000Z","updatedAt":"2025-03-06T11:00:20.000Z","__v":0,)"
    R"("startedAt":"2025-03-06T11:00:02.000Z","completedAt":null,"result":{"reportId":"rep-1","pdfUrl":""}},)"
    R"("statusCode":200,"error":false,"message":"ok"})";

// Binds a model to the Parse form. A JsonReadError from fromJson passes straight through the
// returned function to checkCase, and the result is ordered_json so that the key order chosen by
// toJson survives until the dump.
template <class Model>
Parse parserOf() {
  return [](const json& object) { return ordered_json(Model::fromJson(object).toJson()); };
}

// Views of the models that have no JSON form of their own.
ordered_json timelineView(const json& object) {
  ordered_json events = ordered_json::array();
  for (const auto& e : SessionTimelineResponse::fromJson(object).timeline) {
    ordered_json v;
    v["eventType"] = e.eventType.toStdString();
    v["timestamp"] = e.timestamp.toIso().toStdString();
    v["data"] = e.data;
    v["message"] = JsonWrite::text(e.message);
    // The namespace and subType are not keys of the answer but come from eventType. The view
    // places them beside the stored fields so that rows can point at them.
    v["namespace"] = e.namespace_().toStdString();
    v["subType"] = e.subType().toStdString();
    events.push_back(v);
  }
  ordered_json out;
  out["count"] = events.size();
  out["timeline"] = events;
  return out;
}

ordered_json feedbackView(const json& object) {
  const auto feedback = FeedbackResponse::fromJson(object);
  ordered_json answers = ordered_json::array();
  for (const auto& a : feedback.answers) {
    // The nested braces make an object and not a list, because nlohmann json reads a list made up
    // of pairs that each start with a string as keys and values.
    answers.push_back({{"questionId", a.questionId.toStdString()},
                       {"questionText", a.questionText.toStdString()},
                       {"answer", a.answer.toStdString()}});
  }
  ordered_json out;
  out["count"] = answers.size();
  out["answers"] = answers;
  out["rating"] = JsonWrite::text(feedback.answerForQuestion());
  return out;
}

ordered_json presignedView(const json& object) {
  const auto answer = PresignedUrlResponse::fromJson(object);
  ordered_json out;
  out["data"] = answer.data ? ordered_json{{"url", answer.data->url.toStdString()}} : ordered_json(nullptr);
  return out;
}

ordered_json runView(const json& object) {
  const auto r = GameRunModel::fromJson(object);
  ordered_json out;
  out["runId"] = r.runId.toStdString();
  out["gameId"] = r.gameId.toStdString();
  out["schemaVersion"] = r.schemaVersion;
  out["status"] = r.status.toStdString();
  // These three texts may be absent and then show as null, unlike runId, gameId and status, which
  // are plain strings.
  out["sessionTaskId"] = JsonWrite::text(r.sessionTaskId);
  out["startedAtUtc"] = JsonWrite::text(r.startedAtUtc);
  out["endedAtUtc"] = JsonWrite::text(r.endedAtUtc);
  out["trialCount"] = r.trialCount;
  out["summary"] = r.summary;
  out["trials"] = ordered_json::array();
  for (const auto& t : r.trials) out["trials"].push_back(ordered_json(t));
  return out;
}

// Call this first in a _data slot that uses row(): row() streams four texts in exactly this column
// order, and checkCase fetches the columns by these names.
void addCaseColumns() {
  QTest::addColumn<QString>("at");        // JSON pointer of the key changed; "" merges "value" into the whole answer
  QTest::addColumn<QString>("value");     // its new JSON text, or kAbsent to remove it
  QTest::addColumn<QString>("read");      // pointer into the written form; empty means "at"
  QTest::addColumn<QString>("expected");  // that value's JSON text, kThrows or kNow
}

// The read parameter stands last so that it can be left out, but it goes into the third column. An
// omitted one is empty and makes checkCase look at the changed key itself.
void row(const char* name, const QString& at, const QString& value, const QString& expected,
         const QString& read = {}) {
  QTest::newRow(name) << at << value << read << expected;
}

// Changes one key of a complete answer, parses it and compares what the
// written form then holds at the checked place; JsonReadError reads as
// kThrows, and any other exception escapes and fails the test.
void checkCase(const Parse& parse, const char* complete) {
  QFETCH(QString, at);
  QFETCH(QString, value);
  QFETCH(QString, read);
  QFETCH(QString, expected);

  json input = json::parse(complete);
  if (at.isEmpty()) {
    // A merge patch deletes a key whose new value is null and replaces lists whole. A patch with
    // "trialCount":null thus tests a run without that key, not one with a null count.
    input.merge_patch(json::parse(value.toStdString()));
  } else {
    const json::json_pointer pointer(at.toStdString());
    if (value == kAbsent) {
      // Erasing by key reports how many members were removed. Demanding 1 makes a row with a
      // misspelt key fail instead of quietly testing the unchanged answer. The last step of the
      // pointer has to be an object key here, not a list index.
      QVERIFY(input.at(pointer.parent_pointer()).erase(pointer.back()) == 1);
    } else {
      // Writing through a pointer also adds a key that is not there yet, which the metadata rows
      // rely on because the samples carry no metadata.
      input[pointer] = json::parse(value.toStdString());
    }
  }

  // The clock gives whole milliseconds while times are compared in microseconds, so both limits
  // get 999 of slack. If the clock reads 5 ms after parsing, a stamp taken at 5.4 ms is 5400 and
  // still lies under 5999.
  const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
  ordered_json found;
  QString actual;
  try {
    // The at pointer leads into the input and the read pointer into the written form. They differ
    // when a view has its own layout or when the changed field is not written at all.
    found = parse(input).at(ordered_json::json_pointer((read.isEmpty() ? at : read).toStdString()));
    actual = QString::fromStdString(found.dump());
  } catch (const JsonReadError&) {
    actual = kThrows;
  }
  const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000 + 999;
  if (expected == kNow) {
    // If parsing threw, found is still null, so this check ends the case with the text throws
    // before get() could raise a type error of its own.
    QVERIFY2(found.is_string(), qPrintable(actual));
    // Parsing the text again turns both forms, with Z or zone-less local, into one instant, so a
    // row need not know which of them the model writes.
    const qint64 micros = WireTime::parse(QString::fromStdString(found.get<std::string>())).microsSinceEpoch();
    QVERIFY2(micros >= before - 999 && micros <= after, qPrintable(actual));
    return;
  }
  // Dumped texts are compared rather than JSON values, because nlohmann json treats 2 and 2.0 as
  // equal while the rows must tell an integer from a real.
  QCOMPARE(actual, expected);
}

// The input is parsed as json, which sorts its keys, and the expectation as ordered_json, which
// keeps them as listed. A match therefore shows that toJson itself produces the listed order.
// Whitespace plays no part, since both sides are dumped.
void checkRoundTrip(const Parse& parse, const char* complete) {
  QCOMPARE(QString::fromStdString(parse(json::parse(complete)).dump()),
           QString::fromStdString(ordered_json::parse(complete).dump()));
}

// "id status end start trials summary": times are hh:mm on 2025-03-04 in UTC or "-", summary "y" or "n".
GameRunModel runOf(const QString& spec) {
  // All six parts must be present and parted by single blanks, since they are read by index. The
  // end comes before the start: "a completed - 09:00 3 y" has no end, starts at 09:00 UTC, and has
  // 3 trials and a summary.
  const QStringList f = spec.split(QLatin1Char(' '));
  const auto time = [](const QString& hhmm) -> json {
    return hhmm == QLatin1String("-") ? json(nullptr) : json("2025-03-04T" + hhmm.toStdString() + ":00Z");
  };
  json run = {{"runId", f[0].toStdString()}, {"status", f[1].toStdString()}, {"endedAtUtc", time(f[2])},
              {"startedAtUtc", time(f[3])}, {"trialCount", f[4].toInt()}};
  if (f[5] == QLatin1String("y")) run["summary"] = {{"score", 1}};
  return GameRunModel::fromJson(run);
}

QList<GameRunModel> runsOf(const QStringList& specs) {
  QList<GameRunModel> runs;
  for (const QString& spec : specs) runs << runOf(spec);
  return runs;
}

QStringList idsOf(const QList<GameRunModel>& runs) {
  QStringList ids;
  for (const auto& run : runs) ids << run.runId;
  return ids;
}

}  // namespace

// Qt Test runs the slots in the order declared here. A slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row, while initTestCase runs once
// before them all.
class TestSessionModels : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void patientInstance_data();
  void patientInstance() { checkCase(parserOf<PatientInstanceModel>(), kInstance); }
  void patientInstanceRoundTrip();
  void emptyRecordIsThePlaceholder();
  void metadataIsReadButNotWritten();

  void sessionInstance_data();
  void sessionInstance() { checkCase(parserOf<SessionInstance>(), kSessionInstance); }
  void sessionInstanceRoundTrip() { checkRoundTrip(parserOf<SessionInstance>(), kSessionInstance); }
  void emptySessionInstanceIsStampedNow();

  void timeline_data();
  void timeline() { checkCase(timelineView, kTimeline); }
  void feedback_data();
  void feedback() { checkCase(feedbackView, kFeedback); }
  void feedbackText();
  void presigned_data();
  void presigned() { checkCase(presignedView, kPresigned); }

  void gameRun_data();
  void gameRun() { checkCase(runView, kRun); }
  void phantom_data();
  void phantom();
  void viewPayload_data();
  void viewPayload();
  void selectViewAttempt_data();
  void selectViewAttempt();
  void sortAttemptsByEnd();

  void report_data();
  void report() { checkCase(parserOf<ReportModel>(), kReport); }
  void jobStatus_data();
  void jobStatus() { checkCase(parserOf<SessionReportJobStatusResponse>(), kJobStatus); }
  void sessionReportRoundTrips();
  void document_data();
  void document() { checkCase(parserOf<SessionReportDocumentResponse>(), kDocument); }
  void validPdfUrl_data();
  void validPdfUrl();
  void multiJob_data();
  void multiJob() { checkCase(parserOf<MultisessionJob>(), kMultiJob); }
  void multiJobRoundTrip() { checkRoundTrip(parserOf<MultisessionJob>(), kMultiJob); }

  void treatmentReportBody();
  void treatmentReportScores_data();
  void treatmentReportScores();

  void freshLiveState();
  void liveStateWritesItsOwnKeys();
  void headbandRemoved_data();
  void headbandRemoved();
  void impedanceWritesTheEightImpedances();
  void errorStageIsOptional();
};

// Local times are read in a zone without daylight saving, so that the written
// wall-clock texts are the same on every machine.
void TestSessionModels::initTestCase() {
  // POSIX writes the offset with the sign reversed, so -5:30 means five and a half hours ahead of
  // UTC: 09:15 UTC reads 14:45. The C library takes up the new value when tzset() is called.
  qputenv("TZ", "XST-5:30");
  tzset();
}

void TestSessionModels::patientInstance_data() {
  addCaseColumns();
  // This envelope is strict: a missing statusCode, a text for error, a null message or absent data
  // rejects the whole answer. The job status answer has the same outer keys but fills such gaps
  // with defaults, so the two readers are not interchangeable.
  row("envelope statusCode missing", "/statusCode", kAbsent, kThrows);
  row("envelope error as text", "/error", R"("false")", kThrows);
  row("envelope message null", "/message", "null", kThrows);
  row("envelope without data", "/data", kAbsent, kThrows);
  row("envelope data as list", "/data", "[]", kThrows);
  row("start kept as sent", "/data/startedAt", R"("2025-03-01T09:30:00.000Z")", R"("2025-03-01T09:30:00.000Z")");
  // 15:00:00.5 at +05:30 is 09:30:00.5 in UTC. The offset itself is not kept, and the fraction is
  // filled up to three digits.
  row("start with offset written in UTC", "/data/startedAt", R"("2025-03-04T15:00:00.5+05:30")",
      R"("2025-03-04T09:30:00.500Z")");
  row("local start stays local", "/data/startedAt", R"("2025-03-04T09:30:00")", R"("2025-03-04T09:30:00.000")");
  // The record's own start and end are lenient: unreadable text or a number leaves them null and
  // the record still loads. The task times further down are strict and throw on the same text.
  row("start that is no date loads without one", "/data/startedAt", R"("yesterday")", "null");
  row("end as number loads without one", "/data/endedAt", "5", "null");
  row("microseconds kept", "/data/updatedAt", R"("2025-03-04T10:06:00.123456Z")", R"("2025-03-04T10:06:00.123456Z")");
  // The report id has four outcomes: text is trimmed, a number becomes text, an empty text stays
  // empty and an absent key is null. Empty and absent are thus kept apart.
  row("report id trimmed", "/data/session_report_id", R"("  rep-9  ")", R"("rep-9")");
  row("report id number as text", "/data/session_report_id", "42", R"("42")");
  row("report id empty stays empty", "/data/session_report_id", R"("")", R"("")");
  row("report id absent is null", "/data/session_report_id", kAbsent, "null");
  // The current is held as a real number, so an integer 2 is accepted and written as 2.0. Text is
  // refused even when it spells a number.
  row("current integer as real", "/data/current", "2", "2.0");
  row("current as text fails", "/data/current", R"("2")", kThrows);
  // A score may be a number or a text and is kept as it came, but a null or absent one becomes 0.
  // A written 0 does not show whether a score was given.
  row("scores absent are zeros", "/data/testScores", kAbsent, R"({"madrs":0,"cgi":0,"ymrs":0})");
  row("score text kept", "/data/testScores/madrs", R"("12")", R"("12")");
  row("score null is zero", "/data/testScores/ymrs", "null", "0");
  row("scores as list fail", "/data/testScores", "[]", kThrows);
  row("tasks absent", "/data/tasks", kAbsent, "[]");
  row("tasks as object fail", "/data/tasks", "{}", kThrows);
  row("task that is text fails", "/data/tasks/0", R"("st-1")", kThrows);
  // An absent definition is replaced by a full set of defaults, not by null, so the nested fields
  // can still be read. One that is present but not an object is an error.
  row("task definition absent is empty", "/data/tasks/0/sessionTaskId", kAbsent,
      R"({"videos":[],"_id":"","title":"","durationInMinutes":0,"imageUrl":"","requireCsv":false,"isAlive":false,)"
      R"("createdAt":null,"updatedAt":null,"__v":0})");
  row("task definition as text fails", "/data/tasks/0/sessionTaskId", R"("st-1")", kThrows);
  row("videos become texts", "/data/tasks/0/sessionTaskId/videos", R"([1,"b"])", R"(["1","b"])");
  row("videos as text are none", "/data/tasks/0/sessionTaskId/videos", R"("a.mp4")", "[]");
  // Integer fields want a JSON integer: 6.0 has no fraction to lose, but it is a real number to
  // the parser and is refused. The rows for __v with 3.0 and protocol_duration with 20.5 pin the
  // same rule.
  row("minutes 6.0 fail", "/data/tasks/0/sessionTaskId/durationInMinutes", "6.0", kThrows);
  row("definition time as number fails", "/data/tasks/0/sessionTaskId/createdAt", "5", kThrows);
  row("task start that is no date fails", "/data/tasks/0/startedAt", R"("yesterday")", kThrows);
  row("task start null", "/data/tasks/0/startedAt", "null", "null");
  // File addresses in this record keep a number as it is and read absent or null as an empty text.
  // tdcsUrl differs and throws on a number.
  row("task file address kept as number", "/data/tasks/0/rawCsvUrl", "7", "7");
  row("task file address absent is empty", "/data/tasks/0/rawCsvUrl", kAbsent, R"("")");
  row("task status as number fails", "/data/tasks/0/status", "1", kThrows);
  row("question title null is empty", "/data/questions/0/title", "null", R"("")");
  row("question response absent is empty", "/data/questions/0/response", kAbsent, R"("")");
  row("question response object kept", "/data/questions/0/response", R"({"a":1})", R"({"a":1})");
  row("any-value address kept", "/data/preEEGUrl", "7", "7");
  row("any-value address null is empty", "/data/postEEGFilterUrl", "null", R"("")");
  row("observation absent is empty", "/data/observation", kAbsent, R"("")");
  row("current address as number fails", "/data/tdcsUrl", "5", kThrows);
  // The model does not write metadata, so the row cannot look at it afterwards. The read pointer
  // names a key that does exist, and parsing has to throw before it is used.
  row("metadata as list fails", "/data/metadata", "[]", kThrows, "/data/_id");
  row("version 3.0 fails", "/data/__v", "3.0", kThrows);
  row("duration with fraction fails", "/data/protocol_duration", "20.5", kThrows);
  row("flag as text fails", "/data/preEEG", R"("true")", kThrows);
}

void TestSessionModels::patientInstanceRoundTrip() {
  checkRoundTrip(parserOf<PatientInstanceModel>(), kInstance);
  const auto decoded = patientInstanceModelFromJson(QByteArray(kInstance));
  QCOMPARE(decoded.data.tasks.size(), 1);
  QCOMPARE(decoded.data.tasks[0].sessionTaskId.title, QStringLiteral("Emotional Recognition"));
  QVERIFY_THROWS_EXCEPTION(JsonReadError, patientInstanceModelFromJson(QByteArray("[1]")));
}

void TestSessionModels::emptyRecordIsThePlaceholder() {
  // Data is read directly here, past the envelope that refuses an answer without it. From an empty
  // object each of the 25 keys must still be written, with null for the times and the report id
  // and an empty, false or zero value elsewhere.
  const ordered_json written = PatientInstanceModel::Data::fromJson(json::object()).toJson();
  QCOMPARE(written.size(), size_t(25));
  QCOMPARE(QString::fromStdString(written.dump()),
           QStringLiteral(R"({"_id":"","preEEGUrl":"","postEEGUrl":"","preEEG":false,"postEEG":false,)"
                          R"("preEEGStatus":"","postEEGStatus":"","tdcsUrl":"","postEEGFilterUrl":"",)"
                          R"("preEEGFilterUrl":"","startedAt":null,"endedAt":null,"tasks":[],"status":"",)"
                          R"("questions":[],"testScores":{"madrs":0,"cgi":0,"ymrs":0},"observation":"","day":0,)"
                          R"("sessionNumber":0,"current":0.0,"protocol_duration":0,"session_report_id":null,)"
                          R"("createdAt":null,"updatedAt":null,"__v":0})"));
}

void TestSessionModels::metadataIsReadButNotWritten() {
  json input = json::parse(kInstance);
  // Reading must keep this object in the model and writing must leave it out, so metadata is lost
  // when a model goes through toJson and back.
  input["data"]["metadata"] = {{"deviceSerial", "HB-0042"}};
  const auto model = PatientInstanceModel::fromJson(input);
  QVERIFY(model.data.metadata.has_value());
  QCOMPARE((*model.data.metadata)["deviceSerial"].get<std::string>(), std::string("HB-0042"));
  QVERIFY(!model.toJson()["data"].contains("metadata"));

  json session = json::parse(kSessionInstance);
  session["metadata"] = {{"k", 1}};
  QVERIFY(SessionInstance::fromJson(session).metadata.has_value());
  QVERIFY(!SessionInstance::fromJson(session).toJson().contains("metadata"));
}

void TestSessionModels::sessionInstance_data() {
  addCaseColumns();
  row("current integer as real", "/current", "2", "2.0");
  row("current as text fails", "/current", R"("2")", kThrows);
  // The end keeps whatever JSON value arrives, so a word or a number comes back unchanged, whereas
  // startedAt is a real time and throws on a word.
  row("end kept although no date", "/endedAt", R"("soon")", R"("soon")");
  row("end kept as number", "/endedAt", "123", "123");
  row("end absent is null", "/endedAt", kAbsent, "null");
  row("start that is no date fails", "/startedAt", R"("yesterday")", kThrows);
  // A missing start or a null schedule is filled with the current moment instead of staying empty,
  // so a time in the model does not prove that the answer held one.
  row("start absent is now", "/startedAt", kAbsent, kNow);
  row("schedule null is now", "/scheduledAt", "null", kNow);
  // Tasks are stricter here than in PatientInstanceModel: the id must be text, and title and start
  // must be present. There the task definition is an object, and a missing one is replaced by
  // defaults.
  row("task id as object fails", "/tasks/0/sessionTaskId", R"({"_id":"st-1"})", kThrows);
  row("task without title fails", "/tasks/0/title", kAbsent, kThrows);
  row("task start missing fails", "/tasks/0/startedAt", kAbsent, kThrows);
  row("task end that is no date fails", "/tasks/0/endedAt", R"("later")", kThrows);
  row("task file absent is null", "/tasks/0/rawCsvUrl", kAbsent, "null");
  row("task file kept as object", "/tasks/0/csvUrl", R"({"k":"v"})", R"({"k":"v"})");
  row("question without title fails", "/questions/0/title", kAbsent, kThrows);
  row("question response absent is null", "/questions/0/response", kAbsent, "null");
  // Absent scores stay null, so a score of 0 can be told from one that was not given.
  // PatientInstanceModel writes 0 in both cases.
  row("scores absent are nulls", "/testScores", kAbsent, R"({"madrs":null,"cgi":null,"ymrs":null})");
  row("duration absent is empty text", "/protocol_duration", kAbsent, R"("")");
  row("duration number kept", "/protocol_duration", "20", "20");
  row("report id trimmed", "/session_report_id", R"(" rep-9 ")", R"("rep-9")");
  row("report id number as text", "/session_report_id", "42", R"("42")");
  row("filtered address null", "/preEEGFilterUrl", "null", "null");
  row("current address as number fails", "/tdcsUrl", "5", kThrows);
  row("observation kept as object", "/observation", R"({"note":"x"})", R"({"note":"x"})");
  row("index 1.0 fails", "/lastCompletedTaskIndex", "1.0", kThrows);
  row("alive as text fails", "/isAlive", R"("yes")", kThrows);
  row("metadata as text fails", "/metadata", R"("x")", kThrows, "/_id");
}

void TestSessionModels::emptySessionInstanceIsStampedNow() {
  const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
  const SessionInstance s = SessionInstance::fromJson(json::object());
  const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
  // These four times are stamped as local times, so they are written without Z. The end is checked
  // apart from them because it stays null.
  for (const auto& stamp : {s.startedAt, s.scheduledAt, s.createdAt, s.updatedAt}) {
    QVERIFY(stamp.has_value());
    QVERIFY(!stamp->isUtc());
    QVERIFY(stamp->toDateTime() >= before && stamp->toDateTime() <= after);
  }
  QVERIFY(s.id.isEmpty() && s.patientId.isEmpty() && s.status.isEmpty());
  QVERIFY(!s.preEEG && !s.postEEG && !s.isAlive);
  QVERIFY(s.tasks.isEmpty() && s.questions.isEmpty());
  QVERIFY(s.testScores.madrs.is_null() && s.testScores.cgi.is_null() && s.testScores.ymrs.is_null());
  QCOMPARE(s.day, 0);
  QCOMPARE(s.sessionNumber, 0);
  QCOMPARE(s.v, 0);
  QCOMPARE(s.current, 0.0);
  QVERIFY(s.protocolDuration == json(""));
  QVERIFY(!s.sessionReportId && !s.tdcsUrl);
  QVERIFY(s.endedAt.is_null() && s.observation.is_null());
}

void TestSessionModels::timeline_data() {
  addCaseColumns();
  // 14:45 local in this zone is 09:15 UTC: earlier than the 09:20 UTC event listed before it.
  row("sorted by instant, not by text", "/data/timeline/0/eventType", R"("tdcs.started")", R"("eeg.pre_completed")",
      "/timeline/0/eventType");
  row("local time stays local", "/data/timeline/1/timestamp", R"("2025-03-04T14:45:00")",
      R"("2025-03-04T14:45:00.000")", "/timeline/0/timestamp");
  row("no data", "/data", kAbsent, "0", "/count");
  row("timeline null", "/data/timeline", "null", "0", "/count");
  row("data as list fails", "/data", "[]", kThrows, "/count");
  row("timeline as object fails", "/data/timeline", "{}", kThrows, "/count");
  // A plain text in the list is dropped and the rest is kept, so one of the two events is left.
  // The feedback answer treats the same situation as an error.
  row("text entry skipped", "/data/timeline/0", R"("tdcs.started")", "1", "/count");
  // By its own time this event sorts first. Without a timestamp it gets the current moment, which
  // is later than the other event in 2025, so the two change places.
  row("no timestamp is now and sorts last", "/data/timeline/1/timestamp", kAbsent, R"("tdcs.started")",
      "/timeline/0/eventType");
  row("no timestamp reads as now", "/data/timeline/1/timestamp", kAbsent, kNow, "/timeline/1/timestamp");
  row("timestamp that is no date is now", "/data/timeline/1/timestamp", R"("later")", kNow, "/timeline/1/timestamp");
  row("timestamp as number fails", "/data/timeline/1/timestamp", "5", kThrows, "/count");
  // The type is split at its first dot: task.score.final gives the namespace task and the subType
  // score.final. Without a dot the whole text is the namespace, and a leading dot leaves the
  // namespace empty.
  row("namespace before first dot", "/data/timeline/1/eventType", R"("task.score.final")", R"("task")",
      "/timeline/0/namespace");
  row("subType keeps later dots", "/data/timeline/1/eventType", R"("task.score.final")", R"("score.final")",
      "/timeline/0/subType");
  row("no dot: whole type is namespace", "/data/timeline/1/eventType", R"("session")", R"("session")",
      "/timeline/0/namespace");
  row("no dot: empty subType", "/data/timeline/1/eventType", R"("session")", R"("")", "/timeline/0/subType");
  row("leading dot: empty namespace", "/data/timeline/1/eventType", R"(".session.start")", R"("")",
      "/timeline/0/namespace");
  row("leading dot: rest is subType", "/data/timeline/1/eventType", R"(".session.start")", R"("session.start")",
      "/timeline/0/subType");
  row("type absent is empty", "/data/timeline/1/eventType", kAbsent, R"("")", "/timeline/0/eventType");
  row("message absent is null", "/data/timeline/0/message", kAbsent, "null", "/timeline/1/message");
  row("message kept", "/data/timeline/0/message", R"("Started")", R"("Started")", "/timeline/1/message");
  row("event data absent is empty", "/data/timeline/0/data", kAbsent, "{}", "/timeline/1/data");
  row("event data as list fails", "/data/timeline/0/data", "[]", kThrows, "/count");
}

void TestSessionModels::feedback_data() {
  addCaseColumns();
  row("rating answer", "/data/answers/0/answer", R"("4")", R"("4")", "/rating");
  // Both answers now carry the rating id, and the one listed first is returned, so 4 is expected
  // and not Slight headache.
  row("first rating answer wins", "/data/answers/1/questionId/_id", R"("684abe4ef50a89d874957e69")", R"("4")",
      "/rating");
  // The patch replaces the whole answers list while the envelope stays. The lookup must pass over
  // q-2 and reach the second entry, which shows that it goes by id and not by position.
  row("later rating answer when the first is another question", "", R"({"data":{"answers":[)"
      R"({"questionId":{"_id":"q-2","question":"Q"},"answer":"x"},)"
      R"({"questionId":{"_id":"684abe4ef50a89d874957e69","question":"R"},"answer":"5"}]}})", R"("5")", "/rating");
  row("no rating question", "/data/answers/0/questionId/_id", R"("q-9")", "null", "/rating");
  // One malformed answer rejects the complete response; the other answer is not returned on its
  // own.
  row("answer as number fails everything", "/data/answers/0/answer", "4", kThrows, "/count");
  row("question null fails", "/data/answers/0/questionId", "null", kThrows, "/count");
  row("question text missing fails", "/data/answers/1/questionId/question", kAbsent, kThrows, "/count");
  row("question as text fails", "/data/answers/1/questionId", R"("q-2")", kThrows, "/count");
  row("answers null", "/data/answers", "null", "0", "/count");
  row("no data", "/data", kAbsent, "0", "/count");
  row("data as list fails", "/data", "[]", kThrows, "/count");
  row("answers as object fail", "/data/answers", "{}", kThrows, "/count");
  row("text answer entry fails", "/data/answers/1", R"("x")", kThrows, "/count");
}

void TestSessionModels::feedbackText() {
  const auto feedback = FeedbackResponse::fromJson(json::parse(kFeedback));
  QCOMPARE(feedback.answers[1].toString(),
           QStringLiteral("FeedbackAnswer(questionId: q-2, questionText: Anything else?, answer: Slight headache)"));
  QCOMPARE(feedback.toString(),
           QStringLiteral("FeedbackResponse(answers: FeedbackAnswer(questionId: 684abe4ef50a89d874957e69, "
                          "questionText: How would you rate this session?, answer: 4), ") +
               feedback.answers[1].toString() + QLatin1Char(')'));
}

void TestSessionModels::presigned_data() {
  addCaseColumns();
  row("address", "/data/url", R"("https://files.test/b.csv")", R"("https://files.test/b.csv")");
  // A list in place of data counts as no address here, unlike in the timeline and feedback
  // answers, which throw on it. Code that uses the address must therefore test data first.
  row("data as list is none", "/data", "[]", "null");
  row("data absent is none", "/data", kAbsent, "null");
  row("address as number becomes text", "/data/url", "5", R"("5")");
  row("address null is empty", "/data/url", "null", R"("")");
}

void TestSessionModels::gameRun_data() {
  addCaseColumns();
  // The null in the patch removes trialCount, so the count is taken from the trials. Of the four
  // entries the text is dropped first, which leaves 3.
  row("trial count from trials, text dropped", "",
      R"({"trialCount":null,"trials":[{"i":1},"x",{"i":2},{"i":3}]})", "3", "/trialCount");
  row("text trial dropped", "/trials/1", R"("x")", R"([{"trialIndex":1},{"trialIndex":3}])", "/trials");
  row("trials as object are none", "/trials", R"({"i":1})", "[]");
  // Fractions are cut toward zero, which the negative row settles: rounding down would turn -2.7
  // into -3. The integer fields of the record models refuse such a number instead.
  row("schema 2.7 cut to 2", "/schemaVersion", "2.7", "2");
  row("schema -2.7 cut to -2", "/schemaVersion", "-2.7", "-2");
  row("schema absent is 1", "/schemaVersion", kAbsent, "1");
  row("schema as text fails", "/schemaVersion", R"("2")", kThrows);
  row("trial count 2.9 cut to 2", "/trialCount", "2.9", "2");
  row("summary as list fails", "/summary", "[]", kThrows);
  row("summary null is empty", "/summary", "null", "{}");
  row("run id as number fails", "/runId", "5", kThrows);
  row("task id null", "/sessionTaskId", "null", "null");
  row("start text kept as sent", "/startedAtUtc", R"("2025-03-04T09:42:10Z")", R"("2025-03-04T09:42:10Z")");
  row("start as number fails", "/startedAtUtc", "5", kThrows);
  // The fields mode, eventCount and csvUrl are missing from runView but their types are still
  // checked while reading, so the thrown error is the whole result of these rows. By contrast,
  // events may hold a plain text without failing.
  row("mode as number fails", "/mode", "5", kThrows, "/runId");
  row("event count as text fails", "/eventCount", R"("3")", kThrows, "/runId");
  row("file address as object fails", "/csvUrl", "{}", kThrows, "/runId");
  row("events of any shape ignored", "/events", R"("x")", R"("run-2")", "/runId");
}

void TestSessionModels::phantom_data() {
  QTest::addColumn<int>("trialCount");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("endReason");
  QTest::addColumn<bool>("expected");
  // A phantom has exactly zero trials and either the status partial or the end reason superseded.
  // The comparison is exact: -1 is not zero, and Partial with a capital does not match.
  QTest::newRow("partial without trials") << 0 << "partial" << "" << true;
  QTest::newRow("superseded without trials") << 0 << "completed" << "superseded" << true;
  QTest::newRow("partial with trials") << 2 << "partial" << "" << false;
  QTest::newRow("negative count") << -1 << "partial" << "superseded" << false;
  QTest::newRow("capital Partial") << 0 << "Partial" << "" << false;
  QTest::newRow("completed without trials") << 0 << "completed" << "finished" << false;
}

void TestSessionModels::phantom() {
  QFETCH(int, trialCount);
  QFETCH(QString, status);
  QFETCH(QString, endReason);
  GameRunModel run;
  run.trialCount = trialCount;
  run.status = status;
  run.endReason = endReason;
  QTEST(run.isPhantom(), "expected");
}

void TestSessionModels::viewPayload_data() {
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("hasSummary");
  QTest::addColumn<int>("trialCount");
  QTest::addColumn<bool>("forTrials");
  QTest::addColumn<bool>("expected");
  // The summary view needs a summary and then either the status completed or some trials. The two
  // aborted rows show the second condition: the same summary fails with 0 trials and passes with
  // 5.
  QTest::newRow("summary: completed without summary") << "completed" << false << 3 << false << false;
  QTest::newRow("summary: completed with summary") << "completed" << true << 0 << false << true;
  QTest::newRow("summary: aborted, summary, no trials") << "aborted" << true << 0 << false << false;
  QTest::newRow("summary: aborted, summary, five trials") << "aborted" << true << 5 << false << true;
  // For the trials view neither status nor summary matters: an aborted run with 1 trial qualifies,
  // and a completed one with a summary but 0 trials does not.
  QTest::newRow("trials: only the count counts") << "aborted" << false << 1 << true << true;
  QTest::newRow("trials: none") << "completed" << true << 0 << true << false;
}

void TestSessionModels::viewPayload() {
  QFETCH(QString, status);
  QFETCH(bool, hasSummary);
  QFETCH(int, trialCount);
  QFETCH(bool, forTrials);
  GameRunModel run;
  run.status = status;
  run.trialCount = trialCount;
  if (hasSummary) run.summary = {{"accuracy", 0.5}};
  QTEST(run.hasViewPayload(forTrials), "expected");
}

void TestSessionModels::selectViewAttempt_data() {
  QTest::addColumn<QStringList>("runs");
  QTest::addColumn<bool>("forTrials");
  QTest::addColumn<QString>("preferred");  // "<none>" for no preference
  QTest::addColumn<QString>("expected");
  const QString none = QStringLiteral("<none>");
  // An exact id wins over everything else: b has no trials, no summary and no end, yet is chosen
  // over a completed run. An id that matches no run is ignored and the normal choice applies.
  QTest::newRow("preferred run whatever its status")
      << QStringList{"a completed 11:00 - 3 y", "b partial - - 0 n"} << false << "b" << "b";
  QTest::newRow("preferred id matched untrimmed")
      << QStringList{"a completed 11:00 - 3 y", "b partial - - 0 n"} << false << " b " << "a";
  QTest::newRow("blank preference ignored")
      << QStringList{"a partial 12:00 - 0 n", "b completed 10:00 - 3 y"} << false << "  " << "b";
  QTest::newRow("unknown preference ignored")
      << QStringList{"a partial 12:00 - 0 n", "b completed 10:00 - 3 y"} << false << "zz" << "b";
  QTest::newRow("latest completed with payload")
      << QStringList{"a completed 11:00 - 3 y", "b completed 10:00 - 3 y"} << false << none << "a";
  QTest::newRow("equal ends: later in list")
      << QStringList{"a completed 10:00 - 3 y", "b completed 10:00 - 3 y"} << false << none << "b";
  // Both list orders are tried because on equal terms the later run wins, which alone would
  // explain b in the second row. In the first row it takes the start time to make a win.
  QTest::newRow("start time beats no time, timed first")
      << QStringList{"a completed - 09:00 3 y", "b completed - - 3 y"} << false << none << "a";
  QTest::newRow("start time beats no time, timed last")
      << QStringList{"a completed - - 3 y", "b completed - 09:00 3 y"} << false << none << "b";
  // Here a is completed and ends later but has no summary to show. b was aborted and ended
  // earlier, yet has 2 trials and a summary, so having a payload outranks both status and time.
  QTest::newRow("payload before a completed run without one")
      << QStringList{"a completed 12:00 - 3 n", "b aborted 10:00 - 2 y"} << false << none << "b";
  // With no payload anywhere, status decides before time: b wins as the completed run although a
  // and c end later. The next row takes the completed run away too, and then the latest end
  // decides.
  QTest::newRow("completed when nothing has a payload")
      << QStringList{"a partial 12:00 - 0 n", "b completed 10:00 - 0 n", "c aborted 11:00 - 0 n"} << false << none
      << "b";
  QTest::newRow("latest of all as last resort")
      << QStringList{"a partial 12:00 - 0 n", "b aborted 13:00 - 0 n", "c partial 11:00 - 0 n"} << false << none
      << "b";
  QTest::newRow("untimed: last one wins")
      << QStringList{"a partial - - 0 n", "b partial - - 0 n"} << false << none << "b";
  // In the trials table a has a summary but 0 trials, which is no payload there. b has 2 trials
  // and is chosen in spite of its earlier end and partial status.
  QTest::newRow("trials table: trial count decides")
      << QStringList{"a completed 12:00 - 0 y", "b partial 10:00 - 2 n"} << true << none << "b";
}

void TestSessionModels::selectViewAttempt() {
  QFETCH(QStringList, runs);
  QFETCH(bool, forTrials);
  QFETCH(QString, preferred);
  const std::optional<QString> preference =
      preferred == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(preferred);
  // The leading :: is needed, since inside the class the bare name finds this slot, which takes no
  // arguments and hides the function under test.
  QTEST(::selectViewAttempt(runsOf(runs), forTrials, preference).runId, "expected");
}

void TestSessionModels::sortAttemptsByEnd() {
  const QList<GameRunModel> runs = runsOf({"late completed 11:00 - 1 y", "untimed partial - - 0 n",
                                           "started completed - 10:00 1 y"});
  // The order is ascending. A run with no time at all comes first, and started is placed by its
  // start at 10:00 because it has no end, ahead of late at 11:00.
  QCOMPARE(idsOf(::sortAttemptsByEnd(runs)), (QStringList{"untimed", "started", "late"}));
  QCOMPARE(idsOf(runs), (QStringList{"late", "untimed", "started"}));

  // An end that is no date falls back to the start.
  GameRunModel odd = runOf("odd completed - 09:30 1 y");
  odd.endedAtUtc = QStringLiteral("not a date");
  // The run odd is passed second but must come out first, because its start at 09:30 is used and
  // precedes 10:00.
  QCOMPARE(idsOf(::sortAttemptsByEnd({runOf("ten completed 10:00 - 1 y"), odd})), (QStringList{"odd", "ten"}));
}

void TestSessionModels::report_data() {
  addCaseColumns();
  row("date held as local time", "/date", R"("2025-01-31T23:30:00Z")", R"("2025-02-01T05:00:00.000")");
  // A missing, blank or unreadable date becomes the current moment, so the date shown need not
  // come from the answer. Unlike the id and the type, the date is not trimmed: one leading blank
  // makes a good date unreadable.
  row("date absent is now", "/date", kAbsent, kNow);
  row("date blank is now", "/date", R"("   ")", kNow);
  row("date that is no date is now", "/date", R"("31/01/2025")", kNow);
  row("date with a leading blank is now", "/date", R"(" 2025-01-31T23:30:00Z")", kNow);
  row("id trimmed", "/reportId", R"("  rep-9 ")", R"("rep-9")");
  row("id number as text", "/reportId", "12", R"("12")");
  row("type absent is a dash", "/reportType", kAbsent, R"("—")");
  row("type blank is empty", "/reportType", R"("   ")", R"("")");
  row("type trimmed", "/reportType", R"(" Treatment Report ")", R"("Treatment Report")");
  // The count is read leniently: "7" as text is converted, while 7.5, a word and null give 0
  // rather than an error. A 0 can thus also mean an unreadable value.
  row("sessions as text", "/sessionsIncluded", R"("7")", "7");
  row("sessions 7.5 is 0", "/sessionsIncluded", "7.5", "0");
  row("sessions not a number is 0", "/sessionsIncluded", R"("seven")", "0");
  row("sessions null is 0", "/sessionsIncluded", "null", "0");
}

void TestSessionModels::jobStatus_data() {
  addCaseColumns();
  // No row of this table expects an error. The status code is converted from text where that works
  // and is null otherwise, so readers of the model must be ready for null.
  row("status code as text", "/statusCode", R"("202")", "202");
  row("status code unreadable is null", "/statusCode", R"("abc")", "null");
  row("status code absent is null", "/statusCode", kAbsent, "null");
  row("error text true is false", "/error", R"("true")", "false");
  row("error true", "/error", "true", "true");
  row("error absent is false", "/error", kAbsent, "false");
  row("data as list is none", "/data", "[]", "null");
  row("message absent is empty", "/message", kAbsent, R"("")");
  row("message number as text", "/message", "5", R"("5")");
  row("progress absent is none", "/data/progress", kAbsent, "null");
  row("progress as text", "/data/progress", R"("40")", "40");
  row("progress 40.5 is none", "/data/progress", "40.5", "null");
  // The completion time is optional and is dropped when it is empty, no date or a number, so a bad
  // value does not keep the job status from loading.
  row("completion empty text is none", "/data/completedAt", R"("")", "null");
  row("completion that is no date is none", "/data/completedAt", R"("done")", "null");
  row("completion as number is none", "/data/completedAt", "5", "null");
  row("job id number as text", "/data/jobId", "12", R"("12")");
  row("status absent is empty", "/data/status", kAbsent, R"("")");
}

void TestSessionModels::sessionReportRoundTrips() {
  checkRoundTrip(parserOf<SessionReportJobStatusResponse>(), kJobStatus);
  checkRoundTrip(parserOf<SessionReportDocumentResponse>(), kDocument);
  checkRoundTrip(parserOf<GenerateSessionReportResponse>(),
                 R"({"data":{"jobId":"job-1","status":"queued","sessionInstanceId":"si-7"},)"
                 R"("statusCode":202,"error":false,"message":"Report generation queued"})");
  const auto started = GenerateSessionReportResponse::fromJson(json::parse(R"({"data":{"status":"queued"}})"));
  QCOMPARE(started.data->jobId, QString());
  QCOMPARE(QString::fromStdString(GenerateSessionReportRequest{"si-7", "p2"}.toJson().dump()),
           QStringLiteral(R"({"sessionInstanceId":"si-7","patientId":"p2"})"));
}

void TestSessionModels::document_data() {
  addCaseColumns();
  row("patient absent is null", "/data/patientId", kAbsent, "null");
  row("patient number as text", "/data/patientId", "9", R"("9")");
  row("address absent is empty", "/data/pdfUrl", kAbsent, R"("")");
  row("generation as number is none", "/data/generatedAt", "5", "null");
  row("id absent is empty", "/data/_id", kAbsent, R"("")");
}

void TestSessionModels::validPdfUrl_data() {
  QTest::addColumn<QString>("pdfUrl");
  QTest::addColumn<bool>("valid");
  QTest::newRow("secure") << "https://reports.test/a.pdf" << true;
  QTest::newRow("plain") << "http://reports.test/a.pdf" << true;
  QTest::newRow("capital scheme") << "HTTPS://reports.test/a.pdf" << false;
  QTest::newRow("leading blank") << " https://reports.test/a.pdf" << false;
  QTest::newRow("other scheme") << "ftp://reports.test/a.pdf" << false;
  QTest::newRow("scheme only halfway") << "https:/reports.test/a.pdf" << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("blanks") << "   " << false;
}

void TestSessionModels::validPdfUrl() {
  QFETCH(QString, pdfUrl);
  SessionReportDocument document;
  document.pdfUrl = pdfUrl;
  QTEST(document.hasValidPdfUrl(), "valid");
}

void TestSessionModels::multiJob_data() {
  addCaseColumns();
  // This envelope is strict about the type of the status code but not about its presence: a text
  // throws, a missing key becomes 0. The job status answer converts the text and reads the missing
  // key as null.
  row("status code as text fails", "/statusCode", R"("200")", kThrows);
  row("status code absent is 0", "/statusCode", kAbsent, "0");
  row("error absent is false", "/error", kAbsent, "false");
  row("message absent is empty", "/message", kAbsent, R"("")");
  row("data absent is none", "/data", kAbsent, "null");
  row("data as list fails", "/data", "[]", kThrows);
  // The defaults for a missing key are not zero and false here: the job is taken to allow 3
  // attempts and to be alive.
  row("attempts limit absent is 3", "/data/maxAttempts", kAbsent, "3");
  row("alive absent is true", "/data/isAlive", kAbsent, "true");
  row("creation absent is now", "/data/createdAt", kAbsent, kNow);
  row("creation as number fails", "/data/createdAt", "5", kThrows);
  row("creation that is no date fails", "/data/updatedAt", R"("yesterday")", kThrows);
  row("completion null", "/data/completedAt", "null", "null");
  row("session id as number fails", "/data/sessionInstanceIds/0", "5", kThrows);
  row("session ids as text fail", "/data/sessionInstanceIds", R"("si-7")", kThrows);
  row("session ids absent are none", "/data/sessionInstanceIds", kAbsent, "[]");
  row("progress 50.0 fails", "/data/progress", "50.0", kThrows);
  row("result absent is none", "/data/result", kAbsent, "null");
  row("result as list fails", "/data/result", "[]", kThrows);
  row("result address null is empty", "/data/result/pdfUrl", "null", R"("")");
  row("result address as number fails", "/data/result/pdfUrl", "5", kThrows);
}

void TestSessionModels::treatmentReportBody() {
  TreatmentReportRequest request;
  request.protocolId = QStringLiteral("pr-1");
  request.patientId = QStringLiteral("rec-2");
  auto& o = request.doctorObservation;
  o.symptoms = {QStringLiteral("Low mood"), QStringLiteral("Insomnia")};
  o.symptomsRemarks = QStringLiteral("  mostly evenings \n");
  o.treatmentTolerability = {QStringLiteral("Mild Tingling")};
  o.treatmentTolerabilityRemarks = QStringLiteral(" none ");
  o.clinicalTrajectory = QStringLiteral("Improving");
  o.planRecommendations = QStringLiteral("Continue Current Plan");
  o.additionalRemarks = QStringLiteral("  ");
  // The parts are type, baseline, current and interpretation. Between them the two entries send
  // each score once as a number and once as text: 12 goes out as 12.0 and 7.5 as 7.5, while the
  // empty score and n/a stay texts.
  o.assessments = {{QStringLiteral("MADRS"), QStringLiteral("12"), QStringLiteral(""), QStringLiteral(" better ")},
                   {QString(), QStringLiteral("n/a"), QStringLiteral("7.5"), QString()}};
  // The functionalChange and functionalDomains fields are not set above and must still be sent, as
  // an empty text and an empty list. Remarks lose their outer blanks and line breaks, so one made
  // of blanks is sent empty.
  QCOMPARE(QString::fromStdString(request.toJson().dump()),
           QStringLiteral(R"({"protocolId":"pr-1","patientId":"rec-2","doctorObservation":{)"
                          R"("symptoms":["Low mood","Insomnia"],"symptomsRemarks":"mostly evenings",)"
                          R"("treatmentTolerability":["Mild Tingling"],"treatmentTolerabilityRemarks":"none",)"
                          R"("clinicalTrajectory":"Improving","planRecommendations":"Continue Current Plan",)"
                          R"("functionalChange":"","functionalDomains":[],"additionalRemarks":"",)"
                          R"("assessments":[{"type":"MADRS","baselineScore":12.0,"currentScore":"",)"
                          R"("interpretation":"better"},{"type":"","baselineScore":"n/a","currentScore":7.5,)"
                          R"("interpretation":""}]}})"));
}

void TestSessionModels::treatmentReportScores_data() {
  QTest::addColumn<QString>("entered");
  QTest::addColumn<QString>("sent");
  QTest::newRow("whole number as real") << "7" << "7.0";
  QTest::newRow("fraction") << "7.25" << "7.25";
  QTest::newRow("negative") << "-3" << "-3.0";
  // Blanks around the entry do not hinder the conversion, but 12a must stay text, since the whole
  // entry has to be a number and not just its beginning.
  QTest::newRow("blanks around a number") << " 12 " << "12.0";
  QTest::newRow("untouched") << "" << R"("")";
  QTest::newRow("not a number") << "12a" << R"("12a")";
  // Qt converts inf to an infinite double, but JSON has no such number and nlohmann json would
  // dump it as null. Sending the text keeps what was entered.
  QTest::newRow("not finite stays text") << "inf" << R"("inf")";
}

void TestSessionModels::treatmentReportScores() {
  QFETCH(QString, entered);
  TreatmentReportObservation o;
  o.assessments = {{QStringLiteral("CGI"), entered, entered, QString()}};
  const ordered_json item = o.toJson()["assessments"][0];
  QTEST(QString::fromStdString(item["baselineScore"].dump()), "sent");
  QTEST(QString::fromStdString(item["currentScore"].dump()), "sent");
}

void TestSessionModels::freshLiveState() {
  const QDateTime before = QDateTime::currentDateTime();
  // Two states are made so that changing the first can show that the second has its own values and
  // shares none of them.
  SessionData first = initSessionDataModel();
  const SessionData second = initSessionDataModel();
  QVERIFY(first.startedAt >= before && first.startedAt <= QDateTime::currentDateTime());
  first.deviceSerialNumber = QStringLiteral("HB-0042");
  first.patientStartedSession = true;
  QCOMPARE(second.deviceSerialNumber, QStringLiteral("-"));
  QVERIFY(!second.patientStartedSession);
  QVERIFY(!second.backgroundedAt.has_value());

  const SessionData::Fields fields = second.toJson();
  QCOMPARE(fields.size(), 30);
  // The fields are searched one by one as name and value pairs. A missing name gives an invalid
  // QVariant, whose empty text fails the text comparisons below.
  const auto at = [&fields](const char* key) {
    for (const auto& [name, value] : fields) {
      if (name == QLatin1String(key)) return value;
    }
    return QVariant();
  };
  QCOMPARE(at("connection_status").toString(), QStringLiteral("idle"));
  QCOMPARE(at("patient_id").toString(), QStringLiteral("-"));
  QCOMPARE(at("device_serial_number").toString(), QStringLiteral("-"));
  QCOMPARE(at("pre-eeg_status").toString(), QStringLiteral("pending"));
  QCOMPARE(at("mode").value<EnumSessionState>(), EnumSessionState::idle);
  QCOMPARE(at("started_at").toDateTime(), second.startedAt);
}

void TestSessionModels::liveStateWritesItsOwnKeys() {
  SessionData state = initSessionDataModel();
  state.tdcsProgress = 0.5;
  state.preEegProgress = 0.9;
  state.mode = EnumSessionState::postEEG;
  state.lastOnline = QStringLiteral("2025-03-04T09:30:00Z");
  state.tdcsDuration = 20;
  QStringList keys;
  QVariantList values;
  for (const auto& [key, value] : state.toJson()) {
    keys << key;
    values << value;
  }
  // Both spelling and order are checked. The names mix styles, with a hyphen in pre-eeg_status and
  // underscores in pre_eeg_uploaded, so a new or changed key has to be repeated here exactly.
  QCOMPARE(keys, (QStringList{"connection_status", "patient_id", "patient_name", "mode", "started_at", "time_elapsed",
                              "interrupted_seconds", "session_duration", "battery", "progress", "isCharging",
                              "patientStartedSession", "sessionPausedAt", "session_number", "session_instanceId",
                              "total_sessions", "current_task", "current_intensity", "current_device_mode",
                              "device_serial_number", "eeg_required", "pre_eeg_uploaded", "post_eeg_uploaded",
                              "tdcs_uploaded", "pre-eeg_progress", "post-eeg_progress", "tdcs_progress",
                              "pre-eeg_status", "post-eeg_status", "tdcs_status"}));
  // The state holds 0.5 and 0.9, but the written progress is pinned to 0. A missing key would make
  // indexOf() return -1, so the key comparison has to come first and end the test if it fails.
  QCOMPARE(values[keys.indexOf("tdcs_progress")], QVariant(0));
  QCOMPARE(values[keys.indexOf("pre-eeg_progress")], QVariant(0));
  QCOMPARE(values[keys.indexOf("mode")].value<EnumSessionState>(), EnumSessionState::postEEG);
}

void TestSessionModels::headbandRemoved_data() {
  QTest::addColumn<QList<int>>("qualities");  // F7, Fp1, Fp2, F8 as EnumElectrodeQuality indexes
  QTest::addColumn<bool>("removed");
  const int critical = int(EnumElectrodeQuality::critical);
  const int unknown = int(EnumElectrodeQuality::unknown);
  const int poor = int(EnumElectrodeQuality::poor);
  // Removal needs all four of these electrodes to be critical. Three are not enough, be the fourth
  // unknown or poor.
  QTest::newRow("all four critical") << QList<int>{critical, critical, critical, critical} << true;
  QTest::newRow("three critical, one unknown") << QList<int>{critical, critical, critical, unknown} << false;
  QTest::newRow("first one poor") << QList<int>{poor, critical, critical, critical} << false;
  // Electrodes that have not been rated yet are unknown, which does not count as critical, so a
  // fresh state is not taken for a removed headband.
  QTest::newRow("fresh") << QList<int>{unknown, unknown, unknown, unknown} << false;
}

void TestSessionModels::headbandRemoved() {
  QFETCH(QList<int>, qualities);
  ImpedanceData impedance(15000, 15000, 15000, 15000, 15000, 15000, 15000, 15000);
  impedance.qualityF7 = EnumElectrodeQuality(qualities[0]);
  impedance.qualityFp1 = EnumElectrodeQuality(qualities[1]);
  impedance.qualityFp2 = EnumElectrodeQuality(qualities[2]);
  impedance.qualityF8 = EnumElectrodeQuality(qualities[3]);
  QTEST(impedance.headbandRemoved(), "removed");
}

void TestSessionModels::impedanceWritesTheEightImpedances() {
  // Eight different numbers make a swapped pair visible. The order is F7, Fp1, Fp2, F8, F3, F4,
  // left mastoid, right mastoid, so 3 belongs to Fp2 until 12.5 overwrites it.
  ImpedanceData impedance(1, 2, 3, 4, 5, 6, 7, 8);
  QCOMPARE(impedance.qualityF8, EnumElectrodeQuality::unknown);
  impedance.electrodeFp2 = 12.5;
  // The quality is set and must not show up in the output: the expected text has the eight
  // impedances and nothing else.
  impedance.qualityFp2 = EnumElectrodeQuality::good;
  QCOMPARE(QString::fromStdString(impedance.toJson().dump()),
           QStringLiteral(R"({"f7":1.0,"fp1":2.0,"fp2":12.5,"f8":4.0,"f3":5.0,"f4":6.0,"left_mastoid":7.0,)"
                          R"("right_mastoid":8.0})"));
}

void TestSessionModels::errorStageIsOptional() {
  // Without the last argument the stage is an empty optional, not some default stage, so code that
  // uses it has to test for it first.
  const SessionErrorModel plain(3, EnumErrorProtocol::lowBattery, QStringLiteral("Low battery"), QStringLiteral("Charge"));
  QVERIFY(!plain.stage.has_value());
  const SessionErrorModel away(3, EnumErrorProtocol::patientAppBackgrounded, QStringLiteral("Away"), QStringLiteral("Back"),
                               PatientInactiveStage::terminateCta);
  QCOMPARE(away.stage, std::optional<PatientInactiveStage>(PatientInactiveStage::terminateCta));
}

// The macro starts the tests with a QCoreApplication, so no display is needed. The moc include
// after it is required because a Q_OBJECT class declared in a .cpp file needs its generated code
// in the same file.
QTEST_GUILESS_MAIN(TestSessionModels)
#include "tst_session_models.moc"
