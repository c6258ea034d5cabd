#include <QCoro/QCoroTask>
#include <QTest>

#include "core/utils/app_logger.h"
#include "data/dto/treatment_report_request.h"
#include "data/repositories/game_run_repository.h"
#include "data/repositories/session_instance_repository.h"
#include "data/repositories/session_report_repository.h"
#include "state/api_client_controller.h"
#include "state/doctor_controller.h"
#include "support/api_fixture.h"
#include "support/session_routes.h"

namespace {
// The complete authorization value, scheme word included, since the header is compared byte for
// byte with what the backend received.
const QByteArray kToken = "Doctor demo-token-1";

// An answer with a status and no body at all, for which std::nullopt stands. The data tables ask
// for it with a marker text in their body column, and the tests translate that marker into this
// call.
StandInBackend::Answer noBody(int status = 200) {
  StandInBackend::Answer a;
  a.status = status;
  a.body = std::nullopt;
  return a;
}

// The text of the error a throwing call ends with, or "<none>".
// Caught inside a coroutine: waitFor itself does not hand an exception on.
template <class T>
QCoro::Task<QString> errorOf(QCoro::Task<T> task) {
  try {
    // The result is dropped: a call that succeeds is told from one that throws only by the marker
    // text returned at the end.
    co_await std::move(task);
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
  co_return QStringLiteral("<none>");
}

// Blocks until errorOf has turned the outcome into text. The task is moved along because a QCoro
// task cannot be copied. Tests that care only about the request sent also use it and ignore the
// text, so it does not matter to them how the call ends.
template <class T>
QString thrownBy(QCoro::Task<T> task) {
  return QCoro::waitFor(errorOf(std::move(task)));
}
}  // namespace

class TestSessionRepository : public QObject {
  Q_OBJECT
 private:
  // Owns the backend, the HTTP client and the recorders for snacks and dialogs, so replacing it
  // also drops scripted answers and recorded requests.
  std::unique_ptr<ApiFixture> _f;
  // The installed routes read this object when a request arrives, which is why
  // feedbackThatDoesNotReadThrows can alter it after init(). It has to stay alive as long as the
  // backend; cleanup() drops the fixture while this member still exists.
  SessionDemoData _demo;

  // Hands out a function rather than a token, so the doctor's token is looked up when a repository
  // calls it and not when the repository is built.
  static std::function<QString()> token() {
    return [] { return DoctorController::to().token(); };
  }
  HttpClient& client() { return _f->api().client(); }
  // This and the two helpers below return a temporary that lives until the end of the full
  // expression. Wait for the task in the same statement, or keep the repository in a named
  // variable; a task stored for later could resume on a destroyed object.
  SessionInstanceRepository instances() { return SessionInstanceRepository(client(), token()); }
  GameRunRepository runs() { return GameRunRepository(client(), token()); }
  SessionReportRepository reports() { return SessionReportRepository(client(), token()); }
  StandInBackend& backend() { return _f->backend(); }
  // Needs at least one recorded request, as there is no last element in an empty list. It returns
  // a copy, so a request kept in a variable stays the same when later calls add more.
  StandInBackend::Request last() { return backend().requests().last(); }

  // A failed QCOMPARE returns from this helper only. The test is marked as failed, but the caller
  // carries on with its next line.
  void checkJsonHeaders(const StandInBackend::Request& r) {
    QCOMPARE(r.header("accept"), std::optional<QByteArray>("application/json"));
    QCOMPARE(r.header("content-type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(r.header("authorization"), std::optional<QByteArray>(kToken));
  }

 private slots:
  // Qt Test calls this before each test function and, for data-driven tests, before each row. The
  // fixture comes first because the routes are installed on the backend it owns.
  void init() {
    _f = std::make_unique<ApiFixture>();
    _demo = SessionDemoData::standard();
    installSessionRoutes(backend(), _demo);
    _f->useToken();
  }
  void cleanup() { _f.reset(); }

  // --- session instances ---

  void timelineArrivesInTimeOrder() {
    const auto events = QCoro::waitFor(instances().getSessionTimelineEvents(QStringLiteral("si-7")));
    QCOMPARE(events.size(), 8);
    // Compares neighbours from the second event on; events with equal timestamps are allowed.
    for (qsizetype i = 1; i < events.size(); ++i) QVERIFY(events[i - 1].timestamp <= events[i].timestamp);
    // The backend listed the score after the stimulation's end.
    QCOMPARE(events[5].eventType, QStringLiteral("task.score"));
    QCOMPARE(events[3].message, std::optional<QString>(QStringLiteral("Stimulation started at 2.0 mA")));
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-instance/si-7/timeline"));
    QCOMPARE(last().header("authorization"), std::optional<QByteArray>(kToken));
  }

  void throwingCallsKeepTheIdAsGiven() {
    // The id is neither trimmed nor split: the leading space becomes %20 and the slash %2F, so the
    // whole id stays one path segment. The presigned-url, game run and report job calls trim
    // theirs instead.
    thrownBy(instances().getSessionTimelineEvents(QStringLiteral(" si 7/a")));
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-instance/%20si%207%2Fa/timeline"));
    thrownBy(instances().getFeedback(QStringLiteral(" si-7")));
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/feedback/session-instance/%20si-7"));
  }

  // A signal-quality event lists its channels as the device sent them, not
  // sorted by name as a reader that sorts its keys would give them.
  void timelineChannelsKeepTheOrderReceived() {
    // Takes the place of the standard timeline route for this test; the next init() brings the
    // standard one back.
    backend().script("GET", "/api/v3/session-instance/:id/timeline",
                     StandInBackend::raw(200, QByteArray(R"({"data":{"timeline":[{"eventType":"device.signal_quality",)"
                                                         R"("timestamp":"2025-03-07T09:05:00Z","data":{"channels":{)"
                                                         R"("F7":{"quality":"good"},"Fp1":{"quality":"good"},)"
                                                         R"("Fp2":{"quality":"poor"},"F8":{"quality":"good"}}}}]}})")));
    const auto events = QCoro::waitFor(instances().getSessionTimelineEvents(QStringLiteral("si-7")));
    QCOMPARE(events.size(), 1);
    QStringList names;
    for (auto it = events[0].data.at("channels").begin(); it != events[0].data.at("channels").end(); ++it) {
      names << QString::fromStdString(it.key());
    }
    // Sorted keys would come out as F7, F8, Fp1, Fp2, because the character 8 sorts before p.
    // Having F8 last is what tells the received order from a sorted one.
    QCOMPARE(names, (QStringList{"F7", "Fp1", "Fp2", "F8"}));
  }

  void timelineFailuresThrowQuietly_data() {
    // Four rows answer 200 but break at different depths: the type of the whole body, its syntax,
    // the data member and the timeline member. They must end in the same error prefix as the real
    // 500 in the last row.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("body is a list") << 200 << QByteArray("[1,2]");
    QTest::newRow("body is not JSON") << 200 << QByteArray("<html>");
    QTest::newRow("data is a list") << 200 << QByteArray(R"({"error":false,"data":[]})");
    QTest::newRow("timeline is an object") << 200 << QByteArray(R"({"data":{"timeline":{}}})");
    QTest::newRow("server error") << 500 << QByteArray(R"({"statusCode":500,"error":true,"message":"boom"})");
  }
  void timelineFailuresThrowQuietly() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    backend().script("GET", "/api/v3/session-instance/:id/timeline", StandInBackend::raw(status, body));
    // The log is reached through static calls and can still hold lines from earlier tests, so the
    // test compares against a snapshot instead of expecting an empty log.
    const QStringList logBefore = AppLogger::recentLines();
    const QString error = thrownBy(instances().getSessionTimelineEvents(QStringLiteral("si-7")));
    // Only the prefix is fixed, since the rest of the text depends on the cause. QVERIFY2 prints
    // the whole text when the check fails.
    QVERIFY2(error.startsWith(QStringLiteral("Failed to fetch session timeline: ")), qPrintable(error));
    QVERIFY(_f->snacks.shown.isEmpty());
    QCOMPARE(AppLogger::recentLines(), logBefore);
  }

  void timelineOfflineThrowsAfterTheDialog() {
    // Being offline shows one dialog through the gate, and the call still throws with the usual
    // prefix. A caller therefore has to handle the exception even though the user has already been
    // told.
    _f->gate.online = false;
    const QString error = thrownBy(instances().getSessionTimelineEvents(QStringLiteral("si-7")));
    QVERIFY2(error.startsWith(QStringLiteral("Failed to fetch session timeline: ")), qPrintable(error));
    QCOMPARE(_f->gate.dialogsShown, 1);
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void feedbackGivesTheRating() {
    const auto feedback = QCoro::waitFor(instances().getFeedback(QStringLiteral("si-7")));
    QCOMPARE(feedback.answers.size(), 2);
    QCOMPARE(feedback.answerForQuestion(), std::optional<QString>(QStringLiteral("4")));
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/feedback/session-instance/si-7"));
    QVERIFY(QCoro::waitFor(instances().getFeedback(QStringLiteral("si-8"))).answers.isEmpty());
  }

  void feedbackThatDoesNotReadThrows() {
    // The second answer becomes a number instead of text. One such answer makes the whole feedback
    // fail; it is neither converted to "4" nor skipped.
    _demo.feedback["si-7"][1]["answer"] = 4;
    const QString error = thrownBy(instances().getFeedback(QStringLiteral("si-7")));
    QVERIFY2(error.startsWith(QStringLiteral("Failed to fetch feedback: ")), qPrintable(error));
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void presignedUrlSendsTheTrimmedAddress() {
    // Both arguments lose their outer whitespace, the newline included, before one goes into the
    // path and the other into the body.
    const auto url = QCoro::waitFor(
        instances().getPresignedUrl(QStringLiteral(" si-7 "), QStringLiteral("  tasks/si-7/st-1.csv\n")));
    QVERIFY(url.has_value());
    QVERIFY(url->startsWith(backend().baseUrl() + QStringLiteral("/storage/")));
    const auto sent = last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.rawPath, QStringLiteral("/api/v3/session-instance/si-7/presigned-url"));
    // Compared as exact bytes, so the key name and the compact form without spaces are both fixed
    // here.
    QCOMPARE(sent.body, QByteArray(R"({"url":"tasks/si-7/st-1.csv"})"));
    checkJsonHeaders(sent);
  }

  void presignedUrlNeedsBothValues_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("address");
    QTest::newRow("blank id") << "   " << "tasks/si-7/st-1.csv";
    QTest::newRow("blank address") << "si-7" << " \t";
    QTest::newRow("both empty") << "" << "";
  }
  void presignedUrlNeedsBothValues() {
    QFETCH(QString, id);
    QFETCH(QString, address);
    QVERIFY(!QCoro::waitFor(instances().getPresignedUrl(id, address)).has_value());
    // The empty result alone would not prove much, as a failed request gives the same. The empty
    // request list shows that the blank value was caught before anything was sent.
    QVERIFY(backend().requests().isEmpty());
  }

  void presignedUrlAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");  // "<none>": no body at all
    QTest::addColumn<QString>("url");      // "<none>": no address
    QTest::addColumn<QStringList>("shown");
    const QString none = QStringLiteral("<none>");
    // An address that is present but empty is reported as no address, so callers never receive an
    // empty string from this answer.
    QTest::newRow("empty address") << 200 << QByteArray(R"({"error":false,"data":{"url":""}})") << none << QStringList();
    // A missing error key is read as success; only the address in data decides the result.
    QTest::newRow("no error key still counts") << 200 << QByteArray("{\"data\":{\"url\":\"https://f.test/a\"}}")
                                               << "https://f.test/a" << QStringList();
    QTest::newRow("data as list") << 200 << QByteArray(R"({"error":false,"data":["x"]})") << none << QStringList();
    // A refusal inside a 200 answer is shown with the number, as "Error 200: File expired". The
    // 404 row below shows the message without one, as "Error File not found", so the two paths
    // build their texts differently.
    QTest::newRow("refused in the envelope")
        << 200 << QByteArray(R"({"statusCode":200,"error":true,"message":"File expired"})") << none
        << QStringList{"Error 200: File expired"};
    QTest::newRow("no body") << 200 << QByteArray("<none>") << none << QStringList();
    QTest::newRow("bad status") << 404 << QByteArray(R"({"statusCode":404,"error":true,"message":"File not found"})")
                                << none << QStringList{"Error File not found"};
  }
  void presignedUrlAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, url);
    const auto answer = body == "<none>" ? noBody(status) : StandInBackend::raw(status, body);
    backend().script("POST", "/api/v3/session-instance/:id/presigned-url", answer);
    const auto result = QCoro::waitFor(instances().getPresignedUrl(QStringLiteral("si-7"), QStringLiteral("a.csv")));
    // An absent address is turned into the marker text, so a single string column can describe
    // both outcomes.
    QCOMPARE(result.value_or(QStringLiteral("<none>")), url);
    // QTEST compares with the named data column directly, which is why "shown" has no QFETCH
    // above.
    QTEST(_f->snacks.texts(), "shown");
  }

  void noBodyIsNotEvenLogged() {
    // Together with the "no body" row above, this fixes the quietest outcome: an empty result, no
    // snack and no log line.
    backend().script("POST", "/api/v3/session-instance/:id/presigned-url", noBody());
    const QStringList logBefore = AppLogger::recentLines();
    QVERIFY(!QCoro::waitFor(instances().getPresignedUrl(QStringLiteral("si-7"), QStringLiteral("a.csv"))));
    QCOMPARE(AppLogger::recentLines(), logBefore);
  }

  // --- game runs ---

  void runsOfASessionInstance() {
    const auto list = QCoro::waitFor(runs().listBySessionInstance(QStringLiteral("  si-7 ")));
    QVERIFY(list.has_value());
    QCOMPARE(list->size(), 3);
    QCOMPARE((*list)[0].runId, QStringLiteral("run-1"));
    QVERIFY((*list)[0].isPhantom());
    // The list leaves the trials out; the count still comes from the backend.
    QCOMPARE((*list)[1].trialCount, 3);
    QVERIFY((*list)[1].trials.isEmpty());
    const auto sent = last();
    QCOMPARE(sent.path, QStringLiteral("/api/v3/game-runs"));
    // Here the id travels as a query item, not in the path, and it arrives already trimmed.
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("sessionInstanceId")), QStringLiteral("si-7"));
    checkJsonHeaders(sent);
  }

  void runListAnswers_data() {
    QTest::addColumn<QByteArray>("body");  // "<none>": no body at all
    QTest::addColumn<int>("count");        // -1: no list
    QTest::addColumn<bool>("logged");
    QTest::newRow("empty list") << QByteArray(R"({"error":false,"data":[]})") << 0 << false;
    // Entries that are not objects are skipped: of the object, the text and the null, one run
    // remains and nothing is logged.
    QTest::newRow("no error key") << QByteArray(R"({"data":[{"runId":"r"},"x",null]})") << 1 << false;
    // A data member of the wrong type gives no list at all, which the caller can tell from the
    // empty list in the first row.
    QTest::newRow("data as object") << QByteArray(R"({"error":false,"data":{"runId":"r"}})") << -1 << false;
    QTest::newRow("refused") << QByteArray(R"({"statusCode":200,"error":true,"message":"No access"})") << -1 << false;
    QTest::newRow("no body") << QByteArray("<none>") << -1 << false;
    // An object that cannot be read is treated more strictly than a non-object entry. The numeric
    // runId loses the whole list, the good run "a" included, and this is the one row that leaves a
    // log line.
    QTest::newRow("one bad run spoils the list")
        << QByteArray(R"({"error":false,"data":[{"runId":"a"},{"runId":7}]})") << -1 << true;
  }
  void runListAnswers() {
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(bool, logged);
    backend().script("GET", "/api/v3/game-runs", body == "<none>" ? noBody() : StandInBackend::raw(200, body));
    const QStringList logBefore = AppLogger::recentLines();
    const auto list = QCoro::waitFor(runs().listBySessionInstance(QStringLiteral("si-7")));
    QCOMPARE(list ? int(list->size()) : -1, count);
    // Holds for the refused row too: a refusal that the presigned-url call would show as a snack
    // stays silent here.
    QVERIFY(_f->snacks.shown.isEmpty());
    QCOMPARE(AppLogger::recentLines() != logBefore, logged);
  }

  void runRequestFailuresAreSilent_data() {
    QTest::addColumn<bool>("timeOut");
    QTest::newRow("time-out") << true;
    QTest::newRow("error status") << false;
  }
  void runRequestFailuresAreSilent() {
    QFETCH(bool, timeOut);
    // A copy of the client with a 200 ms receive limit keeps the stalled row short. The copy must
    // outlive the repository built on it below, and the fixture's own client keeps its normal
    // limits.
    HttpOptions options = client().options();
    options.receiveTimeoutMs = 200;
    const auto quick = client().copyWith(options);
    StandInBackend::Answer answer = StandInBackend::failure(503, "Unavailable");
    // One answer serves both rows: stalled, it runs into the receive limit; otherwise the 503
    // arrives at once.
    answer.stall = timeOut;
    backend().script("GET", "/api/v3/game-runs", answer);
    const QStringList logBefore = AppLogger::recentLines();
    QVERIFY(!QCoro::waitFor(GameRunRepository(*quick, token()).listBySessionInstance(QStringLiteral("si-7"))));
    QVERIFY(_f->snacks.shown.isEmpty());
    QCOMPARE(AppLogger::recentLines(), logBefore);
  }

  void runByIdComesWithTrials() {
    const auto run = QCoro::waitFor(runs().getByRunId(QStringLiteral(" run-2\t")));
    QVERIFY(run.has_value());
    QCOMPARE(run->trials.size(), 3);
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/game-runs/run-2"));
    checkJsonHeaders(last());

    // The braces nest as list, object and key-value pair, giving a list that holds one run. A call
    // for a single run does not pick the first item out of a list; it returns nothing.
    backend().script("GET", "/api/v3/game-runs/:runId", StandInBackend::ok(json::array({{{"runId", "run-2"}}})));
    QVERIFY(!QCoro::waitFor(runs().getByRunId(QStringLiteral("run-2"))));
    QVERIFY(!QCoro::waitFor(runs().getByRunId(QStringLiteral("missing"))));
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void blankRunIdsSendNothing() {
    QVERIFY(!QCoro::waitFor(runs().getByRunId(QStringLiteral("  "))));
    // A null QString is treated like a blank one.
    QVERIFY(!QCoro::waitFor(runs().listBySessionInstance(QString())));
    QVERIFY(backend().requests().isEmpty());
  }

  // --- session reports ---

  void reportsOfAPatient() {
    const auto list = QCoro::waitFor(reports().getReportsByPatientId(QStringLiteral("p2")));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].reportId, QStringLiteral("rep-si-7"));
    QCOMPARE(list[1].sessionsIncluded, 10);
    QCOMPARE(list[2].reportType, QStringLiteral("—"));
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-report/patient/p2/reports"));
    checkJsonHeaders(last());
  }

  void reportListShapes_data() {
    QTest::addColumn<QByteArray>("body");  // "<none>": no body at all
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("shown");
    // The call returns a plain list, so a malformed answer looks the same as a patient without
    // reports. Only a refusal can be told apart, through its snack.
    QTest::newRow("no reports key") << QByteArray(R"({"error":false,"data":{}})") << 0 << QStringList();
    QTest::newRow("reports as object") << QByteArray(R"({"error":false,"data":{"reports":{}}})") << 0 << QStringList();
    QTest::newRow("data as list") << QByteArray(R"({"error":false,"data":[{"reportId":"a"}]})") << 0 << QStringList();
    // Counts the objects only: "a", "c" and the empty object make 3, while the text and the null
    // are skipped. An object without any fields still becomes a report.
    QTest::newRow("three objects, a text and a null")
        << QByteArray(R"({"data":{"reports":[{"reportId":"a"},"b",{"reportId":"c"},null,{}]}})") << 3 << QStringList();
    QTest::newRow("refused") << QByteArray(R"({"statusCode":200,"error":true,"message":"Patient not found"})") << 0
                             << QStringList{"Error 200: Patient not found"};
    QTest::newRow("no body") << QByteArray("<none>") << 0 << QStringList();
  }
  void reportListShapes() {
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    backend().script("GET", "/api/v3/session-report/patient/:id/reports",
                     body == "<none>" ? noBody() : StandInBackend::raw(200, body));
    QCOMPARE(QCoro::waitFor(reports().getReportsByPatientId(QStringLiteral("p2"))).size(), count);
    QTEST(_f->snacks.texts(), "shown");
  }

  void reportAddress_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("url");  // "<none>": no address
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("logged");
    const QString none = QStringLiteral("<none>");
    QTest::newRow("address") << QByteArray("{\"error\":false,\"data\":{\"pdfUrl\":\"https://r.test/a.pdf\"}}")
                             << "https://r.test/a.pdf" << QStringList() << false;
    // A null pdfUrl is a normal answer and leaves no log line. A null data member or a numeric
    // address is logged but not shown, and a refusal is both logged and shown.
    QTest::newRow("no address") << QByteArray(R"({"error":false,"data":{"pdfUrl":null}})") << none << QStringList()
                                << false;
    QTest::newRow("data null") << QByteArray(R"({"error":false,"data":null})") << none << QStringList() << true;
    QTest::newRow("address as number") << QByteArray(R"({"error":false,"data":{"pdfUrl":5}})") << none
                                       << QStringList() << true;
    QTest::newRow("refused") << QByteArray(R"({"statusCode":200,"error":true,"message":"Report not ready"})") << none
                             << QStringList{"Error 200: Report not ready"} << true;
  }
  void reportAddress() {
    QFETCH(QByteArray, body);
    QFETCH(QString, url);
    QFETCH(bool, logged);
    backend().script("GET", "/api/v3/session-report/download/:id", StandInBackend::raw(200, body));
    const QStringList logBefore = AppLogger::recentLines();
    const auto result = QCoro::waitFor(reports().getUrlOfReport(QStringLiteral("rep 1")));
    QCOMPARE(result.value_or(QStringLiteral("<none>")), url);
    QTEST(_f->snacks.texts(), "shown");
    QCOMPARE(AppLogger::recentLines() != logBefore, logged);
    // The inner space of the report id is kept and sent as %20.
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-report/download/rep%201"));
  }

  void sessionReportJobRunsToItsDocument() {
    // Kept in a named variable because the same repository serves the start, both polls and the
    // fetch of the document.
    auto repo = reports();
    const auto started = QCoro::waitFor(repo.generateReport(QStringLiteral("  p2 "), QStringLiteral(" si-8\n")));
    QVERIFY(started && started->data);
    QCOMPARE(started->statusCode, std::optional<qint64>(202));
    const auto sent = last();
    QCOMPARE(sent.rawPath, QStringLiteral("/api/v3/session-report/generate"));
    // The session comes before the patient in the body although the arguments are passed the other
    // way round. As the comparison is on bytes, changing the key order breaks this test.
    QCOMPARE(sent.body, QByteArray(R"({"sessionInstanceId":"si-8","patientId":"p2"})"));
    checkJsonHeaders(sent);

    // Padded with spaces on purpose, so the path check below also proves that the job id is
    // trimmed.
    const QString jobId = QStringLiteral(" ") + started->data->jobId + QStringLiteral(" ");
    // The backend moves the job on with each status request: the first reports 50, the second
    // reports completion. An extra poll in between would upset the checks that follow.
    const auto halfway = QCoro::waitFor(repo.getJobStatus(jobId));
    QCOMPARE(halfway->data->progress, std::optional<qint64>(50));
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-report/job/") + started->data->jobId);
    const auto done = QCoro::waitFor(repo.getJobStatus(jobId));
    QCOMPARE(done->data->status, QStringLiteral("completed"));
    QVERIFY(done->data->completedAt.has_value());

    // Must come after the job has completed. Without that job si-8 has no document, as
    // missingDocumentShowsTheServerMessage shows.
    const auto document = QCoro::waitFor(repo.getReportBySessionInstance(QStringLiteral(" si-8 ")));
    QVERIFY(document && document->data);
    QVERIFY(document->data->hasValidPdfUrl());
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-report/session/si-8"));
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void reportStartAnswers_data() {
    QTest::addColumn<QByteArray>("body");  // "<none>": no body at all
    QTest::addColumn<bool>("started");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("refused") << QByteArray(R"({"statusCode":200,"error":true,"message":"Session not completed"})")
                             << false << QStringList{"Error 200: Session not completed"};
    QTest::newRow("no body") << QByteArray("<none>") << false << QStringList();
    // Started means that an answer was accepted, not that it names a job: this data has no jobId
    // and still counts.
    QTest::newRow("no error key counts") << QByteArray(R"({"data":{"status":"queued"}})") << true << QStringList();
    // Only a boolean true in error is a refusal. The text "true" is not one, and even with data
    // null the call returns a value, so callers must check data separately.
    QTest::newRow("error as text counts") << QByteArray(R"({"error":"true","data":null})") << true << QStringList();
  }
  void reportStartAnswers() {
    QFETCH(QByteArray, body);
    backend().script("POST", "/api/v3/session-report/generate",
                     body == "<none>" ? noBody() : StandInBackend::raw(200, body));
    const auto started = QCoro::waitFor(reports().generateReport(QStringLiteral("p2"), QStringLiteral("si-7")));
    QTEST(started.has_value(), "started");
    QTEST(_f->snacks.texts(), "shown");
  }

  void blankReportIdsSendNothing() {
    auto repo = reports();
    // One blank value out of the two is enough to stop the request, whichever argument it is.
    QVERIFY(!QCoro::waitFor(repo.generateReport(QStringLiteral("   "), QStringLiteral("si-7"))));
    QVERIFY(!QCoro::waitFor(repo.generateReport(QStringLiteral("p2"), QString())));
    QVERIFY(!QCoro::waitFor(repo.getJobStatus(QStringLiteral(" "))));
    QVERIFY(!QCoro::waitFor(repo.getReportBySessionInstance(QString())));
    QVERIFY(backend().requests().isEmpty());
  }

  void missingDocumentShowsTheServerMessage() {
    QVERIFY(!QCoro::waitFor(reports().getReportBySessionInstance(QStringLiteral("si-8"))));
    QCOMPARE(_f->snacks.texts(), QStringList{"Error Report not found"});
  }

  // --- treatment report requests ---

  void treatmentReportStartsAndFinishes() {
    // No repository takes part here: TreatmentReportWire builds the requests and reads the
    // answers, and the plain client sends them in between.
    TreatmentReportRequest body;
    body.protocolId = QStringLiteral("pr-1");
    body.patientId = QStringLiteral("rec-2");
    body.doctorObservation.symptoms = {QStringLiteral("Low mood")};
    const QString signIn = DoctorController::to().token();
    const HttpResponse start = QCoro::waitFor(client().send(TreatmentReportWire::startRequest(body, signIn)));
    const auto jobId = TreatmentReportWire::startedJobId(start);
    QVERIFY(jobId.has_value());
    const auto sent = last();
    QCOMPARE(sent.rawPath, QStringLiteral("/api/v3/session-report/multi/generate"));
    QCOMPARE(sent.header("content-type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(sent.header("authorization"), std::optional<QByteArray>(kToken));
    // Both bodies are dumped to text before comparing, so a mismatch prints their content.
    QCOMPARE(QByteArray::fromStdString(sent.json().dump()), QByteArray::fromStdString(json(body.toJson()).dump()));

    // Declared outside the loop so that the last answer survives it. Two polls are made, and only
    // the second, by which the job is finished, is checked.
    std::optional<MultisessionJob> job;
    for (int poll = 0; poll < 2; ++poll) {
      job = TreatmentReportWire::jobStateOf(
          QCoro::waitFor(client().send(TreatmentReportWire::jobStateRequest(*jobId, signIn))));
    }
    QCOMPARE(last().rawPath, QStringLiteral("/api/v3/session-report/multi/job/") + *jobId);
    QVERIFY(job && job->data && job->data->result);
    // This job reports its state in capitals, whereas the session report job above uses
    // "completed" in lower case.
    QCOMPARE(job->data->status, QStringLiteral("COMPLETED"));
    QVERIFY(job->data->result->pdfUrl.startsWith(QStringLiteral("https://")));
  }

  void treatmentReportAnswersThatDoNotCount_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The body is complete and names a job, so the status alone rules it out: a start counts only
    // with 202. The other rows have that status and fail on the job id.
    QTest::newRow("start answered 200") << 200 << QByteArray(R"({"data":{"jobId":"mjob-9"}})");
    QTest::newRow("no job id") << 202 << QByteArray(R"({"data":{"status":"QUEUED"}})");
    QTest::newRow("empty job id") << 202 << QByteArray(R"({"data":{"jobId":""}})");
    QTest::newRow("job id as number") << 202 << QByteArray(R"({"data":{"jobId":9}})");
  }
  void treatmentReportAnswersThatDoNotCount() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    backend().script("POST", "/api/v3/session-report/multi/generate", StandInBackend::raw(status, body));
    // A default request will do, because the scripted answer does not depend on what is sent.
    const HttpResponse start = QCoro::waitFor(
        client().send(TreatmentReportWire::startRequest(TreatmentReportRequest{}, DoctorController::to().token())));
    QVERIFY(!TreatmentReportWire::startedJobId(start).has_value());
  }

  void jobStateCountsOnlyA200() {
    // The 201 carries a complete, finished state and is still ignored because of its status. The
    // second script then replaces this answer with a 200 whose body is a JSON text instead of an
    // object, which does not count either.
    backend().script("GET", "/api/v3/session-report/multi/job/:jobId",
                     StandInBackend::raw(201, R"({"data":{"status":"COMPLETED","progress":100}})"));
    const auto answer = QCoro::waitFor(client().send(TreatmentReportWire::jobStateRequest(QStringLiteral("j"), {})));
    QVERIFY(!TreatmentReportWire::jobStateOf(answer).has_value());
    backend().script("GET", "/api/v3/session-report/multi/job/:jobId", StandInBackend::raw(200, R"("COMPLETED")"));
    const auto text = QCoro::waitFor(client().send(TreatmentReportWire::jobStateRequest(QStringLiteral("j"), {})));
    QVERIFY(!TreatmentReportWire::jobStateOf(text).has_value());
  }
};

// Runs on a QCoreApplication, whose event loop is all that waitFor needs; no widgets are created
// here.
QTEST_GUILESS_MAIN(TestSessionRepository)
#include "tst_session_repository.moc"
