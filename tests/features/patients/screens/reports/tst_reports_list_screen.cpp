/*
 * Tests the reports list screen against a scripted backend, from what it shows without a patient
 * to the address it opens for a report. A fresh fixture is built around each test; it seeds two
 * reports for p1, catches opened links and holds the screen under test. Tests select a patient
 * through the hub, then wait for the screen's state to follow, since answers arrive
 * asynchronously. The later tests script slow, stalled or unfinished answers to hold the screen in
 * states that would otherwise pass too quickly to check.
 */
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <memory>

#include "core/utils/design_scale.h"
#include "core/utils/driver_keys.h"
#include "core/utils/link_opener.h"
#include "features/patients/screens/patient_right_panel/reports/reports_list_screen.h"
#include "state/clinical_report_controller.h"
#include "support/patient_hub_fixture.h"
#include "support/layout_checks.h"
#include "state/session_report_controller.h"

using nlohmann::json;

namespace {
const QString kReportsOfP1 = QStringLiteral("/api/v3/session-report/patient/p1/reports");
const QString kReportsOfP2 = QStringLiteral("/api/v3/session-report/patient/p2/reports");

// The reports list over a signed-in hub, with the report controllers registered.
class ReportsList final {
 public:
  ReportsList() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    Registry::instance().put(std::make_unique<SessionReportController>());
    // The second report has no reportId, a blank type and its session count as a string, so one
    // table covers both a complete row and one with gaps.
    hub.sessions.reports["p1"] = json::array(
        {{{"reportId", "rep-a"}, {"date", "2025-02-01T10:00:00.000Z"}, {"reportType", "Session Report"}, {"sessionsIncluded", 1}},
         {{"date", "2025-02-02T10:00:00.000Z"}, {"reportType", "  "}, {"sessionsIncluded", "7"}}});
    hub.sessions.reportUrls["rep-a"] = "https://reports.test/p1/rep-a.pdf";
    // The opener captures this fixture, so the destructor has to replace it before the fixture
    // goes.
    setUrlOpener([this](const QUrl& url) {
      opened << url.toString();
      return true;
    });
  }
  // The screen goes first, while the controllers and the hub still exist. Left to member
  // destruction, it would outlive the controllers removed here.
  ~ReportsList() {
    list.reset();
    setUrlOpener({});
    Registry::instance().remove<ClinicalReportController>(true);
    Registry::instance().remove<SessionReportController>(true);
  }
  // Replaces the previous screen, so a reference from an earlier call is dangling afterwards.
  ReportsListScreen& show(bool tableOnly) {
    list.reset(tableOnly ? ReportsListScreen::tableOnlyList() : ReportsListScreen::fullSection());
    list->resize(1100, 700);
    list->show();
    return *list;
  }
  void select(const QString& id) { finish(hub.hub().patientDetailsController(id)); }

  // Declared before the list, so it is built first and destroyed last.
  PatientHub hub;
  std::unique_ptr<ReportsListScreen> list;
  QStringList opened;
};
}  // namespace

class TestReportsListScreen : public QObject {
  Q_OBJECT
  std::unique_ptr<ReportsList> _f;

 private slots:
  void init() { _f = std::make_unique<ReportsList>(); }
  void cleanup() { _f.reset(); }

  void withoutAPatientTheListIsEmpty() {
    auto& list = _f->show(false);
    QCOMPARE(list.state(), ReportsListScreen::State::empty);
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("reports_empty"))->isVisible());
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("spotlight_patient_reports_table")) != nullptr);
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("spotlight_generate_report_cta"))
                ->findChild<QPushButton*>(QStringLiteral("report_generate")) != nullptr);
  }

  void rowsShowDashesForBlanksAndOpenByReportId() {
    _f->select(QStringLiteral("p1"));
    auto& list = _f->show(true);
    QTRY_COMPARE(list.state(), ReportsListScreen::State::table);
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("spotlight_patient_reports_table")) == nullptr);
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("report_generate")) == nullptr);
    QStringList cells;
    for (auto* cell : list.findChildren<QLabel*>(QStringLiteral("report_cell"))) cells << cell->text();
    // The type of two spaces becomes a dash, while the string "7" reads like the number 1 in the
    // row above.
    QCOMPARE(cells, (QStringList{"01/02/2025", "Session Report", "1", "02/02/2025", "—", "7"}));
    auto* view = list.findChild<QToolButton*>(DriverKeys::reportDownload(QStringLiteral("rep-a")));
    QCOMPARE(view->toolTip(), QStringLiteral("View"));
    QTest::mouseClick(view, Qt::LeftButton);
    QTRY_COMPARE(_f->opened, QStringList{"https://reports.test/p1/rep-a.pdf"});
    // The row without a reportId is found under the key of an empty id, and its tooltip is a dash
    // instead of "View".
    auto* blank = list.findChild<QToolButton*>(DriverKeys::reportDownload(QString()));
    QCOMPARE(blank->toolTip(), QStringLiteral("—"));
  }

  void theListEndsWithTheReportsOfThePatientSelectedNow() {
    // p1 is asked first but answers 300 ms late, after p2. The late answer must not overwrite the
    // reports of the patient asked for last.
    StandInBackend::Answer slow = StandInBackend::ok({{"reports", _f->hub.sessions.reports["p1"]}});
    slow.delayMs = 300;
    _f->hub.backend().script("GET", kReportsOfP1, slow);
    auto& patients = _f->hub.hub();
    auto first = patients.fetchPatientReports(QStringLiteral("p1"));
    auto second = patients.fetchPatientReports(QStringLiteral("p2"));
    // Finishing the second request first, then the first, makes sure the late p1 answer has been
    // handled before the list is compared.
    finish(std::move(second));
    finish(std::move(first));
    QCOMPARE(patients.patientReports().size(), static_cast<int>(_f->hub.sessions.reports["p2"].size()));
    QCOMPARE(patients.patientReports().first().reportId,
             QString::fromStdString(_f->hub.sessions.reports["p2"][0]["reportId"].get<std::string>()));
    QVERIFY(!patients.isReportsLoading());
  }

  void theProgressBarFollowsTheTreatmentJob() {
    _f->select(QStringLiteral("p1"));
    auto& list = _f->show(false);
    QTRY_COMPARE(list.state(), ReportsListScreen::State::table);
    auto* box = list.findChild<QWidget*>(QStringLiteral("report_generation_progress"));
    QVERIFY(!box->isVisible());
    auto& controller = ClinicalReportController::to();
    // Each poll answers PROCESSING at 42, so the job never completes by itself and the bar stays
    // up until the cancel.
    _f->hub.backend().route("GET", QStringLiteral("/api/v3/session-report/multi/job/:jobId"), [](const auto&) {
      return StandInBackend::ok({{"status", "PROCESSING"}, {"progress", 42}});
    });
    controller.setPollInterval(std::chrono::milliseconds(5));
    auto task = controller.pollJobAndOpenReport(QStringLiteral("mjob-1"));
    QVERIFY(box->isVisible());
    // Checked without waiting: before the first poll is answered there is no percentage to show.
    QCOMPARE(box->findChild<QLabel*>(QStringLiteral("report_generation_text"))->text(),
             QStringLiteral("Generating report…"));
    QTRY_COMPARE(box->findChild<QLabel*>(QStringLiteral("report_generation_text"))->text(),
                 QStringLiteral("Generating report… 42%"));
    // The cancel is what lets the wait below return, and the task has to end before the fixture is
    // torn down.
    controller.cancelForSignOut();
    QCoro::waitFor(std::move(task));
    QVERIFY(!box->isVisible());
  }

  // With OVRA_SHOTS_DIR set, each state of the reports tab is saved as a picture.
  void statesAreDrawn_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void statesAreDrawn() {
    QFETCH(QSize, size);
    // Overrides the 1920 by 1080 set by the fixture, which init has already built.
    DesignScale::setWindowSize(QSizeF(size));
    const QString dir = qEnvironmentVariable("OVRA_SHOTS_DIR");
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // The panel takes 62% of each side: 1920x1080 gives 1190x670, and 1366x768 gives 847x476.
    const QSize panel(qRound(size.width() * 0.62), qRound(size.height() * 0.62));
    const auto shoot = [&](ReportsListScreen& list, const QString& name) {
      list.resize(panel);
      LayoutChecks::settle();
      // Without the folder the states are still reached and laid out, only no picture is kept. A
      // name reads reports_tab_empty_1920x1080.png.
      if (!dir.isEmpty()) list.grab().save(dir + QStringLiteral("/reports_tab_") + name + QLatin1Char('_') + tag + ".png");
    };
    shoot(_f->show(false), QStringLiteral("empty"));
    StandInBackend::Answer stall;
    stall.stall = true;
    _f->hub.backend().script("GET", kReportsOfP2, stall, 1);
    // Not passed to finish, because the answer stalls and the loading state has to be seen while
    // it is pending.
    _f->hub.hub().patientDetailsController(QStringLiteral("p2"));
    QTRY_COMPARE(_f->list->state(), ReportsListScreen::State::loading);
    shoot(*_f->list, QStringLiteral("loading"));
    _f->select(QStringLiteral("p1"));
    QTRY_COMPARE(_f->list->state(), ReportsListScreen::State::table);
    shoot(*_f->list, QStringLiteral("table"));
    auto& controller = ClinicalReportController::to();
    _f->hub.backend().route("GET", QStringLiteral("/api/v3/session-report/multi/job/:jobId"), [](const auto&) {
      return StandInBackend::ok({{"status", "PROCESSING"}, {"progress", 42}});
    });
    controller.setPollInterval(std::chrono::milliseconds(5));
    auto task = controller.pollJobAndOpenReport(QStringLiteral("mjob-1"));
    // Waits for the first poll, so the picture shows the percentage and not just the bare text.
    QTRY_COMPARE(controller.generationProgress(), 42);
    shoot(*_f->list, QStringLiteral("progress"));
    controller.cancelForSignOut();
    QCoro::waitFor(std::move(task));
    // p1 is still selected, so the new screen fills its table without another select.
    auto& tableOnly = _f->show(true);
    QTRY_COMPARE(tableOnly.state(), ReportsListScreen::State::table);
    shoot(tableOnly, QStringLiteral("table_only"));
  }
};

// The class is declared in this source file, so the moc output has to be included below for its
// slots to be found.
QTEST_MAIN(TestReportsListScreen)
#include "tst_reports_list_screen.moc"
