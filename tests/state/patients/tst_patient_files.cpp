#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "core/utils/loading_overlay.h"
#include "features/sessions/screens/csv_data_table_screen.h"
#include "support/patient_hub_fixture.h"
#include "support/shared_pool_hold.h"

using nlohmann::json;
using Answer = StandInBackend::Answer;
using Setup = std::function<void(SessionDemoData&)>;

// Test data columns store their values through Qt's meta-type system, so both types are declared
// to it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// One path serves as the storage key of the download and as the key of the cache entry.
const QString kTaskCsv = QStringLiteral("tasks/si-7/st-1.csv");

// Builds a run of patient p2 in session si-7 as the server would send it. The trial count and the
// score both follow from the trials passed in, so they cannot disagree with them. The count is
// taken first because the trials are moved into the result.
json runOf(const char* runId, const char* taskId, const char* status, const char* endReason, const char* endedAt,
           json trials) {
  const int count = static_cast<int>(trials.size());
  return {{"runId", runId},         {"gameId", "emotion-recognition"}, {"gameVersion", "2.1.0"},
          {"schemaVersion", 2},     {"status", status},                {"endReason", endReason},
          {"patientId", "p2"},      {"sessionInstanceId", "si-7"},     {"sessionTaskId", taskId},
          {"startedAtUtc", "2025-03-04T09:40:00.000Z"},               {"endedAtUtc", endedAt},
          {"trialCount", count},    {"summary", {{"score", count}}},   {"trials", std::move(trials)}};
}

json oneTrial() { return json::array({{{"trialIndex", 1}, {"correct", true}}}); }

// Rebuilds the list without the given run; an unknown id leaves its content as it was.
void removeRun(SessionDemoData& d, const char* runId) {
  json kept = json::array();
  for (const json& run : d.gameRuns) {
    if (run["runId"] != runId) kept.push_back(run);
  }
  d.gameRuns = kept;
}

// Keeps the order of the runs, so comparing the ids also checks how attempts are sorted.
QStringList runIdsOf(const QList<GameRunModel>& runs) {
  QStringList ids;
  for (const GameRunModel& run : runs) ids << run.runId;
  return ids;
}
}  // namespace

class TestPatientFiles : public QObject {
  Q_OBJECT
 private:
  // Owns the controller, backend, cache and demo data of one test. References from hub() and
  // backend() end with cleanup().
  std::unique_ptr<PatientHub> _h;
  PatientController& hub() { return _h->hub(); }
  StandInBackend& backend() { return _h->backend(); }
  // One download costs two requests: a POST for the presigned address and a GET for the file
  // itself. So 2 means one download, 4 means two, and an unchanged count means the cache answered.
  int fileRequests() {
    return _h->requestCount("POST", QStringLiteral("/api/v3/session-instance/si-7/presigned-url")) +
           _h->requestCount("GET", QStringLiteral("/storage/") + kTaskCsv);
  }

 private slots:
  // Qt Test runs this before each test function and each data row, so request counts, cached files
  // and scripted answers do not carry over.
  void init() { _h = std::make_unique<PatientHub>(); }
  void cleanup() { _h.reset(); }

  // ---- session files ----

  void downloadParsesTheFile() {
    const auto rows = finish(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")));
    QVERIFY(rows.has_value());
    QCOMPARE((*rows)->rowCount(), 4);
    // The header stays in the table as row 0, so a count of 4 means three trials.
    QCOMPARE((*rows)->row(0), CsvRow({QStringLiteral("trial"), QStringLiteral("stimulus"), QStringLiteral("correct"),
                                    QStringLiteral("reaction_ms")}));
    // Number cells are parsed into integers: the reaction time of the first trial is compared as a
    // qint64, not as text.
    QCOMPARE((*rows)->cell(1, 3), QVariant(qint64(745)));
    QCOMPARE(fileRequests(), 2);
    QCOMPARE(LoadingOverlay::pending(), 0);
    // Nothing is pending now, so the recorded changes are what proves that the overlay was shown
    // during the download.
    QVERIFY(_h->api->overlay.changes.contains(true));
  }

  void validCacheEntryNeedsNoRequest() {
    // The cache folder is set some time after the start. Downloading before it is known could
    // leave nothing cached, and the second call would then go to the server.
    QTRY_VERIFY_WITH_TIMEOUT(!_h->cache->cacheDir().isEmpty(), 2000);
    finish(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")));
    QCOMPARE(fileRequests(), 2);
    // Taken after the first download, so that the later comparison shows a cache hit does not even
    // flash the overlay.
    const int overlayChanges = _h->api->overlay.changes.size();

    const auto again = finish(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")));
    QVERIFY(again.has_value());
    QCOMPARE((*again)->rowCount(), 4);
    QCOMPARE(fileRequests(), 2);
    QCOMPARE(_h->api->overlay.changes.size(), overlayChanges);
    QCOMPARE(LoadingOverlay::pending(), 0);
  }

  void refreshDownloadsFilesAgain() {
    QTRY_VERIFY_WITH_TIMEOUT(!_h->cache->cacheDir().isEmpty(), 2000);
    finish(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")));
    // Refreshing the patient discards the cached file, so the third step downloads again: 2 + 2
    // requests.
    finish(hub().refreshPatientData(QStringLiteral("p2"), QString()));
    finish(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")));
    QCOMPARE(fileRequests(), 4);
  }

  // Without a download address there is no value at all. A download that fails after the address
  // was given answers an empty table instead, as the next test shows, and callers must tell the
  // two apart.
  void noDownloadAddressAnswersNone() {
    const auto rows = finish(hub().downloadCSV(QStringLiteral("tasks/si-7/missing.csv"), QStringLiteral("si-7")));
    QVERIFY(!rows.has_value());
    QCOMPARE(LoadingOverlay::pending(), 0);
    QVERIFY(!_h->api->overlay.visible());
  }

  void failedDownloadAnswersAnEmptyList() {
    backend().script("GET", "/storage/:key", StandInBackend::raw(500, "storage down", "text/plain"));
    const auto rows = finish(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")));
    QVERIFY(rows.has_value());
    QVERIFY((*rows)->isEmpty());
    QCOMPARE(LoadingOverlay::pending(), 0);
  }

  // The leaving doctor's recording, still on its way at sign-out, reaches
  // neither the caller nor the cache that sign-out has just emptied.
  void aDownloadInFlightAtSignOutIsDropped() {
    QTRY_VERIFY_WITH_TIMEOUT(!_h->cache->cacheDir().isEmpty(), 2000);
    // The delay keeps the file under way long enough for the sign-out to happen in between.
    backend().slowDown("GET", QStringLiteral("/storage/:key"), 1500);
    // The outer optional tells whether the call has ended, the inner one is its answer. A dropped
    // download ends with an empty inner value.
    std::optional<std::optional<CsvTablePtr>> result;
    QCoro::connect(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")), &hub(),
                   [&result](std::optional<CsvTablePtr> rows) { result = std::move(rows); });
    // Signing out before the storage request has gone out would test a different, earlier stage of
    // the download.
    QTRY_COMPARE_WITH_TIMEOUT(_h->requestCount("GET", QStringLiteral("/storage/") + kTaskCsv), 1, 5000);
    hub().clearForSignOut();
    finish(hub().clearAllCsvCache());
    // The cache is checked after the call has ended; looking sooner would miss a late write into
    // the emptied folder.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(!result->has_value());
    QVERIFY(!_h->cache->isCacheValid(kTaskCsv));
    QVERIFY(QDir(_h->cache->cacheDir()).isEmpty());
    QCOMPARE(LoadingOverlay::pending(), 0);
  }

  // The file's parse and the writing and reading of its cached form wait for
  // no other work: a shared pool kept busy holds none of them up.
  void sessionFilesAreReadWhileTheSharedPoolIsBusy() {
    QTRY_VERIFY_WITH_TIMEOUT(!_h->cache->cacheDir().isEmpty(), 2000);
    using Reply = std::optional<std::optional<CsvTablePtr>>;
    // Shared ownership matters because a failed wait returns from the test at once. A callback
    // arriving afterwards then still writes into a live object and not into a stack frame that is
    // gone.
    auto downloaded = std::make_shared<Reply>();
    auto cached = std::make_shared<Reply>();
    {
      // The pool stays occupied until the end of this block, so both waits have to succeed inside
      // it. The first call parses the file and writes its cached form, the second reads that form
      // back.
      SharedPoolHold busy;
      QCoro::connect(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")), &hub(),
                     [downloaded](std::optional<CsvTablePtr> rows) { *downloaded = std::move(rows); });
      QTRY_VERIFY_WITH_TIMEOUT(downloaded->has_value(), 5000);
      QCoro::connect(hub().downloadCSV(kTaskCsv, QStringLiteral("si-7")), &hub(),
                     [cached](std::optional<CsvTablePtr> rows) { *cached = std::move(rows); });
      QTRY_VERIFY_WITH_TIMEOUT(cached->has_value(), 5000);
    }
    for (const Reply* reply : {downloaded.get(), cached.get()}) {
      const std::optional<CsvTablePtr>& rows = **reply;
      QVERIFY(rows && *rows);
      QCOMPARE((*rows)->rowCount(), 4);
    }
    // Two requests for two calls: the second table did come from the cache.
    QCOMPARE(fileRequests(), 2);
  }

  // ---- task tables ----

  void taskTable_data() {
    // The setup edits the demo sessions before the fetch. An empty shown run means the table came
    // from a file, or failed to.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QString>("taskId");
    QTest::addColumn<std::optional<QString>>("csvUrl");
    QTest::addColumn<std::optional<QString>>("runId");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shownRun");
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<int>("rowCount");

    const Setup asIs = [](SessionDemoData&) {};
    const std::optional<QString> none;
    // Two rows are the header and one summary line. The phantom run-1 is no attempt as long as the
    // task has a real run.
    QTest::newRow("summary drops the phantom") << asIs << false << "st-1" << none << none << "completed" << "run-2"
                                               << QStringList({"run-2"}) << 2;
    // The same run with one line per trial: the header and three trials.
    QTest::newRow("raw shows every trial") << asIs << true << "st-1" << none << none << "completed" << "run-2"
                                           << QStringList({"run-2"}) << 4;
    // With run-2 gone the phantom becomes the attempt shown, but it has nothing to display: 0
    // rows, not even a header.
    QTest::newRow("only phantoms stay attempts")
        << Setup([](SessionDemoData& d) { removeRun(d, "run-2"); }) << false << "st-1" << none << none << "partial"
        << "run-1" << QStringList({"run-1"}) << 0;
    // A run id given by the caller wins over the automatic choice, even for an aborted run. Its
    // single trial is enough for a summary line.
    QTest::newRow("chosen attempt whatever its status")
        << Setup([](SessionDemoData& d) {
             d.gameRuns.push_back(runOf("run-4", "st-1", "aborted", "user_quit", "2025-03-04T09:45:00.000Z", oneTrial()));
           })
        << false << "st-1" << none << std::optional<QString>(QStringLiteral("run-4")) << "aborted" << "run-4"
        << QStringList({"run-4", "run-2"}) << 2;
    // Here the trial list is empty, so the run is still named and listed as an attempt but gives
    // no rows.
    QTest::newRow("aborted without trials has nothing to show")
        << Setup([](SessionDemoData& d) {
             removeRun(d, "run-3");
             d.gameRuns.push_back(runOf("run-5", "st-2", "aborted", "user_quit", "2025-03-04T09:50:00.000Z", json::array()));
           })
        << false << "st-2" << none << none << "aborted" << "run-5" << QStringList({"run-5"}) << 0;
    // An empty task id widens the attempts to both tasks of the session, while the table still
    // shows a single run.
    QTest::newRow("every run of the instance without a task id") << asIs << false << "" << none << none << "completed"
                                                                << "run-2" << QStringList({"run-2", "run-3"}) << 2;
    // The blanks around the path are trimmed before the download. The 4 rows are those of the
    // file.
    QTest::newRow("no runs: the task's file")
        << Setup([](SessionDemoData& d) { d.gameRuns = json::array(); }) << false << "st-1"
        << std::optional<QString>(QStringLiteral(" tasks/si-7/st-1.csv ")) << none << "csv" << "" << QStringList() << 4;
    // A file was named but could not be fetched, so the answer has the status "error". With no
    // file named at all there is no answer.
    QTest::newRow("no runs: file without an address")
        << Setup([](SessionDemoData& d) { d.gameRuns = json::array(); }) << false << "st-1"
        << std::optional<QString>(QStringLiteral("tasks/si-7/gone.csv")) << none << "error" << "" << QStringList() << 0;
  }
  void taskTable() {
    QFETCH(Setup, setup);
    QFETCH(bool, raw);
    QFETCH(QString, taskId);
    QFETCH(std::optional<QString>, csvUrl);
    QFETCH(std::optional<QString>, runId);
    QFETCH(QString, status);
    QFETCH(QString, shownRun);
    QFETCH(QStringList, attempts);
    QFETCH(int, rowCount);
    // Has to come before the fetch, because the backend serves its runs from this demo data.
    setup(_h->sessions);

    const auto result = finish(hub().fetchGameTaskTable(csvUrl, raw, QStringLiteral("si-7"), taskId, runId));
    QVERIFY(result.has_value());
    QCOMPARE(result->status, status);
    QCOMPARE(result->runId.value_or(QString()), shownRun);
    QCOMPARE(runIdsOf(result->attempts), attempts);
    QCOMPARE(result->rows.size(), rowCount);
    QCOMPARE(LoadingOverlay::pending(), 0);
    // Tables that do not come from a run carry no export rows, so the checks below do not apply to
    // them.
    if (shownRun.isEmpty()) {
      QVERIFY(!result->exportRows);
      return;
    }
    QVERIFY(result->exportRows);
    QCOMPARE(result->exportRows->size(), rowCount);
    if (rowCount > 0) {
      // Shown with the metadata last, exported with it first.
      QCOMPARE(result->rows.first().last(), QVariant(QStringLiteral("status")));
      QCOMPARE(result->exportRows->first().first(), QVariant(QStringLiteral("run_id")));
    }
  }

  // A run whose summary and trials the server sends with unsorted keys: its
  // columns keep that order on screen and in the exported file.
  void taskTableKeepsTheServersColumnOrder() {
    // Written as raw text because nlohmann::json sorts object keys and would destroy the order
    // under test. The closing brace is left off so that the answer for the single run can append
    // its trials; the list answer closes it directly.
    const QByteArray run =
        R"({"runId":"run-z","gameId":"stroop","gameVersion":"1.0","schemaVersion":1,"status":"completed",)"
        R"("endReason":"completed","patientId":"p2","sessionInstanceId":"si-7","sessionTaskId":"st-1",)"
        R"("startedAtUtc":"2025-03-04T09:40:00.000Z","endedAtUtc":"2025-03-04T09:46:00.000Z","trialCount":2,)"
        R"("summary":{"zeta":1,"accuracy":0.92,"meanRT":512})";
    backend().script("GET", QStringLiteral("/api/v3/game-runs"),
                     StandInBackend::raw(200, R"({"statusCode":200,"error":false,"data":[)" + run + "}]}"));
    backend().script("GET", QStringLiteral("/api/v3/game-runs/:runId"),
                     StandInBackend::raw(200, R"({"statusCode":200,"error":false,"data":)" + run +
                                                  R"(,"trials":[{"trialIndex":1,"stimulus":"red","rt":420},)"
                                                  R"({"trialIndex":2,"correct":true,"rt":388}]}})"));
    const CsvRow summaryColumns{QStringLiteral("zeta"), QStringLiteral("accuracy"), QStringLiteral("mean_rt")};
    const auto summary = finish(hub().fetchGameTaskTable(std::nullopt, false, QStringLiteral("si-7"), QStringLiteral("st-1")));
    QVERIFY(summary && summary->exportRows);
    // The summary columns come first on screen, in the server's order, with the names changed to
    // snake case: meanRT becomes mean_rt.
    QCOMPARE(summary->rows.first().mid(0, 3), summaryColumns);
    QCOMPARE(summary->rows.at(1).mid(0, 3), CsvRow({qint64(1), 0.92, qint64(512)}));
    // In the export seven metadata columns, run_id to status, stand in front, so the summary
    // starts at index 7.
    QCOMPARE(summary->exportRows->first().mid(7), summaryColumns);

    const auto trials = finish(hub().fetchGameTaskTable(std::nullopt, true, QStringLiteral("si-7"), QStringLiteral("st-1")));
    QVERIFY(trials && trials->exportRows);
    // Columns are collected over all trials in the order they first appear. The second trial lacks
    // stimulus and adds correct, which therefore goes behind rt.
    QCOMPARE(trials->rows.first().mid(0, 4), CsvRow({QStringLiteral("trial_index"), QStringLiteral("stimulus"),
                                                     QStringLiteral("rt"), QStringLiteral("correct")}));

    QTemporaryDir downloads;
    CsvExportEnvironment env;
    // The export writes into the temporary folder and opens no file manager. The folder is
    // captured by reference and must outlive the screen, hence its place before it.
    env.downloadsFolder = [&downloads] { return downloads.path(); };
    env.openFolder = [](const QString&) { return true; };
    CsvDataTableScreen screen(QStringLiteral("Stroop"), trials->rows, true, *trials, {}, env);
    // The spy has to be connected before the export starts, since the signal is expected by the
    // time downloadCsv returns.
    QSignalSpy exported(&screen, &CsvDataTableScreen::exportFinished);
    screen.downloadCsv();
    QCOMPARE(exported.size(), 1);
    QFile file(exported.first().first().toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine().trimmed(),
             QByteArray("run_id,patient_id,session_instance_id,game_id,game_version,schema_version,status,"
                        "trial_index,stimulus,rt,correct"));
  }

  void rawTableFetchesOnlyTheShownRun() {
    finish(hub().fetchGameTaskTable(std::nullopt, true, QStringLiteral("si-7"), QStringLiteral("st-1")));
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/game-runs/run-2")), 1);
    // The raw table needs the list of runs and the trials of run-2, and does not ask for the other
    // runs. The summary afterwards takes one request more, so 3 in total.
    QCOMPARE(backend().requests().size(), 2);
    finish(hub().fetchGameTaskTable(std::nullopt, false, QStringLiteral("si-7"), QStringLiteral("st-1")));
    QCOMPARE(backend().requests().size(), 3);
  }

  void noRunsAndNoFileAnswersNone() {
    _h->sessions.gameRuns = json::array();
    // A path of blanks counts as no file.
    QVERIFY(!finish(hub().fetchGameTaskTable(QStringLiteral("  "), false, QStringLiteral("si-7"), QStringLiteral("st-1"))));
    QVERIFY(!finish(hub().fetchGameTaskTable(std::nullopt, true, QStringLiteral("si-7"), QStringLiteral("st-1"))));
    QCOMPARE(LoadingOverlay::pending(), 0);
  }

  void failedRunFetchFallsBackToTheFile() {
    // The list of runs still answers; it is the trials of the shown run that fail. The raw table
    // then uses the task's file instead of reporting an error.
    backend().script("GET", "/api/v3/game-runs/:runId", StandInBackend::failure(500, "boom"));
    const auto result = finish(hub().fetchGameTaskTable(kTaskCsv, true, QStringLiteral("si-7"), QStringLiteral("st-1")));
    QVERIFY(result);
    QCOMPARE(result->status, QStringLiteral("csv"));
    QCOMPARE(result->rows.size(), 4);
  }

  // ---- task-run flags ----

  void runFlagsMarkTasksWithARealRun() {
    // A run with a blank task id belongs to no task and must not add a flag. The session id passed
    // below has blanks around it and is stored trimmed.
    _h->sessions.gameRuns.push_back(runOf("run-6", "   ", "completed", "completed", "2025-03-04T09:59:00.000Z", oneTrial()));
    finish(hub().loadTaskRunFlags(QStringLiteral(" si-7 ")));
    QCOMPARE(hub().taskRunFlagsSessionInstanceId(), QStringLiteral("si-7"));
    QCOMPARE(hub().taskRunFlags().keys(), QStringList({"st-1", "st-2"}));
  }

  void runFlagsOfAnOlderCallAreDropped() {
    finish(hub().loadTaskRunFlags(QStringLiteral("si-7")));
    // The slow answer goes to the older call alone. If it were accepted on arrival, st-old would
    // replace the flags of the newer session.
    Answer slow = StandInBackend::ok(json::array({runOf("run-x", "st-old", "completed", "completed",
                                                        "2025-03-05T14:20:00.000Z", oneTrial())}));
    slow.delayMs = 300;
    backend().script("GET", "/api/v3/game-runs", slow, 1);
    // Both calls are under way before either is awaited, so the answers arrive in reverse order.
    auto older = hub().loadTaskRunFlags(QStringLiteral("si-8"));
    auto newer = hub().loadTaskRunFlags(QStringLiteral("si-7"));
    finish(std::move(newer));
    finish(std::move(older));
    QCOMPARE(hub().taskRunFlags().keys(), QStringList({"st-1", "st-2"}));
  }

  void runFlagsStayWithoutAnAnswer() {
    finish(hub().loadTaskRunFlags(QStringLiteral("si-7")));
    // A failed request keeps the flags already loaded instead of clearing them.
    backend().script("GET", "/api/v3/game-runs", StandInBackend::failure(500, "boom"));
    finish(hub().loadTaskRunFlags(QStringLiteral("si-8")));
    QCOMPARE(hub().taskRunFlags().keys(), QStringList({"st-1", "st-2"}));
  }

  // ---- diagnosis suggestions ----

  void initialSuggestions_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("asksTheCatalogue");
    // Ten stored picks are enough to fill the list without a request; with nine the catalogue is
    // asked.
    QTest::newRow("9 stored") << 9 << true;
    QTest::newRow("10 stored") << 10 << false;
  }
  void initialSuggestions() {
    QFETCH(int, stored);
    QFETCH(bool, asksTheCatalogue);
    for (int i = 0; i < stored; ++i) {
      DiagnosisSearchItem item;
      // Saved from X0 to X9, so the latest pick X9 must come first.
      item.code = QStringLiteral("X%1").arg(i);
      item.description = QStringLiteral("Stored %1").arg(i);
      finish(_h->recent->saveRecent(QStringLiteral("icd_10"), item));
    }
    const auto items = finish(hub().getInitialDiagnoses(QStringLiteral("ICD 10")));
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/diagnosis/popular")), asksTheCatalogue ? 1 : 0);
    if (asksTheCatalogue) {
      // The three entries are the catalogue's: its answer is used in place of the nine stored
      // picks, not added to them.
      QCOMPARE(items.size(), 3);
      QCOMPARE(items.first().code, QStringLiteral("F32.1"));
      QCOMPARE(items.first().description, QStringLiteral("Moderate depressive episode"));
      QCOMPARE(items.first().id, std::optional<QString>(QStringLiteral("dx-f321")));
    } else {
      QCOMPARE(items.size(), 10);
      QCOMPARE(items.first().code, QStringLiteral("X9"));
    }
  }

  void failedPopularRequestFallsBackToStored() {
    for (int i = 0; i < 3; ++i) {
      DiagnosisSearchItem item;
      item.code = QStringLiteral("Y%1").arg(i);
      finish(_h->recent->saveRecent(QStringLiteral("icd_11"), item));
    }
    // Three stored picks are too few, so the catalogue is asked; when it fails, those three are
    // still offered.
    backend().script("GET", "/api/v3/diagnosis/popular", StandInBackend::failure(500, "boom"));
    const auto items = finish(hub().getInitialDiagnoses(QStringLiteral("ICD 11")));
    QCOMPARE(items.size(), 3);
    QCOMPARE(backend().requests().last().query.queryItemValue(QStringLiteral("type")), QStringLiteral("icd_11"));
  }

  void searchDiagnosis() {
    QSignalSpy loading(&hub(), &PatientController::isDiagnosisSearchLoadingChanged);
    const auto items = finish(hub().searchDiagnosis(QStringLiteral("  anx "), QStringLiteral("icd 10")));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().code, QStringLiteral("F41.1"));
    QCOMPARE(backend().requests().last().query.queryItemValue(QStringLiteral("search")), QStringLiteral("anx"));
    // The loading flag changes twice, on and off again. The blank search below leaves the count at
    // 2, so it never turns the flag on.
    QCOMPARE(loading.count(), 2);
    QVERIFY(!hub().isDiagnosisSearchLoading());

    // Without this the request of the first search would still be in the list checked below.
    backend().clearRequests();
    QVERIFY(finish(hub().searchDiagnosis(QStringLiteral("   "), QStringLiteral("ICD 10"))).isEmpty());
    QVERIFY(backend().requests().isEmpty());
    QCOMPARE(loading.count(), 2);
  }

  // The display text is matched without regard to case, blank or hyphen, and the backend gets the
  // stored form.
  void displayTypeSelectsTheCatalogue_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("type");
    QTest::newRow("ICD 11") << "ICD 11" << "icd_11";
    QTest::newRow("lower case") << "icd 11" << "icd_11";
    QTest::newRow("without the blank") << "ICD11" << "icd_11";
    QTest::newRow("with a hyphen") << "ICD-11" << "icd_11";
    QTest::newRow("ICD 10") << "ICD 10" << "icd_10";
  }
  void displayTypeSelectsTheCatalogue() {
    QFETCH(QString, display);
    QFETCH(QString, type);
    finish(hub().searchDiagnosis(QStringLiteral("dep"), display));
    QCOMPARE(backend().requests().last().query.queryItemValue(QStringLiteral("type")), type);
  }

  void pickIsRecordedInTheBackground() {
    DiagnosisSearchItem item;
    item.code = QStringLiteral("6B00");
    item.description = QStringLiteral("Generalised anxiety disorder");
    item.id = QStringLiteral("dx-6b00");
    hub().saveRecentDiagnosis(QStringLiteral("ICD 11"), item);
    // The call gives nothing to wait for, so the store is polled until the pick appears.
    QTRY_COMPARE_WITH_TIMEOUT(_h->recent->getRecent(QStringLiteral("icd_11")).size(), 1, 2000);
    QCOMPARE(_h->recent->getRecent(QStringLiteral("icd_11")).first().id, item.id);
    QVERIFY(_h->recent->getRecent(QStringLiteral("icd_10")).isEmpty());
  }
};

QTEST_MAIN(TestPatientFiles)
#include "tst_patient_files.moc"
