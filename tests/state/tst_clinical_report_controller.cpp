/*
 * Runs the clinical report controller against a scripted backend: starting a report job, polling
 * it to its end, opening the PDF, and turning the form into a request body and a preview. The
 * TreatmentJobs fixture signs in, opens a patient and answers job polls from a list that a test
 * fills in before it starts polling. Snack messages, opened addresses and request counts are
 * recorded there, and the tests compare them after the coroutine has finished. The controller is
 * shared through the registry, so the fixture has to be torn down completely before the next one
 * is built.
 */
#include <QCoro/QCoroTask>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>
#include <chrono>
#include <memory>

#include "core/utils/link_opener.h"
#include "core/utils/registry.h"
#include "core/utils/text_controller.h"
#include "data/dto/treatment_report_request.h"
#include "state/clinical_report_controller.h"
#include "support/patient_hub_fixture.h"
#include "state/session_completion_service.h"
#include "support/timer_sentinel.h"

using namespace std::chrono_literals;
using nlohmann::json;

// Test columns travel through Qt's meta-type system, and jobSequences_data() has a column that is
// a list of these answers.
Q_DECLARE_METATYPE(StandInBackend::Answer)

namespace {
const QString kJobPath = QStringLiteral("/api/v3/session-report/multi/job/:jobId");
const QString kGeneratePath = QStringLiteral("/api/v3/session-report/multi/generate");

StandInBackend::Answer jobAnswer(const json& data) { return StandInBackend::ok(data); }

// The progress is json and not int, so that a row can also send something that is no number, such
// as "half".
json job(const char* status, json progress, json result = nullptr) {
  return {{"jobId", "mjob-1"}, {"status", status}, {"progress", progress}, {"result", result}};
}

// The shared controller over a signed-in patient hub with patient p2 open,
// polling every millisecond, the browser recorded and the job answers scripted.
class TreatmentJobs final {
 public:
  // Opens patient p2 first and then takes the shared controller. The opener and the route both
  // capture this object, which must therefore stay in place while they are installed.
  TreatmentJobs() {
    finish(hub.hub().patientDetailsController(QStringLiteral("p2")));
    reports = &ClinicalReportController::to();
    reports->setPollInterval(1ms);
    setUrlOpener([this](const QUrl& url) {
      opened << url.toString();
      return browserOpens;
    });
    hub.backend().route("GET", kJobPath, [this](const StandInBackend::Request&) {
      // The last answer repeats once the list is used up: with two answers the polls get 0, 1, 1,
      // 1. The list must not be empty, as the index would then be -1.
      const int at = std::min<int>(answered++, static_cast<int>(answers.size()) - 1);
      return answers.at(at);
    });
  }
  ~TreatmentJobs() {
    // A finished job reloads the report list; an answer still on its way when
    // the client goes is cancelled, and told under the next test's fixture.
    if (!QTest::qWaitFor([this] { return !hub.hub().isReportsLoading(); }, 5000)) {
      qWarning("the report list's reload was not answered");
    }
    // The opener points into this fixture and must be gone before its members are. Removing the
    // controller makes the next fixture start with a fresh one.
    setUrlOpener({});
    Registry::instance().remove<ClinicalReportController>(true);
  }
  int polls() { return hub.backend().requestsTo("GET", QStringLiteral("/api/v3/session-report/multi/job/mjob-1")).size(); }
  int listReloads() { return hub.requestCount("GET", QStringLiteral("/api/v3/session-report/patient/p2/reports")); }
  QStringList snacks() { return hub.api->snacks.texts(); }

  PatientHub hub;
  ClinicalReportController* reports = nullptr;
  QList<StandInBackend::Answer> answers;
  // Counts the job requests answered so far and so picks the next answer; setting it to 0 starts
  // the list again.
  int answered = 0;
  QStringList opened;
  // What the recorded browser reports back; false plays a browser that does not open. The address
  // is recorded in both cases.
  bool browserOpens = true;
};
}  // namespace

class TestClinicalReportController : public QObject {
  Q_OBJECT
  std::unique_ptr<TreatmentJobs> _f;

 private slots:
  void init() { _f = std::make_unique<TreatmentJobs>(); }
  // The old fixture must go here and not in init(): there the new one would be built first, and
  // the old destructor would then clear the new opener and remove the shared controller.
  void cleanup() { _f.reset(); }

  void theFirstRegisteredInstanceServesEveryone() {
    auto* first = &ClinicalReportController::to();
    first->setProtocolId(QStringLiteral("proto-1"));
    // put() keeps the instance already registered and returns it, so the protocol set before is
    // still there.
    auto* again = Registry::instance().put(std::make_unique<ClinicalReportController>());
    QCOMPARE(again, first);
    QCOMPARE(again->protocolId(), QStringLiteral("proto-1"));
  }

  // Three kinds of result: a job id, an empty string when the server answered without starting a
  // usable job, and no value at all when the request failed.
  void startOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");  // "<none>" for no result
    QTest::addColumn<QString>("snack");
    QTest::newRow("202 with a job id") << 202 << StandInBackend::envelope({{"jobId", "mjob-9"}}, 202) << "mjob-9" << "";
    // The status decides before the body does: only 202 counts as started here, so the job id in a
    // 200 answer is not used.
    QTest::newRow("200 with a job id") << 200 << StandInBackend::envelope({{"jobId", "mjob-9"}}) << ""
                                       << "Error! Failed to start report generation. Please try again.";
    QTest::newRow("202 without a job id") << 202 << StandInBackend::envelope({{"status", "QUEUED"}}, 202) << ""
                                          << "Error! Server did not return a job ID.";
    QTest::newRow("202 with an empty job id") << 202 << StandInBackend::envelope({{"jobId", ""}}, 202) << ""
                                              << "Error! Server did not return a job ID.";
    QTest::newRow("failed request") << 500 << StandInBackend::envelope("down", 500, true) << "<none>"
                                    << "Error! Error generating report: ";
  }
  void startOutcomes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    QFETCH(QString, snack);
    _f->hub.backend().script("POST", kGeneratePath, StandInBackend::raw(status, body));
    const std::optional<QString> jobId =
        QCoro::waitFor(_f->reports->generateReport(QStringLiteral("p2"), QStringLiteral("proto-p2")));
    QCOMPARE(jobId.has_value(), result != QLatin1String("<none>"));
    if (jobId) QCOMPARE(*jobId, result);
    if (snack.isEmpty()) {
      QVERIFY(_f->snacks().isEmpty());
    } else {
      QCOMPARE(_f->snacks().size(), 1);
      QVERIFY2(_f->snacks().first().startsWith(snack), qPrintable(_f->snacks().first()));
    }
    // Starting a job does not poll it; that is left to pollJobAndOpenReport().
    QCOMPARE(_f->polls(), 0);
  }

  void jobSequences_data() {
    QTest::addColumn<QList<StandInBackend::Answer>>("answers");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QStringList>("snacks");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QList<int>>("progressSeen");
    const json done = {{"reportId", "rep-1"}, {"pdfUrl", "https://reports.test/p2/rep-1.pdf"}};
    const QString ready = QStringLiteral("Success! Report ready. Opening in browser…");
    // The status is compared without regard to case or surrounding blanks.
    QTest::newRow("completed at once, in any case")
        << QList<StandInBackend::Answer>{jobAnswer(job("  completed ", 100, done))} << 1 << QStringList{ready}
        << QStringList{"https://reports.test/p2/rep-1.pdf"} << QList<int>{100};
    // COMPLETED alone does not end the job. At 99 the controller polls once more and finishes at
    // 100.
    QTest::newRow("completed at 99, then at 100")
        << QList<StandInBackend::Answer>{jobAnswer(job("COMPLETED", 99, done)), jobAnswer(job("COMPLETED", 100, done))} << 2
        << QStringList{ready} << QStringList{"https://reports.test/p2/rep-1.pdf"} << QList<int>{99, 100};
    // 150 is held to 100 and -5 to 0, then 10 passes unchanged. The last 0 is the reset after the
    // job failed.
    QTest::newRow("progress clamped")
        << QList<StandInBackend::Answer>{jobAnswer(job("PROCESSING", 150)), jobAnswer(job("PROCESSING", -5)), jobAnswer(job("FAILED", 10))}
        << 3 << QStringList{"Error! Report generation failed."} << QStringList{} << QList<int>{100, 0, 10, 0};
    // Each of these answers uses up a poll without ending the job: two errors, a 201 even with a
    // completed job in it, a body without data, and a progress that is no number. The last one
    // repeats until kMaxPolls is reached. An empty progress list here means that progress is not
    // compared.
    QTest::newRow("unusable answers time out")
        << QList<StandInBackend::Answer>{StandInBackend::failure(500, "down"), StandInBackend::failure(404, "gone"),
                 StandInBackend::raw(201, StandInBackend::envelope(job("COMPLETED", 100, done), 201)),
                 StandInBackend::raw(200, R"({"statusCode":200})"), jobAnswer(job("PROCESSING", "half"))}
        << ClinicalReportController::kMaxPolls
        << QStringList{"Error! Report generation timed out. Please try again later."} << QStringList{} << QList<int>{};
    QTest::newRow("no pdf address")
        << QList<StandInBackend::Answer>{jobAnswer(job("COMPLETED", 100, {{"reportId", "rep-1"}, {"pdfUrl", ""}}))} << 1
        << QStringList{ready, "Error! Report generated but PDF URL is not available."} << QStringList{}
        << QList<int>{100};
    // The job itself succeeded, so the ready message comes first; the address is checked after it
    // and never reaches the opener. The same holds for ftp below.
    QTest::newRow("file address refused")
        << QList<StandInBackend::Answer>{jobAnswer(job("COMPLETED", 100, {{"reportId", "rep-1"}, {"pdfUrl", "file:///etc/passwd"}}))} << 1
        << QStringList{ready, "Error! Invalid report URL."} << QStringList{} << QList<int>{100};
    QTest::newRow("ftp address refused")
        << QList<StandInBackend::Answer>{jobAnswer(job("COMPLETED", 100, {{"reportId", "rep-1"}, {"pdfUrl", "ftp://reports.test/r.pdf"}}))}
        << 1 << QStringList{ready, "Error! Invalid report URL."} << QStringList{} << QList<int>{100};
  }
  void jobSequences() {
    QFETCH(QList<StandInBackend::Answer>, answers);
    QFETCH(int, polls);
    QFETCH(QStringList, snacks);
    QFETCH(QStringList, opened);
    QFETCH(QList<int>, progressSeen);
    _f->answers = answers;
    QList<int> seen;
    // Connected before the polling starts, so that the first change is caught as well.
    connect(_f->reports, &ClinicalReportController::generationProgressChanged, this,
            [&] { seen << _f->reports->generationProgress(); });
    const int reloadsBefore = _f->listReloads();
    QCoro::waitFor(_f->reports->pollJobAndOpenReport(QStringLiteral("mjob-1")));
    QCOMPARE(_f->polls(), polls);
    QCOMPARE(_f->snacks(), snacks);
    QCOMPARE(_f->opened, opened);
    // Only the beginning is compared, so a row need not list the closing reset to 0.
    if (!progressSeen.isEmpty()) QCOMPARE(seen.mid(0, progressSeen.size()), progressSeen);
    QVERIFY(!_f->reports->isGenerating());
    QCOMPARE(_f->reports->generationProgress(), 0);
    // A completed job is told by its first message; value(0) gives an empty string if there was
    // none. Only such a job reloads the report list, even when its PDF cannot be opened.
    const bool completed = snacks.value(0).startsWith(QLatin1String("Success!"));
    // The reload's request may go out after the polling task has ended, so the count is waited
    // for.
    QTRY_COMPARE(_f->listReloads(), reloadsBefore + (completed ? 1 : 0));
  }

  void aFailingBrowserGivesOops() {
    _f->answers = {jobAnswer(job("COMPLETED", 100, {{"pdfUrl", "https://reports.test/p2/rep-1.pdf"}}))};
    _f->browserOpens = false;
    QCoro::waitFor(_f->reports->pollJobAndOpenReport(QStringLiteral("mjob-1")));
    QCOMPARE(_f->snacks(), (QStringList{"Success! Report ready. Opening in browser…",
                                        "Oops! Could not open report in browser."}));
    // The report exists and only its display failed, so this is a warning.
    QCOMPARE(_f->hub.api->snacks.shown.last().type, SnackType::warning);
  }

  void theBodyAndPreviewCarryTheFormAsTyped() {
    auto& c = *_f->reports;
    c.toggleCoreSymptom(QStringLiteral("Anxiety"));
    c.customSymptomController()->setText(QStringLiteral("  Panic "));
    c.addCustomSymptom();
    c.symptomsRemarksController()->setText(QStringLiteral("  better sleep  "));
    c.addCustomTreatmentTolerability(QStringLiteral(" Fatigue "));
    c.setClinicalTrajectory(QStringLiteral("Stable"));
    c.addAssessment();
    c.addAssessment();
    // The "other" type with a blank custom name falls back to the type's own label, both in the
    // body and in the preview.
    c.assessments()[0]->type = ClinicalReportController::kOtherAssessment;
    c.assessments()[0]->customTypeName = QStringLiteral("   ");
    c.assessments()[0]->baselineScore = QStringLiteral("7");
    c.assessments()[1]->type = QStringLiteral("GAD-7");
    c.assessments()[1]->interpretation = QStringLiteral(" milder ");

    // Drops the requests of the fixture's setup, so that first() below is the one sent by this
    // test.
    _f->hub.backend().clearRequests();
    const auto jobId = QCoro::waitFor(c.generateReport(QStringLiteral("p2"), QStringLiteral("proto-p2")));
    QVERIFY(jobId && !jobId->isEmpty());
    const json body = _f->hub.backend().requestsTo("POST", kGeneratePath).first().json();
    const json expected = json::parse(R"json({
      "protocolId": "proto-p2", "patientId": "p2",
      "doctorObservation": {
        "symptoms": ["Anxiety", "Panic"], "symptomsRemarks": "better sleep",
        "treatmentTolerability": ["Fatigue"], "treatmentTolerabilityRemarks": "",
        "clinicalTrajectory": "Stable", "planRecommendations": "",
        "functionalChange": "", "functionalDomains": [], "additionalRemarks": "",
        "assessments": [
          {"type": "Other (Custom Input)", "baselineScore": 7.0, "currentScore": "", "interpretation": ""},
          {"type": "GAD-7", "baselineScore": "", "currentScore": "", "interpretation": "milder"}]}})json");
    QCOMPARE(body, expected);
    // The json library compares 7 and 7.0 as equal, so the comparison above would accept an
    // integer; the type is checked on its own.
    QVERIFY(body["doctorObservation"]["assessments"][0]["baselineScore"].is_number_float());

    const QString preview = c.buildObservationsSpan(14).plainText();
    // The preview shows the score as typed, 7 and not 7.0, a dash for what is empty, and a remark
    // line only where there is a remark.
    QCOMPARE(preview,
             QStringLiteral("The patient reports improvement in core symptoms, particularly Anxiety, Panic.\n"
                            "Remark: better sleep\n\n"
                            "The treatment was well tolerated, with the patient reporting Fatigue.\n\n"
                            "Overall, the clinical trajectory appears to be Stable, and the clinician recommends to —.\n\n"
                            "Other (Custom Input)\nBaseline Score: 7\nCurrent Score: —\n\n"
                            "GAD-7\nBaseline Score: —\nCurrent Score: —\nRemark: milder"));
    QVERIFY(c.allTreatmentTolerabilityOptions().endsWith(QStringLiteral("Fatigue")));
  }

  void signOutEndsAJobSilently() {
    // The job stays at 40 until the test has seen it; from then on it would
    // complete at the next poll, which the sign-out must prevent.
    _f->answers = {jobAnswer(job("PROCESSING", 40))};
    // A longer interval than the fixture's leaves time to swap the answers between two polls.
    _f->reports->setPollInterval(20ms);
    _f->reports->toggleCoreSymptom(QStringLiteral("Sleep"));
    // Not awaited yet: the job goes on polling while QTRY_COMPARE below runs the event loop.
    auto task = _f->reports->pollJobAndOpenReport(QStringLiteral("mjob-1"));
    QTRY_COMPARE(_f->reports->generationProgress(), 40);
    _f->answers = {jobAnswer(job("COMPLETED", 100, {{"pdfUrl", "https://r.test/a.pdf"}}))};
    _f->answered = 0;
    cancelSessionReportsForSignOut();
    // The wait returning at all shows that the sign-out ends the task and does not leave it
    // hanging.
    QCoro::waitFor(std::move(task));
    const qsizetype sent = _f->hub.api->sent().size();
    // Past the next poll's time: nothing more went out, nothing opened.
    QVERIFY(earlierTimersFired(20ms));
    QCOMPARE(_f->hub.api->sent().size(), sent);
    QVERIFY(_f->snacks().isEmpty());
    QVERIFY(_f->opened.isEmpty());
    QVERIFY(!_f->reports->isGenerating());
    QCOMPARE(_f->reports->generationProgress(), 0);
    // The sign-out also empties the form, where Sleep was chosen above.
    QVERIFY(_f->reports->symptoms().isEmpty());
  }
};

QTEST_MAIN(TestClinicalReportController)
#include "tst_clinical_report_controller.moc"
