// The patient list panel driven as a doctor would, against the stand-in backend.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_list_delegate.h"
#include "features/patients/widgets/patient_list_model.h"
#include "kit/widgets/hover_info_tooltip.h"
#include "support/display_keys.h"
#include "support/patient_hub_fixture.h"
#include "state/patients/patient_panel_values.h"
#include "support/timer_sentinel.h"

using nlohmann::json;
using ListState = BuildPatientViewLeftSection::ListState;

// Qt Test runs init() and cleanup() around every test function and every data row, so each run
// starts with a new hub and no panel. A usual test fills the hub's demo data, loads it with
// finish(hub().fetchPatient()), drives the panel with keys or clicks, then reads the model, the
// labels and the backend's request log. Checks that depend on an answer still on its way use the
// QTRY_ macros, which keep the event loop running until the value fits or time runs out.
class TestPatientListPanel : public QObject {
  Q_OBJECT
 private:
  // Belongs to the test object and not to one test, so init() opens the same store file again each
  // time and the folder goes away at the end of the run.
  QTemporaryDir _storeDir;
  std::unique_ptr<PatientHub> _h;
  std::unique_ptr<BuildPatientViewLeftSection> _panel;

  PatientController& hub() { return _h->hub(); }
  StandInBackend& backend() { return _h->backend(); }

  // Built on the first call, so a test decides whether the panel exists before or after the data
  // is loaded. Tests that call panel() as a bare statement want it there first, to watch the
  // change arrive.
  BuildPatientViewLeftSection& panel() {
    if (!_panel) {
      _panel = std::make_unique<BuildPatientViewLeftSection>();
      _panel->resize(380, 900);
      _panel->show();
    }
    return *_panel;
  }

  // Shown rows as "name|status".
  QStringList shownRows() {
    // Reads the model and not the painted rows, so it gives the filtered and sorted order even for
    // rows scrolled out of sight.
    QStringList rows;
    PatientListModel* model = panel().model();
    for (int i = 0; i < model->rowCount(); ++i) {
      const QModelIndex at = model->index(i);
      rows << at.data().toString() + QLatin1Char('|') +
                  PatientListDelegate::liveStatusText(at.data(PatientListModel::LiveStatusRole).toInt());
    }
    return rows;
  }

  QStringList chipTexts() {
    QStringList texts;
    // The order here fixes the order of the expected lists: all, active, inactive.
    for (const char* status : {"ALL", "ACTIVE", "INACTIVE"}) texts << panel().chip(QString::fromLatin1(status))->text();
    return texts;
  }

  QString titleText() { return panel().findChild<QLabel*>(QStringLiteral("patients_count_title"))->text(); }

  // The search answers with the rows whose first name contains the text; the answers for the held texts wait
  // until the test releases them.
  void routeSearch(QSet<QString> held) {
    // The handler keeps a pointer to the fixture's data and not a copy, so rows changed after this
    // call are still found. The data lives in the hub fixture, which cleanup() destroys.
    PatientDemoData* data = &_h->patients;
    backend().route("GET", "/api/v3/patient/search/:text", [data, held](const StandInBackend::Request& r) {
      const QString text = r.params.value(QStringLiteral("text"));
      json found = json::array();
      for (const json& row : data->patients) {
        // Matches anywhere in the first name and ignores case: "ch" finds Chloe, "zo" finds zoe.
        // Last names and patient codes are not searched here.
        if (QString::fromStdString(row["firstName"].get<std::string>()).contains(text, Qt::CaseInsensitive)) {
          found.push_back(row);
        }
      }
      StandInBackend::Answer answer = StandInBackend::ok(found);
      // Compared with the whole search text, so holding "b" does not hold "bc".
      answer.held = held.contains(text);
      return answer;
    });
  }

 private slots:
  void init() {
    // The scale is global and aWindowThatShrinksRescalesThePanel leaves it at 1366x768, so every
    // test sets the full canvas again before a panel is built.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    // The filter's hover tooltip keeps its counter in the console's own store.
    QVERIFY(KeyValueStore::instance().open(_storeDir.filePath(QStringLiteral("console.sqlite3"))));
    _h = std::make_unique<PatientHub>();
  }
  void cleanup() {
    // The panel goes first because it shows the hub's data, and the store closes last because the
    // panel's tooltip keeps its counter there.
    _panel.reset();
    _h.reset();
    KeyValueStore::instance().close();
  }

  void formattedName_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("shown");
    QTest::newRow("each part capitalised") << "aBC" << "dEF" << "Abc Def";
    // The space counts: 11 + 1 + 17 = 29 characters, so the last name shrinks to its initial and a
    // full stop.
    QTest::newRow("29 characters cut to the initial") << "Abcdefghijk" << "Lmnopqrstuvwxyzab" << "Abcdefghijk L.";
    // 9 + 1 + 10 = 20 characters, the longest name here that must keep its last name in full.
    QTest::newRow("exactly 20 stays whole") << "abcdefghi" << "JKLMNOPQRS" << "Abcdefghi Jklmnopqrs";
    // 25 characters, but there is no last name to shorten, so the first name is not cut.
    QTest::newRow("long first name alone") << "abcdefghijklmnopqrstuvwxy" << "" << "Abcdefghijklmnopqrstuvwxy";
    QTest::newRow("no first name") << "" << "smith" << "Smith";
  }
  void formattedName() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, shown);
    QCOMPARE(PatientListDelegate::formattedName(first, last), shown);
  }

  // The comparison is case-sensitive: "New" and "NEW" give no badge.
  void newBadgeOnlyForExactlyNew_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("badge");
    QTest::newRow("new") << "new" << true;
    QTest::newRow("New") << "New" << false;
    QTest::newRow("NEW") << "NEW" << false;
    QTest::newRow("none") << "" << false;
  }
  void newBadgeOnlyForExactlyNew() {
    QFETCH(QString, reason);
    QFETCH(bool, badge);
    json row = patientRow("A", "PT-A", "ACTIVE", 0);
    // For the "none" row the key is left as patientRow made it and is not set to an empty string.
    if (!reason.isEmpty()) row["courseStatusReason"] = reason.toStdString();
    _h->patients.patients = json::array({row});
    finish(hub().fetchPatient());
    // The panel is first built here, after the load, so its model has to take up a list the hub
    // already holds.
    QCOMPARE(panel().model()->index(0).data(PatientListModel::IsNewRole).toBool(), badge);
  }

  void liveStatusOrdersRowsAndChipsCountTheWholeListDuringASearch() {
    // The last argument is the live status: 0 shows as Offline, 1 as Active now and 2 as
    // In-Session. The backend order A, B, C, D therefore has to become B, D, C, A, with equal
    // statuses keeping their order.
    _h->patients.patients = json::array({patientRow("A", "PT-A", "ACTIVE", 0), patientRow("B", "PT-B", "ACTIVE", 1),
                                         patientRow("C", "PT-C", "INACTIVE", 2), patientRow("D", "PT-D", "ACTIVE", 1)});
    // Gives C a first name that no other row shares, so a search for "zo" has one match, and that
    // match is the inactive patient.
    _h->patients.patients[2]["firstName"] = "zoe";
    panel();
    hub().setCourseStatusFilter(PatientController::kCourseStatusAll);
    finish(hub().fetchPatient());
    QCOMPARE(shownRows(), QStringList({"Nameb Row|Active now", "Named Row|Active now", "Zoe Row|In-Session",
                                       "Namea Row|Offline"}));
    QCOMPARE(panel().listState(), ListState::list);

    // The telemetry link brings A's app to the foreground: the row says so and moves up.
    ShortPatientData a = hub().allPatientData().first();
    // The local variable is a separate object, yet setting its status has to reach the row, so the
    // status is shared between the two.
    a.patientStatus.set(EnumPatientStatus::online);
    // The text changes at once, but the row is still last: a status change alone does not sort the
    // list.
    QCOMPARE(shownRows().last(), QStringLiteral("Namea Row|Active now"));
    hub().sortPatientListActiveOnTop();
    // After the sort A stands third, behind B and D, which were already active, and ahead of C,
    // which is in session.
    QCOMPARE(shownRows().at(2), QStringLiteral("Namea Row|Active now"));

    // Only an inactive patient matches while the filter is ACTIVE: the filter follows to ALL.
    hub().setCourseStatusFilter(PatientController::kCourseStatusActive);
    routeSearch({});
    // Sends one key at a time, so the searches are "z" and then "zo". C alone matches both.
    QTest::keyClicks(panel().searchField(), QStringLiteral("zo"));
    QTRY_COMPARE(shownRows(), QStringList({"Zoe Row|In-Session"}));
    QCOMPARE(hub().courseStatusFilter(), PatientController::kCourseStatusAll);
    QVERIFY(panel().chip(QStringLiteral("ALL"))->property("selected").toBool());
    QVERIFY(!panel().chip(QStringLiteral("ACTIVE"))->property("selected").toBool());
    // The counts come from the whole list and not from the single row found: A, B and D are
    // active, C is inactive.
    QCOMPARE(chipTexts(), QStringList({"All (4)", "Active (3)", "Inactive (1)"}));
    QCOMPARE(titleText(), QStringLiteral("Patients (4)"));
    QVERIFY(panel().hasSearchText());

    // Clearing loads the whole list again and keeps ALL.
    QTest::mouseClick(panel().findChild<QAbstractButton*>(QStringLiteral("patient_search_clear")), Qt::LeftButton);
    // The filter stays on ALL, so the inactive patient is among the four rows.
    QTRY_COMPARE(shownRows().size(), 4);
    QCOMPARE(hub().courseStatusFilter(), PatientController::kCourseStatusAll);
    QVERIFY(!panel().hasSearchText());
  }

  // Type, clear with the ×, type again: every key lands in the search.
  void typingAfterTheClearGoesOnInTheSearch_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("× clicked") << false;
    QTest::newRow("× reached with Tab, pressed with Space") << true;
  }
  void typingAfterTheClearGoesOnInTheSearch() {
    QFETCH(bool, byKeyboard);
    finish(hub().fetchPatient());
    routeSearch({});
    auto* clear = panel().findChild<QAbstractButton*>(QStringLiteral("patient_search_clear"));
    // The result is compared as a whole with the second text, so a lost first key ("T-2002") or a
    // leftover "noah" in front fails the test.
    QCOMPARE(typeClearAndTypeAgain(panel().searchField(), clear, byKeyboard, QStringLiteral("noah"),
                                   QStringLiteral("PT-2002")),
             QStringLiteral("PT-2002"));
  }

  void everyKeystrokeAsksAndOnlyTheNewestAnswerShows() {
    finish(hub().fetchPatient());
    hub().setCourseStatusFilter(PatientController::kCourseStatusAll);
    routeSearch({QStringLiteral("b")});
    // The first load has already asked for the whole list. Forgetting it here lets the counts at
    // the end cover the typing alone.
    backend().clearRequests();
    QTest::keyClicks(panel().searchField(), QStringLiteral("b"));
    QTest::keyClick(panel().searchField(), Qt::Key_Backspace);
    // With the "b" and the backspace before it, the typing sends four requests: search b, the
    // whole list, search c and search ch.
    QTest::keyClicks(panel().searchField(), QStringLiteral("ch"));
    QTRY_COMPARE(shownRows(), QStringList({"Chloe Park|In-Session"}));
    // The answer for "b" arrives last and changes nothing.
    const QString stale = QStringLiteral("/api/v3/patient/search/b");
    // Waits until the request for "b" is really parked at the backend; a release before that would
    // find nothing to let go.
    QTRY_COMPARE(backend().heldCount(), 1);
    QVERIFY(!_h->api->hasHandled(stale));
    QCOMPARE(backend().release("GET", stale), 1);
    // The rows may be compared only after the client has dealt with the late answer. An earlier
    // comparison would pass without proving that the answer is ignored.
    QTRY_VERIFY(_h->api->hasHandled(stale));
    QCOMPARE(shownRows(), QStringList({"Chloe Park|In-Session"}));
    QCOMPARE(backend().requestsTo("GET", QStringLiteral("/api/v3/patient/search/b")).size(), 1);
    QCOMPARE(backend().requestsTo("GET", QStringLiteral("/api/v3/patient/search/c")).size(), 1);
    QCOMPARE(backend().requestsTo("GET", QStringLiteral("/api/v3/patient/search/ch")).size(), 1);
    // Emptying the field (the backspace) loaded the whole list once.
    QCOMPARE(backend().requestsTo("GET", QStringLiteral("/api/v3/patient/all")).size(), 1);
  }

  void failedLoadShowsTheErrorStateAndRetryRecovers() {
    panel();
    finish(hub().fetchPatient());
    QCOMPARE(titleText(), QStringLiteral("Patients (3)"));
    // The status is 200 but the body is cut-off JSON, so the load fails on the content and not on
    // the HTTP status. The 1 limits it to one answer, which leaves the retry with the normal list.
    backend().script("GET", QStringLiteral("/api/v3/patient/all"), StandInBackend::raw(200, "{\"statusCode\":"), 1);
    finish(hub().fetchPatient());
    QCOMPARE(panel().listState(), ListState::error);
    // The last list's numbers are not shown over a list that could not be loaded.
    QCOMPARE(titleText(), QStringLiteral("Patients"));
    QCOMPARE(chipTexts(), QStringList({"All", "Active", "Inactive"}));
    auto* error = panel().findChild<QWidget*>(QStringLiteral("patient_list_error"));
    QVERIFY(error->isVisible());
    QVERIFY(!panel().findChild<QLabel*>(QStringLiteral("patient_list_error_message"))->text().isEmpty());
    QStringList texts;
    for (QLabel* label : error->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Oops! Something went wrong")));
    QVERIFY(texts.contains(QStringLiteral("Retry")));

    QTest::mouseClick(panel().findChild<QAbstractButton*>(QStringLiteral("patient_list_retry")), Qt::LeftButton);
    QTRY_COMPARE(panel().listState(), ListState::list);
    // Two rows under a title of three: the title counts the whole list, while a new hub's filter
    // hides inactive patients.
    QCOMPARE(shownRows().size(), 2);
    QCOMPARE(titleText(), QStringLiteral("Patients (3)"));
  }

  void emptyFilterShowsNoPatientsFound() {
    // The load succeeds with one patient, but the starting filter hides inactive ones. An empty
    // view has to lead to the empty state and not to the error state.
    _h->patients.patients = json::array({patientRow("C", "PT-C", "INACTIVE", 0)});
    finish(hub().fetchPatient());
    QCOMPARE(panel().listState(), ListState::empty);
    QVERIFY(panel().findChild<QWidget*>(QStringLiteral("patient_list_empty"))->isVisible());
  }

  void aWindowThatShrinksRescalesThePanel() {
    // Built for the full canvas, then the window becomes 1366x768: it must look like a panel built at that size.
    finish(hub().fetchPatient());
    // Has to be built before the window size changes below, or there would be nothing to rescale.
    panel();
    DesignScale::setWindowSize(QSizeF(1366, 768));
    _panel->resize(270, 640);
    // Built after the change and given the same size as the old panel, so a difference between the
    // two can come only from values the old one failed to scale again.
    BuildPatientViewLeftSection fresh;
    fresh.resize(270, 640);
    fresh.show();
    const auto titleOf = [](const QWidget& w) { return w.findChild<QLabel*>(QStringLiteral("patients_count_title")); };
    // Retried because the old panel may take up the new scale on a later turn of the event loop.
    QTRY_COMPARE(titleOf(panel())->font().pixelSize(), titleOf(fresh)->font().pixelSize());
    for (const char* status : {"ALL", "ACTIVE", "INACTIVE"}) {
      QCOMPARE(panel().chip(QString::fromLatin1(status))->size(), fresh.chip(QString::fromLatin1(status))->size());
    }
    const auto addOf = [](const QWidget& w) {
      return w.findChild<QWidget*>(QStringLiteral("spotlight_patients_section_add_patient_button"));
    };
    QCOMPARE(addOf(panel())->sizeHint(), addOf(fresh)->sizeHint());
    const auto rowHeight = [](const BuildPatientViewLeftSection& p) {
      return p.listView()->visualRect(p.model()->index(0)).height();
    };
    // A view without a laid-out row gives height 0, and two zeros would make the next comparison
    // pass for nothing.
    QVERIFY(rowHeight(fresh) > 0);
    QTRY_COMPARE(rowHeight(panel()), rowHeight(fresh));
  }

  void filterTooltipNeverOpensByItself() {
    auto* tooltip = panel().findChild<HoverInfoTooltip*>(QStringLiteral("patientStatusFilterInfo"));
    QVERIFY(tooltip);
    // A tooltip that opens on show could not be caught before the window is on screen, so exposure
    // comes first and the zero-delay timers after it.
    QVERIFY(QTest::qWaitForWindowExposed(&panel()));
    // Its first frame has come and gone.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(!tooltip->isOpen());
    QCOMPARE(BuildPatientViewLeftSection::statusFilterInfoMessages().size(), 2);
    QVERIFY(BuildPatientViewLeftSection::statusFilterInfoMessages().first().startsWith(
        QStringLiteral("What makes a patient \"Active\"?\n• A protocol")));
  }

  // A's late record must not start A's calendar under B: B keeps its own
  // (empty) calendar, though it answers after A's record.
  void openingAThenBBeforeAAnswersShowsOnlyB() {
    finish(hub().fetchPatient());
    // B's own calendar, held back once, so that A's record can be let through while B is still
    // loading.
    StandInBackend::Answer slowCalendar = calendarAnswer(_h->protocols, QStringLiteral("p2"));
    slowCalendar.held = true;
    backend().script("GET", QStringLiteral("/api/v3/protocol/sessions/p2"), slowCalendar, 1);
    PatientDemoData* data = &_h->patients;
    backend().route("GET", "/api/v3/patient/doc/:id", [data](const StandInBackend::Request& r) {
      const QString id = r.params.value(QStringLiteral("id"));
      StandInBackend::Answer answer = StandInBackend::ok(data->records.value(id));
      // Holds A's record and lets B's through, which turns the order of the two taps around.
      answer.held = id == QLatin1String("p1");
      return answer;
    });
    // Looked up by patient code because sorting and the filter decide the row numbers.
    const int a = panel().model()->rowOfPatient(QStringLiteral("PT-1001"));
    const int b = panel().model()->rowOfPatient(QStringLiteral("PT-1002"));
    // Starts on another tab, so that the 0 expected at the end proves that opening a patient moved
    // the view.
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab);
    // Both taps happen without the event loop running between them, so A's record is still open
    // when B is chosen.
    panel().tapRow(a);
    panel().tapRow(b);
    // A's record, then B's calendar, answer once B's record is in.
    const QString recordOfA = QStringLiteral("/api/v3/patient/doc/p1");
    const QString calendarOfB = QStringLiteral("/api/v3/protocol/sessions/p2");
    QTRY_VERIFY(_h->api->hasHandled(QStringLiteral("/api/v3/patient/doc/p2")));
    // The two held answers are A's record and B's calendar. Both must be waiting before the
    // releases below, whose order is the point of the test.
    QTRY_COMPARE(backend().heldCount(), 2);
    QCOMPARE(backend().release("GET", recordOfA), 1);
    QTRY_VERIFY(_h->api->hasHandled(recordOfA));
    QCOMPARE(backend().release("GET", calendarOfB), 1);
    QTRY_VERIFY(_h->api->hasHandled(calendarOfB));
    QTRY_VERIFY(hub().selectedPatient() && !hub().isPatientDetailsLoading());
    QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p2"));
    QVERIFY(hub().patientSessionsV3().isEmpty());
    // A value that holds no sessions means that B's calendar arrived and is empty. Without this
    // check a calendar that never loaded would look the same.
    QVERIFY(hub().currentProtocolData().has_value());
    QVERIFY(hub().currentProtocolData()->sessions.isEmpty());
    // A's late record must not even ask for A's calendar.
    QCOMPARE(backend().requestsTo("GET", QStringLiteral("/api/v3/protocol/sessions/p1")).size(), 0);
    QCOMPARE(patientPanelValues().selectedScheduleView(), 0);
    QVERIFY(panel().model()->index(b).data(PatientListModel::IsSelectedRole).toBool());
    QVERIFY(!panel().model()->index(a).data(PatientListModel::IsSelectedRole).toBool());
  }

  void keepEditingKeepsTheOpenPatient() {
    finish(hub().fetchPatient());
    int asked = 0;
    // The guard is asked before the open patient is left; false means stay. Counting the calls
    // shows that one tap asks once.
    patientPanelValues().setPatientDetailsLeaveGuard([&asked]() -> QCoro::Task<bool> {
      ++asked;
      co_return false;
    });
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab);
    backend().clearRequests();
    const qsizetype sent = _h->api->sent().size();
    panel().tapRow(0);
    QTRY_COMPARE(asked, 1);
    // Lets timers that are already due run, so that a request sent a moment after the refusal
    // would still be counted below.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // Checked at both ends: the client sent nothing new, and the backend's log further down is
    // still empty.
    QCOMPARE(_h->api->sent().size(), sent);
    QVERIFY(!hub().selectedPatient());
    QCOMPARE(patientPanelValues().selectedScheduleView(), int(PatientPanelValues::detailsTab));
    QVERIFY(backend().requests().isEmpty());
  }
};

// Creates the application and runs the slots. The class with Q_OBJECT is defined in this .cpp, so
// moc's output has to be included after it.
QTEST_MAIN(TestPatientListPanel)
#include "tst_patient_list_panel.moc"
