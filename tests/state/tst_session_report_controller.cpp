#include <QCoro/QCoroTask>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

#include "core/utils/link_opener.h"
#include "core/utils/registry.h"
#include "state/session_report_controller.h"
#include "support/api_fixture.h"
#include "support/session_routes.h"
#include "support/timer_sentinel.h"

using namespace std::chrono_literals;

namespace {
// A signed-in report controller against the stand-in's session-report routes,
// polling every millisecond, with the browser and the session refresh recorded.
class ReportJobs final {
 public:
  ReportJobs() {
    // The tests change the demo data after this call and the routes answer from the changed data,
    // so edits made before a run take effect.
    installSessionRoutes(api.backend(), sessions);
    api.useToken();
    // Ownership moves into the registry and only a plain pointer is kept here. Nothing resets that
    // pointer when a test removes the controller.
    reports = Registry::instance().put(std::make_unique<SessionReportController>());
    reports->setPollInterval(1ms);
    // The co_return is what makes this lambda a coroutine returning a finished task. The id is
    // taken by value, so the coroutine holds its own copy.
    reports->setSessionRefresher([this](QString id) -> QCoro::Task<> {
      refreshed << id;
      co_return;
    });
    // The address is recorded before the result is returned, so opened also lists attempts the
    // browser turned down. The flag is read on each call, which lets a test flip it after
    // construction.
    setUrlOpener([this](const QUrl& url) {
      opened << url.toString();
      return browserOpens;
    });
  }
  // The opener set above captures this object and is held outside it, so it has to be replaced
  // before the members it writes to are gone.
  ~ReportJobs() { setUrlOpener({}); }

  // "METHOD path" of every session-report request, in order.
  QStringList reportRequests() {
    QStringList out;
    for (const auto& r : api.backend().requests()) {
      if (r.path.startsWith(QLatin1String("/api/v3/session-report"))) {
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
      }
    }
    return out;
  }
  // Counts status requests only: the start request and the report fetch have no "/job/" in their
  // path.
  int polls() { return reportRequests().filter(QStringLiteral("/job/")).size(); }

  // Blocks in an event loop until the whole job has ended, so the checks that follow need no
  // waiting of their own.
  void run(const QString& sessionId, const QString& patientId = QStringLiteral("p2")) {
    QCoro::waitFor(reports->generateAndOpenReport(sessionId, patientId));
  }

  ApiFixture api;
  SessionDemoData sessions = SessionDemoData::standard();
  SessionReportController* reports = nullptr;
  QStringList opened;
  QStringList refreshed;
  bool browserOpens = true;
};

// The parentheses choose the count-and-value constructor, so a text and 4 give a list with four
// equal entries.
QStringList repeated(const QString& text, int times) { return QStringList(times, text); }
}  // namespace

class TestSessionReportController : public QObject {
  Q_OBJECT
  std::unique_ptr<ReportJobs> _f;

 private slots:
  // Qt Test calls this before every test function and again before each data row, so no row sees
  // the requests or toasts of another.
  void init() { _f = std::make_unique<ReportJobs>(); }
  // The old fixture must go here and not in the next init. There the new one would be built before
  // the old one is destroyed, and the old destructor would then clear the new opener.
  void cleanup() { _f.reset(); }

  void aQueuedJobIsFollowedToItsOpenedReport() {
    // Five steps make four polls: "queued" answers the start request, and the three "processing"
    // and the "completed" answer one poll each.
    _f->sessions.reportJobSteps = {"queued", "processing", "processing", "processing", "completed"};
    QStringList seen;
    // Goes with this function: a failed check returns early, and the controller's close in
    // cleanup must not reach the list gone with it.
    QObject watching;
    connect(_f->reports, &SessionReportController::generatingSessionIdChanged, &watching,
            [&] { seen << _f->reports->generatingSessionIdText(); });
    // The padded id must come out as "si-7" everywhere: in the request body, the report path, the
    // refresh and the running-session property.
    _f->run(QStringLiteral("  si-7 "));

    QStringList expected{"POST /api/v3/session-report/generate"};
    expected << repeated(QStringLiteral("GET /api/v3/session-report/job/job-1"), 4);
    expected << "GET /api/v3/session-report/session/si-7";
    QCOMPARE(_f->reportRequests(), expected);
    const nlohmann::json body = _f->api.backend().requestsTo("POST", "/api/v3/session-report/generate").first().json();
    QCOMPARE(body, (nlohmann::json{{"sessionInstanceId", "si-7"}, {"patientId", "p2"}}));
    // Three polls in a row answer "processing" without adding a toast, so the queued message is
    // followed directly by the success one.
    QCOMPARE(_f->api.snacks.texts(), QStringList({"Creating report…", "Report queued. Waiting to start…",
                                                  "Success! Report ready. Opening in browser…"}));
    QVERIFY(_f->api.snacks.shown[0].showProgressBar);
    QVERIFY(_f->api.snacks.shown[1].showProgressBar);
    QCOMPARE(_f->api.snacks.shown[2].type, SnackType::success);
    QCOMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-si-7.pdf"});
    QCOMPARE(_f->refreshed, QStringList{"si-7"});
    // Trimmed while running, cleared before the browser opens.
    QCOMPARE(seen, QStringList({"si-7", ""}));
    QVERIFY(!_f->reports->isGenerating());
  }

  void statusesAreReadTrimmedAndInAnyCase() {
    _f->sessions.reportJobSteps = {" PROCESSING ", " Completed "};
    _f->run(QStringLiteral("si-7"));
    QCOMPARE(_f->polls(), 1);
    // Index 0 is the creating message. A job that starts as "processing" gets this text in place
    // of the queued one.
    QCOMPARE(_f->api.snacks.texts().at(1), QStringLiteral("Report generation in progress…"));
    QCOMPARE(_f->opened.size(), 1);
  }

  void aJobCompletedAtOnceStillWaitsForOnePoll() {
    _f->sessions.reportJobSteps = {"completed"};
    _f->run(QStringLiteral("si-7"));
    // The start answer alone does not end the job, even when it already says completed. One poll
    // is still sent before the report is fetched.
    QCOMPARE(_f->polls(), 1);
    QCOMPARE(_f->api.snacks.texts(),
             QStringList({"Creating report…", "Success! Report ready. Opening in browser…"}));
    QCOMPARE(_f->opened.size(), 1);
  }

  void sixtyUnfinishedPollsTimeOut() {
    // The last step repeats, so the job stays at "processing" until the poll limit ends it.
    _f->sessions.reportJobSteps = {"queued", "processing"};
    _f->run(QStringLiteral("si-7"));
    QCOMPARE(_f->polls(), SessionReportController::kMaxPolls);
    QStringList expected{"Creating report…", "Report queued. Waiting to start…"};
    // The reminder comes on some polls only: the full run shows eleven, while the four-poll job
    // above shows none.
    expected << repeated(QStringLiteral("Still generating report. Please wait…"), 11);
    expected << "Error! Report generation timed out. Please try again later.";
    QCOMPARE(_f->api.snacks.texts(), expected);
    // A timed-out job must not go on to fetch the session's report.
    QVERIFY(_f->reportRequests().filter(QStringLiteral("/session/")).isEmpty());
    QVERIFY(_f->opened.isEmpty());
    QVERIFY(!_f->reports->isGenerating());
  }

  void failedPollsAfterACompletedStartStillOpenTheReport() {
    _f->sessions.reportJobSteps = {"completed"};
    // The job route is replaced by a failing one below, so the address is put into the stored
    // report by hand.
    _f->sessions.reportDocuments["si-7"]["pdfUrl"] = "https://reports.test/p2/rep-si-7.pdf";
    _f->api.backend().script("GET", "/api/v3/session-report/job/:jobId", StandInBackend::failure(500, "down"));
    _f->run(QStringLiteral("si-7"));
    // Failed polls do not end the job early. It uses up the full limit and then still opens the
    // report, because the start answer had said completed.
    QCOMPARE(_f->polls(), SessionReportController::kMaxPolls);
    QCOMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-si-7.pdf"});
  }

  void aFailedJobEndsAtOnce_data() {
    QTest::addColumn<std::vector<std::string>>("steps");
    QTest::addColumn<int>("polls");
    // A failure in the start answer ends the job before any poll, hence 0.
    QTest::newRow("failed when started") << std::vector<std::string>{"failed"} << 0;
    // "queued" answers the start, then "processing" and "FAILED" take one poll each, hence 2. The
    // capitals also check that case is ignored for this status.
    QTest::newRow("failed while polled") << std::vector<std::string>{"queued", "processing", "FAILED"} << 2;
  }
  void aFailedJobEndsAtOnce() {
    QFETCH(std::vector<std::string>, steps);
    QFETCH(int, polls);
    _f->sessions.reportJobSteps = steps;
    _f->run(QStringLiteral("si-7"));
    QCOMPARE(_f->polls(), polls);
    QCOMPARE(_f->api.snacks.lastText(), QStringLiteral("Error! Report generation failed."));
    QVERIFY(_f->opened.isEmpty());
    QVERIFY(!_f->reports->isGenerating());
  }

  void missingIdsEndWithoutARequest_data() {
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("patientId");
    QTest::addColumn<QString>("message");
    QTest::newRow("no session") << "" << "p2" << "Error! Session ID is missing. Cannot generate report.";
    QTest::newRow("blank session") << "   " << "p2" << "Error! Session ID is missing. Cannot generate report.";
    // The session id is valid here, so the run gets as far as the patient check. The tab shows
    // that any whitespace counts as blank.
    QTest::newRow("blank patient") << "si-7" << " \t" << "Error! Patient hash ID is missing. Cannot generate report.";
  }
  void missingIdsEndWithoutARequest() {
    QFETCH(QString, sessionId);
    QFETCH(QString, patientId);
    QFETCH(QString, message);
    _f->run(sessionId, patientId);
    // The whole list is compared, so the creating message must not appear before the ids have been
    // checked.
    QCOMPARE(_f->api.snacks.texts(), QStringList{message});
    QVERIFY(_f->reportRequests().isEmpty());
    QVERIFY(!_f->reports->isGenerating());
  }

  void aSecondRequestWhileOneRunsIsTurnedAwayAndTheRunningOneGoesOn() {
    _f->sessions.reportJobSteps = {"queued", "processing", "completed"};
    // Long enough to keep the first job waiting between polls while both refused calls are made
    // and return.
    _f->reports->setPollInterval(50ms);
    // The task runs at once up to its first wait, so the job is already under way when this call
    // returns. It is kept to be waited for below.
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    // Set in the same turn, before any answer.
    QCOMPARE(_f->reports->generatingSessionIdText(), QStringLiteral("si-7"));
    QCoro::waitFor(_f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2")));
    QCoro::waitFor(_f->reports->generateAndOpenReport(QStringLiteral("si-8"), QStringLiteral("p2")));
    QVERIFY(_f->reports->isGeneratingFor(QStringLiteral(" si-7 ")));
    QVERIFY(!_f->reports->isGeneratingFor(QStringLiteral("si-8")));
    QCoro::waitFor(std::move(running));
    // Only the first three toasts are compared, because the running job adds its own afterwards. A
    // repeat for the same session and a request for another one get different texts.
    QCOMPARE(_f->api.snacks.texts().mid(0, 3),
             QStringList({"Creating report…", "Report is already being generated for this session.",
                          "Another report is being generated. Please wait for it to finish."}));
    QCOMPARE(_f->api.backend().requestsTo("POST", "/api/v3/session-report/generate").size(), 1);
    QCOMPARE(_f->opened.size(), 1);
  }

  void onlyWebAddressesAreOpened_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("ftp") << "ftp://reports.test/p2/rep.pdf" << "Error! Report URL is not available.";
    QTest::newRow("file") << "file:///etc/passwd" << "Error! Report URL is not available.";
    QTest::newRow("blank") << "  " << "Error! Report URL is not available.";
    // The scheme is matched with its case, so this address is refused with the same message as
    // ftp.
    QTest::newRow("upper-case scheme") << "HTTPS://reports.test/p2/rep.pdf" << "Error! Report URL is not available.";
    QTest::newRow("no host") << "https://" << "Error! Invalid report URL.";
    QTest::newRow("unparsable") << "https://reports test/a b.pdf" << "Error! Invalid report URL.";
  }
  void onlyWebAddressesAreOpened() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    // The address is captured by value because the fixture, and this function with it, outlives
    // the test function's locals until cleanup.
    _f->sessions.publishReport = [address](const std::string&, const std::string&) { return address.toStdString(); };
    _f->sessions.reportJobSteps = {"completed"};
    _f->run(QStringLiteral("si-7"));
    QCOMPARE(_f->api.snacks.lastText(), message);
    QVERIFY(_f->opened.isEmpty());
    // A refused address ends the job before the refresh, unlike a browser that fails to open,
    // where the refresh still happens.
    QVERIFY(_f->refreshed.isEmpty());
    QVERIFY(!_f->reports->isGenerating());
  }

  void aBrowserThatDoesNotOpenIsReportedAndTheSessionStillRefreshed() {
    _f->sessions.reportJobSteps = {"completed"};
    _f->browserOpens = false;
    _f->run(QStringLiteral("si-7"));
    QCOMPARE(_f->api.snacks.shown.last().type, SnackType::warning);
    QCOMPARE(_f->api.snacks.lastText(), QStringLiteral("Oops! Could not open report in browser."));
    QCOMPARE(_f->refreshed, QStringList{"si-7"});
    QVERIFY(!_f->reports->isGenerating());
  }

  void aStartTheBackendRefusesShowsItsMessage() {
    _f->run(QStringLiteral("si-unknown"));
    QCOMPARE(_f->api.snacks.lastText(), QStringLiteral("Error! Failed to start report generation."));
    // This answer succeeds but carries no job id, which is a different failure from a refused
    // start. The toast is then the controller's own text, not "No job today".
    _f->api.backend().script("POST", "/api/v3/session-report/generate",
                             StandInBackend::ok({{"status", "queued"}}, QStringLiteral("No job today")));
    // Getting a new message here also shows that the failed run before it left the controller free
    // to start again.
    _f->run(QStringLiteral("si-7"));
    QCOMPARE(_f->api.snacks.lastText(), QStringLiteral("Error! Server did not return a job ID."));
    QVERIFY(!_f->reports->isGenerating());
  }

  void closingMidWaitIsSilent() {
    _f->sessions.reportJobSteps = {"queued", "processing"};
    _f->reports->setPollInterval(20ms);
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    // Waits for a sent poll, so that the removal falls in the polling phase and not before the job
    // has started.
    QTRY_VERIFY(_f->polls() >= 1);
    const QStringList before = _f->api.snacks.texts();
    QVERIFY(Registry::instance().remove<SessionReportController>(true));
    QCoro::waitFor(std::move(running));
    const qsizetype sent = _f->api.sent().size();
    // Past the next poll's time: nothing more went out.
    QVERIFY(earlierTimersFired(20ms));
    QCOMPARE(_f->api.sent().size(), sent);
    QCOMPARE(_f->api.snacks.texts(), before);
  }

  void afterTheCloseStepNewJobsEndWithoutAWord() {
    // Unlike the test above, the controller stays registered, so it can still be called and must
    // decline by itself.
    _f->reports->onClose();
    QVERIFY(!_f->reports->isGenerating());
    _f->run(QStringLiteral("si-7"));
    QVERIFY(_f->api.snacks.texts().isEmpty());
    QVERIFY(_f->reportRequests().isEmpty());
  }

  // A job cancelled while it waited must not wake up again when the next job clears the flag.
  void aJobCancelledBySignOutStaysEndedWhenTheNextOneStarts() {
    _f->sessions.reportJobSteps = {"queued", "processing", "completed"};
    // Long enough for the first job to be cancelled during its wait, before its first poll.
    _f->reports->setPollInterval(300ms);
    auto first = _f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    // The queued toast shows that the start answer has arrived, so the cancellation meets a job
    // that is waiting to poll.
    QTRY_VERIFY(!_f->api.snacks.texts().filter(QStringLiteral("queued")).isEmpty());
    _f->reports->cancelForSignOut();
    QVERIFY(!_f->reports->isGenerating());
    // Shortened for the second job only: the first is already in its longer wait.
    _f->reports->setPollInterval(1ms);
    _f->sessions.reportDocuments["si-8"] = {{"_id", "rep-si-8"}, {"pdfUrl", "https://reports.test/p2/rep-si-8.pdf"}};
    _f->sessions.sessionInstances["si-8"] = _f->sessions.sessionInstances["si-7"];
    _f->run(QStringLiteral("si-8"));
    // The first task must still finish after its cancellation. Only then does the missing poll for
    // job-1 prove that it did not wake up and go on.
    QCoro::waitFor(std::move(first));
    QCOMPARE(_f->reportRequests().filter(QStringLiteral("/job/job-1")).size(), 0);
    QCOMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-si-8.pdf"});
  }

  void aStoredReportOpensWhileAJobRuns() {
    _f->sessions.reportJobSteps = {"queued", "processing", "completed"};
    _f->reports->setPollInterval(100ms);
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    QCoro::waitFor(_f->reports->openReportByReportId(QStringLiteral("rep-multi-1")));
    QCOMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-multi-1.pdf"});
    // Opening a stored report neither waits for the running job nor clears its session.
    QVERIFY(_f->reports->isGeneratingFor(QStringLiteral("si-7")));
    QCoro::waitFor(std::move(running));
  }

  void aStoredReportAddressMustBeAWebAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    // An empty address counts as a failed fetch. Other unusable ones count as invalid, also ftp,
    // which a generated report calls not available.
    QTest::newRow("empty") << "" << "Error! Could not fetch report. Please try again.";
    QTest::newRow("ftp") << "ftp://reports.test/rep.pdf" << "Error! Invalid report URL.";
    QTest::newRow("file") << "file:/etc/passwd" << "Error! Invalid report URL.";
    QTest::newRow("no scheme") << "reports.test/rep.pdf" << "Error! Invalid report URL.";
  }
  void aStoredReportAddressMustBeAWebAddress() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    _f->sessions.reportUrls["rep-x"] = address.toStdString();
    QCoro::waitFor(_f->reports->openReportByReportId(QStringLiteral("rep-x")));
    QCOMPARE(_f->api.snacks.lastText(), message);
    QVERIFY(_f->opened.isEmpty());
  }

  // A stored report's download with no browser to take it says so, as a generated one does.
  void aStoredReportNoBrowserOpensIsReported() {
    _f->browserOpens = false;
    QCoro::waitFor(_f->reports->openReportByReportId(QStringLiteral("rep-multi-1")));
    // The address is listed although the browser refused it, which shows that the opener was
    // really tried.
    QCOMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-multi-1.pdf"});
    QVERIFY(!_f->api.snacks.shown.isEmpty());
    QCOMPARE(_f->api.snacks.shown.last().type, SnackType::warning);
    QCOMPARE(_f->api.snacks.lastText(), QStringLiteral("Oops! Could not open report in browser."));
  }

  void anUnknownStoredReportIsReported() {
    QCoro::waitFor(_f->reports->openReportByReportId(QStringLiteral("rep-none")));
    QCOMPARE(_f->api.snacks.lastText(), QStringLiteral("Error! Could not fetch report. Please try again."));
  }

  void aReportAskedForBeforeSignOutIsNotOpenedAfterIt() {
    _f->api.backend().script("GET", "/api/v3/session-report/download/:id",
                             [] {
                               // Built in a lambda called on the spot, because the delay has to be
                               // set on the answer before it is passed on. The 100 ms keep the
                               // download unanswered until after the sign-out.
                               StandInBackend::Answer a = StandInBackend::ok({{"pdfUrl", "https://reports.test/r.pdf"}});
                               a.delayMs = 100;
                               return a;
                             }());
    auto opening = _f->reports->openReportByReportId(QStringLiteral("rep-si-7"));
    // No job is running here, so this checks that the cancellation also reaches a stored report
    // still being fetched.
    _f->reports->cancelForSignOut();
    QCoro::waitFor(std::move(opening));
    QVERIFY(_f->opened.isEmpty());
    // Dropping the late answer must be silent as well, with no error shown after sign-out.
    QVERIFY(_f->api.snacks.texts().isEmpty());
  }
};

QTEST_MAIN(TestSessionReportController)
#include "tst_session_report_controller.moc"
