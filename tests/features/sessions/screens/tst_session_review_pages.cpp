// The two session review pages against the stand-in backend: header chips,
// recordings opening their charts, task tables, the report row, feedback,
// the chart debounce and what closing a page cancels.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/utils/app_logger.h"

#include "core/utils/design_scale.h"
#include "core/utils/keyed_debounce.h"
#include "data/repositories/session_instance_repository.h"
#include "features/patients/widgets/generate_session_report_dialog.h"
#include "features/sessions/screens/csv_data_table_screen.h"
#include "features/sessions/screens/eeg_chart_screen.h"
#include "features/sessions/screens/past_session_protocol_detail_view.h"
#include "features/sessions/screens/session_chart_screens.h"
#include "features/sessions/screens/session_review_openers.h"
#include "features/sessions/screens/session_timeline_drawer.h"
#include "features/sessions/screens/tabular_view_protocol.h"
#include "features/sessions/screens/tdcs_chart_screen.h"
#include "features/sessions/widgets/session_review_parts.h"
#include "kit/widgets/screen_routes.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/patient_hub_fixture.h"
#include "state/patients/patient_panel_values.h"
#include "state/session_report_controller.h"
#include "state/sessions/eeg_channels.h"
#include "support/clinic_zones.h"
#include "support/demo_files.h"
#include "support/timer_sentinel.h"

using nlohmann::json;

namespace {
// Both pages over a signed-in hub with Ben Ortiz (p2) open; session si-7 has
// every recording, two tasks, a report and a rating of 4. Pushed screens are kept.
class Review final {
 public:
  Review() {
    // The first argument sets the length of the file: insightsRowsOpenTheirCharts expects 10 * 256
    // samples from this one and 12 * 256 from the next, so the two recordings can be told apart by
    // count alone.
    hub.sessions.storedFiles[QStringLiteral("eeg/si-7/pre-filtered.csv")] = DemoFiles::eegCsv(10, 1);
    hub.sessions.storedFiles[QStringLiteral("eeg/si-7/post-filtered.csv")] = DemoFiles::eegCsv(12, 2);
    // Gives the patients side its own copy of the record. Tests of the past page read the copy in
    // hub.sessions and pass it to setPast, while tests of the review page edit the copy in
    // hub.patients and fetch it, so an edit to one never shows in the other.
    hub.patients.sessionInstances.insert(QStringLiteral("si-7"), hub.sessions.sessionInstances["si-7"]);
    // As start-up registers it.
    Registry::instance().put(std::make_unique<SessionInstanceRepository>(apiClientController().client(),
                                                                         [] { return doctorController().token(); }),
                             true);
    // The registry takes ownership of the controller; reports only borrows the pointer and must
    // not delete it.
    reports = Registry::instance().put(std::make_unique<SessionReportController>());
    installSessionChartScreens();
    // Pushed screens are collected instead of shown. On a pop the entry is removed before the
    // screen is deleted: afterwards its QPointer would be null, would no longer match, and would
    // stay in the list and spoil the size checks.
    ScreenRoutes::setHost([this](QWidget* screen) { pushed << screen; },
                          [this](QWidget* screen) { pushed.removeAll(screen); delete screen; });
    // The scale is set to the same size as the window and before any page is built, so every page
    // is laid out at one known size.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    window = std::make_unique<QWidget>();
    window->resize(1920, 1080);
    window->show();
    // Patient p2 is loaded to the end here, so a page opened by a test already has its patient for
    // the name, id and age chips.
    finish(hub.hub().patientDetailsController(QStringLiteral("p2")));
  }
  // The host callbacks capture this, so they are taken away before anything is destroyed. A screen
  // that is already gone has a null QPointer, and deleting null does nothing. The window goes last
  // and takes the pages with it, as they are its children; hub outlives them all because it is
  // declared first.
  ~Review() {
    ScreenRoutes::setHost({}, {});
    for (const QPointer<QWidget>& screen : pushed) delete screen.data();
    window.reset();
  }

  // Past protocols carry a task's definition as its id and title.
  void setPast(json record) {
    // The record was passed by value, so flattening the tasks here leaves the backend's own record
    // as it was.
    for (json& task : record["tasks"]) {
      if (!task["sessionTaskId"].is_object()) continue;
      // The title has to be read first, because the next line replaces the object that holds it
      // with its plain id. A task of {_id: st-1, title: T} ends as sessionTaskId st-1 with title T
      // beside it.
      task["title"] = task["sessionTaskId"].value("title", "");
      task["sessionTaskId"] = task["sessionTaskId"].value("_id", "");
    }
    // Sets the past session directly in the hub with no request, so a past page can be opened
    // straight after this call.
    hub.hub().setPastSessionData(SessionInstance::fromJson(record));
  }
  // Opens a page of either kind as a child of the window, which owns it; the pointer returned is
  // only borrowed. The size is set by hand because no layout of the window does it.
  template <class Page>
  Page* open() {
    auto* page = new Page(window.get());
    page->resize(window->size());
    page->show();
    return page;
  }
  // Leaves the task with neither a run nor a file.
  void dropRunsOf(const char* sessionTaskId) {
    // Builds a new list in the old order and swaps it in at the end, so nothing is erased while
    // the loop runs. A run that lacks the field reads as an empty id and is kept.
    json runs = json::array();
    for (const json& run : hub.sessions.gameRuns) {
      if (run.value("sessionTaskId", "") != sessionTaskId) runs.push_back(run);
    }
    hub.sessions.gameRuns = runs;
  }
  // Counts how often a download address was asked for the session. An opener asks for one before
  // it downloads, so 0 shows that no opener got as far as the network and 1 that several presses
  // were merged.
  int presigns(const char* id) const {
    return hub.requestCount("POST", QStringLiteral("/api/v3/session-instance/%1/presigned-url").arg(id));
  }
  // Returns the text of every snack shown, whether or not it carried the error prefix. An empty
  // list therefore means that the user was shown no message at all.
  QStringList errors() const {
    QStringList out;
    for (const auto& snack : hub.api->snacks.shown) {
      QString text = snack.text;
      // The prefix is 7 characters long with its space, so "Error! Failed to load tDCS data" is
      // compared as "Failed to load tDCS data".
      if (text.startsWith(QLatin1String("Error! "))) text = text.mid(7);
      out << text;
    }
    return out;
  }

  // Declared first so that it is destroyed last, after the window and the pages that use it.
  PatientHub hub;
  SessionReportController* reports = nullptr;
  std::unique_ptr<QWidget> window;
  // Guarded pointers, because a screen may be deleted elsewhere before the fixture is torn down;
  // its entry then turns null instead of dangling.
  QList<QPointer<QWidget>> pushed;
};

QString chip(QWidget* page, const char* key) {
  auto* label = page->findChild<QLabel*>(QString::fromLatin1(key));
  return label != nullptr ? label->text() : QStringLiteral("<none>");
}
// The label must exist, as it is used without a check. The result has alpha in its top byte, so
// expected values are written as 0xAARRGGBB.
QRgb chipColour(QWidget* page, const char* key) {
  return page->findChild<QLabel*>(QString::fromLatin1(key))->palette().color(QPalette::WindowText).rgba();
}
// Clicks a control by object name. Clicking a disabled button does nothing, so the enabled check
// turns a silent miss into a failure. A failed check returns from this helper only; the calling
// test is marked as failed but runs on.
void press(QWidget* page, const QString& key) {
  auto* button = page->findChild<QAbstractButton*>(key);
  QVERIFY2(button != nullptr, qPrintable(key));
  QVERIFY2(button->isEnabled(), qPrintable(key));
  button->click();
}
}  // namespace

// Qt Test runs the private slots, and a slot whose name ends in _data supplies the rows for the
// one it is named after. init and cleanup run around each function and each of its rows, so every
// row starts from a fresh Review and may edit the backend's records freely.
class TestSessionReviewPages : public QObject {
  Q_OBJECT
  std::unique_ptr<Review> _r;

 private slots:
  void initTestCase() {
    // The clock times expected below, such as 9:30 AM, hold only in UTC. The zone is fixed once
    // before any fixture exists, and tzset makes the C library read it again.
    qputenv("TZ", "UTC");
    tzset();
  }
  void init() { _r = std::make_unique<Review>(); }
  // The old fixture must be gone before init builds the next one. Assigning over it would
  // construct the new Review first and then destroy the old, whose destructor would clear the
  // screen host just installed.
  void cleanup() { _r.reset(); }

  void pastPageHeader() {
    // Leaves st-1 with a run and st-2 without one, so that the two eye colours can be compared at
    // the end of the test.
    _r->dropRunsOf("st-2");
    json record = _r->hub.sessions.sessionInstances["si-7"];
    record["sessionNumber"] = 0;
    record["status"] = "partially_completed";
    _r->setPast(record);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    QCOMPARE(chip(page, "chip_name"), QStringLiteral("Ben Ortiz"));
    QCOMPARE(chip(page, "chip_id"), QStringLiteral("PT-1002"));
    QCOMPARE(chip(page, "chip_date"), QStringLiteral("04/03/2025"));
    QCOMPARE(chip(page, "chip_age_gender"), QStringLiteral("51M"));
    QCOMPARE(chip(page, "chip_status"), QStringLiteral("Partially Completed"));
    QCOMPARE(chipColour(page, "chip_status"), QRgb(0xFFB3CDA0));
    // In no past protocol: no number.
    QCOMPARE(chip(page, "chip_session_no"), QStringLiteral("-"));
    QCOMPARE(chip(page, "chip_current"), QStringLiteral("2.0mA"));
    QCOMPARE(chip(page, "chip_duration"), QStringLiteral("20 min"));
    QCOMPARE(chip(page, "chip_eeg"), QStringLiteral("Yes"));
    QCOMPARE(chip(page, "chip_start"), QStringLiteral("9:30 AM"));
    QCOMPARE(chip(page, "chip_end"), QStringLiteral("10:05 AM"));
    QCOMPARE(chip(page, "clinical_observation_text"),
             QStringLiteral("Tolerated well; mild tingling in the first minute."));
    // The first answer is a sentence, no star count: a dash and a log line, no stars made up.
    QVERIFY(page->findChild<ReviewStars*>(QStringLiteral("feedback_stars")) == nullptr);
    QCOMPARE(chip(page, "feedback_rating_text"), QStringLiteral("\u2014"));
    QVERIFY(!AppLogger::recentLines().filter(QStringLiteral("feedback rating of session si-7")).isEmpty());
    // Both tasks, then three blank rows; the task-run flags were asked for once.
    QCOMPARE(page->findChild<ReviewTable*>(QStringLiteral("cet_data_table"))->rowCount(), 1 + 2 + 3);
    // The flags arrive by request after the page is open, so the test waits for them here before
    // it looks at the colours that depend on them.
    QTRY_VERIFY(_r->hub.hub().taskRunFlags().value(QStringLiteral("st-1")));
    // The raw eye of a task with a run is black; one with neither run nor file is dark grey and still opens.
    QTRY_COMPARE(page->findChild<ReviewIconAction*>(QStringLiteral("task_eye_raw_st-1"))->color(),
                 QRgb(0xFF000000));
    // Read only after the eye of st-1 has turned black, so the grey is st-2's answer and not
    // merely the colour both had before the flags came.
    QCOMPARE(page->findChild<ReviewIconAction*>(QStringLiteral("task_eye_final_st-2"))->color(), QRgb(0xFF565656));
    QVERIFY(page->findChild<ReviewIconAction*>(QStringLiteral("task_eye_final_st-2"))->isEnabled());
  }

  void pastPageWithoutAnAnswerShowsNoRating() {
    json record = _r->hub.sessions.sessionInstances["si-7"];
    // No question at all reads "No rating", unlike pastPageHeader, where an answer exists but
    // holds no star count and a dash is shown.
    record["questions"] = json::array();
    _r->setPast(record);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    QVERIFY(page->findChild<ReviewStars*>(QStringLiteral("feedback_stars")) == nullptr);
    QCOMPARE(chip(page, "feedback_rating_text"), QStringLiteral("No rating"));
  }

  void inProgressShowsLastUpdate() {
    json record = _r->hub.sessions.sessionInstances["si-7"];
    record["status"] = "INPROGRESS";
    _r->setPast(record);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    auto* end = page->findChild<QLabel*>(QStringLiteral("chip_end"));
    // The chip keeps its object name but changes its meaning: for a running session it holds the
    // last update, 10:06 AM, where pastPageHeader finds the end time, 10:05 AM.
    QCOMPARE(end->text(), QStringLiteral("10:06 AM"));
    // The caption is reached as the first item in the layout around the value, so this check
    // depends on the caption being laid out before it.
    QCOMPARE(qobject_cast<QLabel*>(end->parentWidget()->layout()->itemAt(0)->widget())->text(),
             QStringLiteral("Last Updated At:"));
    // The top byte E6 is 230 of 255, so this colour is about 90 percent opaque, unlike the fully
    // opaque colours of the other states.
    QCOMPARE(chipColour(page, "chip_status"), QRgb(0xE62196F3));
  }

  // Each recording row opens its own screen with the file's rows; the token never goes to storage.
  void insightsRowsOpenTheirCharts_data() {
    QTest::addColumn<bool>("past");
    QTest::addColumn<QString>("eye");
    QTest::addColumn<QString>("title");
    // Samples as the chart reads them: every line of the file under its header.
    QTest::addColumn<int>("samples");
    QTest::newRow("past pre") << true << "insights_pre_eeg_eye" << "PRE EEG" << 10 * 256;
    QTest::newRow("past post") << true << "insights_post_eeg_eye" << "POST EEG" << 12 * 256;
    // The tDCS rows carry 0 only to fill the column; their branch of the test checks the type of
    // the screen and not a sample count.
    QTest::newRow("past tdcs") << true << "insights_tdcs_eye" << "TDCS" << 0;
    QTest::newRow("review pre") << false << "insights_pre_eeg_eye" << "PRE EEG" << 10 * 256;
    QTest::newRow("review post") << false << "insights_post_eeg_eye" << "POST EEG" << 12 * 256;
    QTest::newRow("review tdcs") << false << "insights_tdcs_eye" << "TDCS" << 0;
  }
  void insightsRowsOpenTheirCharts() {
    QFETCH(bool, past);
    QFETCH(QString, eye);
    QFETCH(QString, title);
    QFETCH(int, samples);
    QWidget* page = nullptr;
    // The past page draws what setPast put in the hub, while the review page draws what the hub
    // fetched. In both cases the data must be there before the page is opened.
    if (past) {
      _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
      page = _r->open<PastSessionProtocolDetailView>();
    } else {
      finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
      page = _r->open<TabularViewProtocol>();
    }
    press(page, eye);
    // The file is asked of storage, and never with the doctor's token.
    const auto downloads = [this] {
      // Filters the backend's log anew on each call, so the same lambda can be polled while
      // waiting and asked again later.
      QList<StandInBackend::Request> found;
      for (const auto& request : _r->hub.backend().requests()) {
        if (request.path.startsWith(QLatin1String("/storage/"))) found << request;
      }
      return found;
    };
    // A press starts a wait before the download, so the list is empty at first. Without this line
    // the loop below could pass by checking nothing.
    QTRY_VERIFY(!downloads().isEmpty());
    for (const auto& request : downloads()) QVERIFY(!request.header("authorization"));
    QTRY_COMPARE(_r->pushed.size(), 1);
    QWidget* screen = _r->pushed.first();
    if (title == QLatin1String("TDCS")) {
      auto* chart = qobject_cast<TdcsChartScreen*>(screen);
      QVERIFY(chart != nullptr);
    } else {
      auto* chart = qobject_cast<EegChartScreen*>(screen);
      QVERIFY(chart != nullptr);
      QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("eegChartTitle"))->text(), title);
      // The screen is pushed before its rows need be in, so the count is read only once the chart
      // says it has loaded.
      QTRY_VERIFY(chart->isLoaded());
      // QCOMPARE wants the same type on both sides, hence the cast of the int column.
      QCOMPARE(chart->channels()->sampleCount(), qsizetype(samples));
    }
    // Checked a second time to cover requests made after the first look, while the screen was
    // opening and loading.
    for (const auto& request : downloads()) QVERIFY(!request.header("authorization"));
    QVERIFY(_r->errors().isEmpty());
  }

  // Only a web address is downloaded: a download address of another kind opens nothing and reads nothing.
  void aDownloadAddressThatIsNoWebAddressIsRefused() {
    // The scripted answer holds for any session id, and succeeds as a request; only the address
    // inside it is unfit.
    _r->hub.backend().script("POST", QStringLiteral("/api/v3/session-instance/:id/presigned-url"),
                             StandInBackend::ok({{"url", "file:///etc/hosts"}}));
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    QPointer<SessionReviewPage> guard(page);
    // The opener is called directly instead of through a press so that finish can wait for its
    // end. The checks below say that something did not happen, and they mean little while the
    // opener is still running.
    finish(SessionReviewOpeners::openChart(guard, ChartOpener::pastTdcs(), QStringLiteral("tdcs/si-7/current.csv"),
                                           QStringLiteral("si-7"), 2));
    // One address was asked for, so the refusal came from looking at the answer and not from an
    // earlier stop.
    QCOMPARE(_r->presigns("si-7"), 1);
    QVERIFY(_r->pushed.isEmpty());
    for (const auto& request : _r->hub.backend().requests()) QVERIFY(!request.path.startsWith(QLatin1String("/storage/")));
  }

  void taskEyeOpensTheTaskTable() {
    _r->dropRunsOf("st-2");
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    press(page, QStringLiteral("task_eye_final_st-1"));
    QTRY_COMPARE(_r->pushed.size(), 1);
    auto* table = qobject_cast<CsvDataTableScreen*>(_r->pushed.first());
    QVERIFY(table != nullptr);
    QVERIFY(!table->csvData().isEmpty());
    // A task with no run and no file has nothing to show.
    press(page, QStringLiteral("task_eye_raw_st-2"));
    QTRY_VERIFY(_r->errors().contains(QStringLiteral("No data recorded for this task yet")));
    // Still the one screen from the first press: the second press gave a message and pushed
    // nothing.
    QCOMPARE(_r->pushed.size(), 1);
  }

  void threePressesMakeOneDownload() {
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    // Pressed in a row, well within the wait, however slow the machine.
    for (int i = 0; i < 3; ++i) press(page, QStringLiteral("insights_pre_eeg_eye"));
    // No event loop runs between the clicks and this line, so the wait cannot have ended yet and
    // no request can have gone out.
    QCOMPARE(_r->presigns("si-7"), 0);
    QTRY_COMPARE(_r->pushed.size(), 1);
    // Past any later wait, every answer in.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(SessionReviewOpeners::kChartDebounceMs)));
    QTRY_VERIFY(_r->hub.api->settled());
    // Checked after a further full wait, so a second or third press that had kept its own timer
    // would have shown up as another request by now.
    QCOMPARE(_r->presigns("si-7"), 1);
    QCOMPARE(_r->pushed.size(), 1);
  }

  // Leaving the page right after a press opens nothing and leaves no pending opener.
  void closingAPageCancelsItsOpeners_data() {
    QTest::addColumn<bool>("past");
    QTest::newRow("past") << true;
    QTest::newRow("review") << false;
  }
  void closingAPageCancelsItsOpeners() {
    QFETCH(bool, past);
    SessionReviewPage* page = nullptr;
    if (past) {
      _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
      page = _r->open<PastSessionProtocolDetailView>();
    } else {
      finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
      page = _r->open<TabularViewProtocol>();
    }
    press(page, QStringLiteral("insights_pre_eeg_eye"));
    press(page, QStringLiteral("insights_tdcs_eye"));
    // Copied while the page exists, since the keys are needed after it has been deleted. There are
    // three of them although only two controls were pressed.
    const QStringList keys = page->debounceKeys();
    QCOMPARE(keys.size(), 3);
    // Shows that a press really is waiting; otherwise the checks after the page has closed would
    // pass even if nothing had ever been started.
    QVERIFY(KeyedDebounce::instance().isPending(keys[0]));
    page->retire();
    delete page;
    for (const QString& key : keys) QVERIFY(!KeyedDebounce::instance().isPending(key));
    // Lets a full wait pass, so that an opener left behind would have had time to ask for its
    // address before the count is read.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(SessionReviewOpeners::kChartDebounceMs)));
    QTRY_VERIFY(_r->hub.api->settled());
    QCOMPARE(_r->presigns("si-7"), 0);
    QVERIFY(_r->pushed.isEmpty());
  }

  // Rows that arrive after the past page has gone are reported, not shown.
  void rowsAfterThePastPageWentAreAFailure() {
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    QPointer<SessionReviewPage> guard(page);
    // Started but not yet waited for, so that the page can be retired while the opener is still on
    // its way.
    auto running = SessionReviewOpeners::openChart(guard, ChartOpener::pastTdcs(),
                                                   QStringLiteral("tdcs/si-7/current.csv"), QStringLiteral("si-7"), 2);
    page->retire();
    // Only now is the opener driven to its end, and by then its page has been retired. The result
    // must be a message and no screen.
    finish(std::move(running));
    QVERIFY(_r->pushed.isEmpty());
    QVERIFY(_r->errors().contains(QStringLiteral("Failed to load tDCS data")));
  }

  void aSessionWithoutFiles_data() {
    QTest::addColumn<bool>("past");
    QTest::newRow("past") << true;
    QTest::newRow("review") << false;
  }
  void aSessionWithoutFiles() {
    QFETCH(bool, past);
    json bare = _r->hub.sessions.sessionInstances["si-7"];
    bare["tasks"] = json::array();
    bare["preEEGFilterUrl"] = "";
    // An address made only of spaces counts as no file, just as an empty one does.
    bare["postEEGFilterUrl"] = "   ";
    bare["tdcsUrl"] = "";
    SessionReviewPage* page = nullptr;
    if (past) {
      _r->setPast(bare);
      page = _r->open<PastSessionProtocolDetailView>();
      // Every recording still reads "Completed"; only the eye tells.
      QCOMPARE(chip(page, "insights_pre_eeg_status"), QStringLiteral("Completed"));
    } else {
      // The review page gets its record by fetching, so the bare one goes into the patients side
      // of the backend; the past page is handed it directly.
      _r->hub.patients.sessionInstances[QStringLiteral("si-7")] = bare;
      finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
      page = _r->open<TabularViewProtocol>();
      QCOMPARE(chip(page, "insights_pre_eeg_status"), QStringLiteral("Not Available"));
      QCOMPARE(chip(page, "insights_tdcs_status"), QStringLiteral("Not Available"));
    }
    QCOMPARE(chip(page, "cet_data_empty"), QStringLiteral("No task performed"));
    for (const char* eye : {"insights_pre_eeg_eye", "insights_tdcs_eye", "insights_post_eeg_eye"}) {
      auto* action = page->findChild<ReviewIconAction*>(QString::fromLatin1(eye));
      QVERIFY(!action->isEnabled());
      QCOMPARE(action->color(), QRgb(0xFFA0A0A0));
    }
    // Asked for directly, the opener answers without a request.
    QPointer<SessionReviewPage> guard(page);
    // The eyes are disabled and cannot be pressed, so the opener is called directly with a blank
    // address to reach its own check.
    finish(SessionReviewOpeners::openChart(guard, past ? ChartOpener::pastPostEeg() : ChartOpener::postEeg(),
                                           QStringLiteral("   "), QStringLiteral("si-7"), 2));
    QVERIFY(_r->errors().contains(past ? QStringLiteral("Post-EEG data not available")
                                       : QStringLiteral("Post-EEG filtered data not available")));
    QCOMPARE(_r->presigns("si-7"), 0);
  }

  // The review page reads a rating as the past page does: no stars made up
  // for an answer out of range, a leading number counted.
  void reviewPageFeedback_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<json>("answer");
    QTest::addColumn<int>("stars");  // 0: no stars
    QTest::addColumn<QString>("text");  // in place of the stars; empty: no card at all
    QTest::newRow("three") << "COMPLETED" << json("3") << 3 << "";
    QTest::newRow("seven is no star count") << "COMPLETED" << json("7") << 0 << "\u2014";
    // Only the number at the start counts, so "4 - good" gives 4 stars, while "good" has no number
    // and gives the dash.
    QTest::newRow("a leading number") << "COMPLETED" << json("4 - good") << 4 << "";
    QTest::newRow("zero") << "COMPLETED" << json("0") << 0 << "\u2014";
    QTest::newRow("a word") << "COMPLETED" << json("good") << 0 << "\u2014";
    QTest::newRow("no answer") << "COMPLETED" << json(nullptr) << 0 << "No rating";
    // This row expects neither stars nor text although the answer 5 is in range: the status is not
    // exactly COMPLETED, so no feedback card is drawn.
    QTest::newRow("lower-case completed") << "completed" << json("5") << 0 << "";
  }
  void reviewPageFeedback() {
    QFETCH(QString, status);
    QFETCH(json, answer);
    QFETCH(int, stars);
    // A reference into the backend, so the edits below change what the fetch returns. They have to
    // be made before it.
    json& record = _r->hub.patients.sessionInstances[QStringLiteral("si-7")];
    record["status"] = status.toStdString();
    json& feedback = _r->hub.sessions.feedback["si-7"];
    if (answer.is_null()) {
      // Removes the entry itself rather than blanking its answer, which is the case that reads "No
      // rating".
      feedback.erase(0);
    } else {
      feedback[0]["answer"] = answer;
    }
    finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
    auto* page = _r->open<TabularViewProtocol>();
    // The spy sees only what is emitted after this line, so the feedback has to settle from the
    // event loop and not while the page is being opened.
    QSignalSpy settled(page, &TabularViewProtocol::feedbackSettled);
    QVERIFY(settled.wait(5000));
    // The page redraws from a zero timer queued as it settled.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    auto* shown = page->findChild<ReviewStars*>(QStringLiteral("feedback_stars"));
    // Missing stars count as 0, which lets one column say both how many stars there are and that
    // there are none.
    QCOMPARE(shown != nullptr ? shown->rating() : 0, stars);
    QFETCH(QString, text);
    if (!text.isEmpty()) QCOMPARE(chip(page, "feedback_rating_text"), text);
    // A card is expected when it has something to show. For the answer "7" that is 0 stars but a
    // dash, so yes; for lower-case completed it is 0 stars and no text, so no.
    const bool card = stars > 0 || !text.isEmpty();
    QCOMPARE(page->findChild<QWidget*>(QStringLiteral("post_session_feedback_card")) != nullptr, card);
    // The report row exists only for a status of exactly COMPLETED.
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("insights_report_status")) != nullptr,
             status == QLatin1String("COMPLETED"));
  }

  // Both review headers and their timelines date a session by the day it was
  // held in the clinic's zone (its start, else its scheduled day, else its
  // end), never by its record's creation days before (si-7's record was made
  // on 28 Feb), in a zone ahead of UTC and one behind it, at hours where the
  // UTC day is another.
  void reviewPagesDateTheDayHeld_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("past");  // the past page, else the current protocol's
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("scheduled");  // of its calendar session: "time", "day" (alone) or none
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("chipDate");
    QTest::addColumn<QString>("timelineDay");  // empty: not looked at
    for (const QByteArray& zone : ClinicZones::names()) {
      // The return type is spelled out because the row must come back by reference: the values are
      // streamed into the table's own row, and QTestData cannot be copied.
      const auto row = [&zone](const char* name) -> QTestData& { return QTest::addRow("%s: %s", zone.constData(), name); };
      row("started") << zone << false << true << "day" << true << "17/12/2026" << "17 Dec 2026";
      row("not started, scheduled for a time") << zone << false << false << "time" << false << "17/12/2026" << "17 Dec 2026";
      row("not started, scheduled for the day") << zone << false << false << "day" << false << "17/12/2026" << "17 Dec 2026";
      // With no start, no end and no calendar entry there is no day to show, so the chip is a dash
      // and the empty last column ends the test before the timeline.
      row("not started, not in the calendar") << zone << false << false << "" << false << "-" << "";
      row("past, started and ended") << zone << true << true << "" << true << "17/12/2026" << "17 Dec 2026";
    }
  }
  void reviewPagesDateTheDayHeld() {
    QFETCH(QByteArray, zone);
    QFETCH(bool, past);
    QFETCH(bool, started);
    QFETCH(QString, scheduled);
    QFETCH(bool, ended);
    QFETCH(QString, chipDate);
    QFETCH(QString, timelineDay);
    // Must stand before any date is computed or drawn, and is held to the end of the function so
    // that the page and the drawer both use this zone.
    const ClinicZones::Scope inZone(zone);
    const QDate day(2026, 12, 17);
    const QDateTime at = ClinicZones::awayFromUtcDay(day);
    // Guards the test data: the moment must fall on another day in UTC. Early on 17 December in a
    // zone ahead of UTC is still the 16th there, and late that evening in a zone behind it is
    // already the 18th. If the days agreed, a page that used the UTC day would pass too.
    QVERIFY(at.toUTC().date() != day);
    const auto iso = [](const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs).toStdString(); };
    json record = _r->hub.sessions.sessionInstances["si-7"];
    record["startedAt"] = started ? json(iso(at)) : json(nullptr);
    record["endedAt"] = ended ? json(iso(at.addSecs(40 * 60))) : json(nullptr);
    QWidget* page = nullptr;
    if (past) {
      _r->setPast(record);
      page = _r->open<PastSessionProtocolDetailView>();
    } else {
      record["status"] = ended ? "COMPLETED" : "INPROGRESS";
      _r->hub.patients.sessionInstances[QStringLiteral("si-7")] = record;
      finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
      QList<PatientCalendarNewSession> calendar;
      if (!scheduled.isEmpty()) {
        PatientCalendarNewSession session;
        session.sessionInstanceId = QStringLiteral("si-7");
        // A session set for a day alone is midnight UTC of that day. Converted to a zone behind
        // UTC it would fall on the 16th, yet the 17th is expected, so it must be read as a plain
        // date. The other case is a real moment and has to be converted.
        session.scheduledAt = scheduled == QLatin1String("day") ? WireTime::parse(QStringLiteral("2026-12-17T00:00:00.000Z"))
                                                                 : WireTime::fromDateTime(at.toUTC());
        calendar << session;
      }
      // Set before the page is opened, and also when the list is empty, so each row states its
      // calendar outright.
      _r->hub.hub().setPatientSessionsV3(calendar);
      page = _r->open<TabularViewProtocol>();
    }
    QTRY_COMPARE(chip(page, "chip_date"), chipDate);
    if (timelineDay.isEmpty()) return;
    press(page, QStringLiteral("view_session_timeline_button"));
    SessionTimelineDrawer* drawer = nullptr;
    // The assignment inside the check keeps the drawer found by the last poll for use below; the
    // extra parentheses show that it is intended.
    QTRY_VERIFY((drawer = _r->window->findChild<SessionTimelineDrawer*>()) != nullptr);
    // The date passed in lies years after the session, so a subtitle that starts with 17 Dec 2026
    // must have its day from the session itself.
    const QString subtitle = drawer->state().subtitle(QDate(2030, 1, 1));
    QVERIFY2(subtitle.startsWith(timelineDay), qPrintable(subtitle));
    drawer->closeDrawer();
  }

  // An empty observation box says what is true of the session shown.
  void reviewObservationHintFollowsTheStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("hint");
    QTest::newRow("completed") << "COMPLETED" << "No observations available";
    QTest::newRow("partially completed") << "PARTIALLY_COMPLETED" << "No observations available";
    QTest::newRow("in progress") << "INPROGRESS"
                                 << "You will be able to add clinical observations once the session is completed.";
  }
  void reviewObservationHintFollowsTheStatus() {
    QFETCH(QString, status);
    QFETCH(QString, hint);
    json& record = _r->hub.patients.sessionInstances[QStringLiteral("si-7")];
    record["status"] = status.toStdString();
    // With the text empty, the box shows its placeholder, which is what this test is about.
    record["observation"] = "";
    finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
    auto* page = _r->open<TabularViewProtocol>();
    auto* observation = page->findChild<QPlainTextEdit*>(QStringLiteral("clinical_observation_box"));
    QVERIFY(observation != nullptr);
    QVERIFY(observation->toPlainText().isEmpty());
    QCOMPARE(observation->placeholderText(), hint);
  }

  void reviewPageHeaderAndReportRow() {
    json& record = _r->hub.patients.sessionInstances[QStringLiteral("si-7")];
    record["sessionNumber"] = 0;
    record["preEEGStatus"] = "skipped";
    finish(_r->hub.hub().fetchSessionInstance(QStringLiteral("si-7")));
    // The past form of the record follows, tasks and all.
    QCOMPARE(_r->hub.hub().pastSessionData().id, QStringLiteral("si-7"));
    QCOMPARE(_r->hub.hub().pastSessionData().tasks.size(), 2);
    // The fetched record's tasks come out as a plain id with the title beside it, the same form
    // that setPast builds by hand for the past page.
    QCOMPARE(_r->hub.hub().pastSessionData().tasks[0].sessionTaskId, QStringLiteral("st-1"));
    QCOMPARE(_r->hub.hub().pastSessionData().tasks[0].title, QStringLiteral("Emotional Recognition"));
    auto* page = _r->open<TabularViewProtocol>();
    QCOMPARE(chip(page, "chip_name"), QStringLiteral("Ben Ortiz"));
    // This page puts a space between age and gender; the past page shows the same patient as
    // "51M".
    QCOMPARE(chip(page, "chip_age_gender"), QStringLiteral("51 M"));
    QCOMPARE(chip(page, "chip_date"), QStringLiteral("04/03/2025"));
    QCOMPARE(chip(page, "chip_status"), QStringLiteral("Completed"));
    QCOMPARE(chipColour(page, "chip_status"), QRgb(0xFF64C564));
    // A skipped recording is skipped even with its file there.
    QCOMPARE(chip(page, "insights_pre_eeg_status"), QStringLiteral("Skipped"));
    QCOMPARE(chipColour(page, "insights_pre_eeg_status"), QRgb(0xFFFF9800));
    QVERIFY(!page->findChild<ReviewIconAction*>(QStringLiteral("insights_pre_eeg_eye"))->isEnabled());
    QCOMPARE(chip(page, "insights_report_status"), QStringLiteral("Available"));
    QCOMPARE(chipColour(page, "insights_report_status"), QRgb(0xFFA5C600));
    auto* observation = page->findChild<QPlainTextEdit*>(QStringLiteral("clinical_observation_box"));
    QVERIFY(!observation->isEnabled());
    QCOMPARE(observation->toPlainText(), QStringLiteral("Tolerated well; mild tingling in the first minute."));

    // While this session's report is being made the row shows a spinner.
    finish(_r->reports->generateAndOpenReport(QString(), QString()));
    // The job is given no step beyond "queued", so the row stays in its waiting state long enough
    // to be looked at.
    _r->hub.sessions.reportJobSteps = {"queued"};
    // Kept in a variable and not waited for, so the job runs on while the page is examined.
    auto job = _r->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    QTRY_COMPARE(chip(page, "insights_report_status"), QStringLiteral("Generating…"));
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("insights_report_spinner")) != nullptr);
    QCOMPARE(chipColour(page, "insights_report_status"), QRgb(0xFFA5C600));
    // Ends the display of the running job from the controller's side; the row must then go back to
    // its former text without the page being opened again.
    _r->reports->onClose();
    QTRY_COMPARE(chip(page, "insights_report_status"), QStringLiteral("Available"));
  }

  // Without a report the generate control opens the observation dialog; without a patient it is inert.
  void pastReportRow() {
    json record = _r->hub.sessions.sessionInstances["si-7"];
    record["session_report_id"] = nullptr;
    // The report id is null at the top level and empty in the metadata, and only the differently
    // spelled sessionReportId holds a value. The row still reads "Available" and is underlined.
    record["metadata"] = {{"session_report_id", ""}, {"sessionReportId", "hidden"}};
    _r->setPast(record);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    QCOMPARE(chip(page, "insights_report_status"), QStringLiteral("Available"));
    QVERIFY(page->findChild<QLabel*>(QStringLiteral("insights_report_status"))->font().underline());
    press(page, QStringLiteral("insights_report_generate"));
    GenerateSessionReportDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = _r->window->findChild<GenerateSessionReportDialog*>()) != nullptr);
    // The dialog starts with the session's own observation already filled in.
    QCOMPARE(dialog->text(), QStringLiteral("Tolerated well; mild tingling in the first minute."));
    dialog->dismiss();

    // The patient is taken away while the page is open, so the page has to notice and redraw
    // itself; hence the wait on the next line.
    _r->hub.hub().setSelectedPatient(std::nullopt);
    QTRY_VERIFY(!page->findChild<ReviewIconAction*>(QStringLiteral("insights_report_generate"))->isEnabled());
    QCOMPARE(chip(page, "chip_name"), QStringLiteral("-"));
    // Back without a patient stays.
    press(page, QStringLiteral("session_details_back"));
    QVERIFY(_r->errors().contains(QStringLiteral("Invalid patient information")));
  }

  void backReturnsToThePastProtocols() {
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    // Page, tab and table flag all start at values other than those expected, so each check below
    // proves that going back changed them: page 3 to 0, details tab to sessions tab, false to
    // true.
    _r->hub.hub().setPatientScreenPage(3);
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab);
    patientPanelValues().setShowPastProtocolsTableFromSchedule(false);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    press(page, QStringLiteral("session_details_back"));
    QCOMPARE(_r->hub.hub().patientScreenPage(), 0);
    QCOMPARE(patientPanelValues().selectedScheduleView(), int(PatientPanelValues::sessionsTab));
    QVERIFY(patientPanelValues().showPastProtocolsTableFromSchedule());
    // These values are reached through a global function and are not part of the fixture, so the
    // flag is put back by hand for the tests that follow.
    patientPanelValues().setShowPastProtocolsTableFromSchedule(false);
  }

  void timelineOpensTheDrawer() {
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    press(page, QStringLiteral("view_session_timeline_button"));
    // Read straight after the click, before any event is handled, so the loading state must be set
    // by the press itself.
    QVERIFY(page->isTimelineLoading());
    // The drawer is looked for under the window because it is not expected inside the page.
    QTRY_VERIFY(_r->window->findChild<SessionTimelineDrawer*>() != nullptr);
    QTRY_VERIFY(!page->isTimelineLoading());
    QVERIFY(page->findChild<QAbstractButton*>(QStringLiteral("view_session_timeline_button"))->isEnabled());
  }

  // The page is drawn anew as its answers come: the keyboard stays on the
  // control it was on (its new self), never falls to a control outside the
  // page (the side menu's Home, where a Space would leave the review).
  void theKeyboardStaysOnItsControlAcrossARedraw() {
    // A control outside the page that could take the focus. When a focused widget is hidden or
    // destroyed, Qt may hand the focus to the next one in the window.
    auto* outside = new QPushButton(QStringLiteral("Home"), _r->window.get());
    outside->show();
    _r->setPast(_r->hub.sessions.sessionInstances["si-7"]);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    _r->window->activateWindow();
    // A widget has the keyboard focus only in an active window, so the test waits for that before
    // it sets the focus.
    QVERIFY(QTest::qWaitForWindowActive(_r->window.get()));
    auto* button = page->findChild<QAbstractButton*>(QStringLiteral("view_session_timeline_button"));
    QVERIFY(button);
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    // Turning the loading state on and off again makes the page redraw the very control that has
    // the focus.
    page->setTimelineLoading(true);
    page->setTimelineLoading(false);
    // Delivers pending deletions now, so the replaced controls are really gone before the focus is
    // examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused != outside);
    QVERIFY(focused != nullptr);
    // Compared by object name and not with button, since the redraw may have replaced and deleted
    // that object.
    QCOMPARE(focused->objectName(), QStringLiteral("view_session_timeline_button"));
    QVERIFY(page->isAncestorOf(focused));
  }

  // A past session without an id asks for no task runs and cannot open its timeline.
  void noIdNoRequests() {
    json record = _r->hub.sessions.sessionInstances["si-7"];
    // An id made only of spaces counts as no id, as a blank address counts as no file.
    record["_id"] = "  ";
    _r->setPast(record);
    auto* page = _r->open<PastSessionProtocolDetailView>();
    // Lets timers queued by opening the page run first, so a request sent slightly late would
    // still be seen by the counts below.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_r->hub.api->settled());
    QCOMPARE(_r->hub.api->sent().filter(QStringLiteral("/api/v3/game-runs")).size(), 0);
    QCOMPARE(_r->hub.requestCount("GET", QStringLiteral("/api/v3/game-runs")), 0);
    QVERIFY(!page->findChild<QAbstractButton*>(QStringLiteral("view_session_timeline_button"))->isEnabled());
  }
};

// Provides main with a QApplication, which widgets need. The moc file is included after it because
// the test class is declared in this source file and not in a header.
QTEST_MAIN(TestSessionReviewPages)
#include "tst_session_review_pages.moc"
