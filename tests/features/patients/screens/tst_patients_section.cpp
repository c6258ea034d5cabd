// The patients page and the open patient's right panel, against the stand-in backend.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "state/alarm/error_sound_service.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "state/home/home_controller.h"
#include "support/patient_hub_fixture.h"
#include "state/patients/patient_panel_values.h"
#include "state/patients/profile_completion.h"
#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/calendar_view_page.h"
#include "features/patients/screens/patient_right_panel/past_protocols_table_page.h"
#include "features/patients/screens/patient_right_panel/reports/reports_list_screen.h"
#include "features/patients/screens/patient_right_panel/build_patient_view_right_section.h"
#include "features/patients/screens/patient_right_panel/build_schedule_details.h"
#include "features/patients/screens/patients_section.h"
#include "features/patients/widgets/patient_data_refresh_binding.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "kit/widgets/patient_data_refresh_button.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

using nlohmann::json;
// addColumn<json>() and QFETCH(json, ...) in the plan test need json declared as a meta type. The
// macro specialises a Qt template, so it has to stay at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {
// Builds a record in memory, without the backend, for the tests of the header's static text
// functions. Fields not set here keep their defaults; the defaults for sex and age give the "(34
// yrs/ F)" ending.
PatientInformationData _patient(const QString& first, const QString& last, const QString& sex = QStringLiteral("female"),
                                qint64 age = 34) {
  PatientDetailModel::Data data;
  data.id = QStringLiteral("r1");
  data.patientId = QStringLiteral("PT-9");
  data.firstName = first;
  data.lastName = last;
  data.sex = sex;
  data.age = age;
  return PatientInformationData::fromData(data);
}
}  // namespace

// Each test gets a fresh hub, while the page itself is built only when section() is first called.
// A test can therefore change the fixture's records first, then call open(), which loads them
// through the controller and waits for the panel. The helpers sit outside the slots section, so Qt
// Test doesn't run them as tests.
class TestPatientsSection : public QObject {
  Q_OBJECT
 private:
  // Lives as long as the test object, so each init() opens the same database file again and a
  // value stored by one test is still there for the next.
  QTemporaryDir _storeDir;
  std::unique_ptr<PatientHub> _h;
  // Declared after the hub, so that even without cleanup() the page would be destroyed first.
  std::unique_ptr<PatientsSection> _section;

  PatientController& hub() { return _h->hub(); }
  PatientPanelValues& values() { return patientPanelValues(); }

  // Builds and shows the page on first use and returns the same one until it is reset. Tests of
  // plain text functions never call it and so create no page.
  PatientsSection& section() {
    if (!_section) {
      _section = std::make_unique<PatientsSection>();
      _section->resize(1790, 1080);
      _section->show();
    }
    return *_section;
  }

  // Opens a patient as a row tap does and waits for its panel.
  void open(const QString& id) {
    // The list, the record and the sessions are loaded one after another, each finished before the
    // next starts. Unless a test built the page earlier, it is first created in the wait below,
    // with the data already in place. A failed wait returns from this helper only; the calling
    // test carries on.
    finish(hub().fetchPatient());
    finish(hub().patientDetailsController(id));
    finish(hub().fetchPatientProtocolSessionsV3(id));
    QTRY_VERIFY(qobject_cast<BuildPatientViewRightSection*>(section().rightColumn()));
  }

  // Null while the right column shows something else, such as the empty state. Tests ask again
  // after each change instead of keeping the pointer, because opening another patient replaces
  // widgets.
  BuildPatientViewRightSection* right() { return qobject_cast<BuildPatientViewRightSection*>(section().rightColumn()); }
  // Null when there is no panel or no details card. The plan test relies on this: a null header
  // there means the wizard is on show.
  PatientDetailsRightPanelHeader* header() { return right() && right()->details() ? right()->details()->header() : nullptr; }

  // Doesn't check for a missing header, so call it only once header() is known to exist. Index 0
  // is the sessions tab, 1 the reports tab and 2 the details tab.
  QAbstractButton* tab(int index) { return header()->tab(index); }

  // Installs a guard that counts each question and answers no. It keeps the caller's pointer, so
  // the counter must outlive the guard or the guard must be replaced first.
  void refuseToLeave(int* asked) {
    values().setPatientDetailsLeaveGuard([asked]() -> QCoro::Task<bool> {
      ++*asked;
      co_return false;
    });
  }

 private slots:
  void init() {
    // The design scale is set through a static call and grabScheduleForReview changes it, so each
    // test puts it back to the full HD size.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    // The filter's hover tooltip keeps its counter in the console's own store.
    QVERIFY(KeyValueStore::instance().open(_storeDir.filePath(QStringLiteral("console.sqlite3"))));
    _h = std::make_unique<PatientHub>();
  }
  void cleanup() {
    // The reverse of the set-up order: the page goes while its hub still exists, and the store
    // closes after both.
    _section.reset();
    _h.reset();
    KeyValueStore::instance().close();
  }

  // Pages 0 and 1 both show the directory, and 7, which has no page of its own, falls back to it
  // as well.
  void pageSelection_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << 0 << "patient_directory";
    QTest::newRow("1") << 1 << "patient_directory";
    QTest::newRow("2") << 2 << "tabular_view_protocol";
    QTest::newRow("3") << 3 << "past_session_protocol_detail_view";
    QTest::newRow("4") << 4 << "clinical_report_screen";
    QTest::newRow("7") << 7 << "patient_directory";
  }
  void pageSelection() {
    QFETCH(int, page);
    QFETCH(QString, shown);
    open(QStringLiteral("p1"));
    hub().changePatientScreenPage(page, false);
    QWidget* current = section().currentPage();
    // The name may belong to the current page itself or to a widget somewhere inside it; either
    // counts as a match.
    const bool matches = current->objectName() == shown || current->findChild<QWidget*>(shown) != nullptr;
    QVERIFY2(matches, qPrintable(current->objectName()));
    // The open patient's panel exists only beside the list.
    QCOMPARE(right() != nullptr, shown == QLatin1String("patient_directory"));
  }

  void noPatientShowsTheEmptyState() {
    // No patient has been opened and nothing has been fetched, so this first section() call builds
    // the page in its empty state. The three rows awaited below come from the page's own request.
    QCOMPARE(section().rightColumn()->objectName(), QStringLiteral("build_patient_view_empty"));
    // The page loads its rows after its first frame when it has none.
    QTRY_COMPARE(hub().listPatientData().size(), 3);
  }

  // The header needs a non-empty protocol id or at least one session. An id of "" or null counts
  // as no id, so with the sessions removed those two rows end at the wizard, while "proto-12"
  // alone is enough for the header.
  void planTestChoosesHeaderOrWizard_data() {
    QTest::addColumn<QString>("patient");
    QTest::addColumn<json>("meta");
    QTest::addColumn<bool>("withSessions");
    QTest::addColumn<bool>("header");
    QTest::newRow("protocol id, no sessions") << "p2" << json({{"protocol_id", "proto-12"}}) << false << true;
    QTest::newRow("empty protocol id, no sessions") << "p2" << json({{"protocol_id", ""}}) << false << false;
    QTest::newRow("null protocol id, no sessions") << "p2" << json({{"protocol_id", nullptr}}) << false << false;
    QTest::newRow("no protocol id, sessions") << "p1" << json::object() << true << true;
  }
  void planTestChoosesHeaderOrWizard() {
    QFETCH(QString, patient);
    QFETCH(json, meta);
    QFETCH(bool, withSessions);
    QFETCH(bool, header);
    // Both changes to the fixture come before open(), since the controller sees them only when it
    // loads the patient.
    _h->patients.records[patient]["meta"] = meta;
    if (!withSessions) _h->protocols.current.remove(patient);
    open(patient);
    // Checks the set-up: the controller really holds sessions or none, so a row can't pass for the
    // wrong reason.
    QCOMPARE(hub().patientSessionsV3().isEmpty(), !withSessions);
    // The fetched bool hides the method of the same name, hence the explicit this.
    QCOMPARE(this->header() != nullptr, header);
    // The schedule widget stays in the panel either way: visible with the wizard when there is no
    // plan, hidden and without the wizard when the header is shown.
    QCOMPARE(right()->schedule()->showsWizard(), !header);
    QCOMPARE(right()->schedule()->isHidden(), header);
    if (header) {
      QVERIFY(!right()->details()->scheduleBlock()->isHidden());
      QCOMPARE(right()->details()->tabContent()->objectName(), QStringLiteral("calendar-") + patient);
      QVERIFY(qobject_cast<CalendarViewPage*>(right()->details()->tabContent()));
    }
  }

  // A plan that shows only in its sessions (no "protocol_id") settles on the
  // calendar: the calendar's own reload must not take the plan away, bring
  // the wizard and a new calendar that asks again, round and round.
  void planOnlyInItsSessionsSettlesOnTheCalendar() {
    _h->patients.records[QStringLiteral("p1")]["meta"] = json::object();
    open(QStringLiteral("p1"));
    QTRY_VERIFY(header());
    const QString calendarPath = QStringLiteral("/api/v3/protocol/sessions/p1");
    int wizardSeen = 0;
    QElapsedTimer watch;
    watch.start();
    // Looks about every 50 ms for three seconds, at most some sixty times, and qWait lets reloads
    // run in between. A swap that falls between two looks would still show in the request count
    // below.
    while (watch.elapsed() < 3000) {
      QTest::qWait(50);
      if (!header() || !right()->schedule() || right()->schedule()->showsWizard()) ++wizardSeen;
    }
    QCOMPARE(wizardSeen, 0);
    // The open's load and the calendar page's own.
    const int asked = _h->requestCount("GET", calendarPath);
    // An upper bound instead of an exact count: it leaves room for one load beyond the two
    // expected, yet a calendar that kept asking again would pass it well within three seconds.
    QVERIFY2(asked <= 3, qPrintable(QString::number(asked)));
  }

  // With two names the initials take one letter from each, so "ann" and "lee" give "AL". With a
  // first name alone they take up to two of its letters: "jo" gives "JO", "J" stays "J". No name
  // gives "?". The name line capitalises each name, lowers the rest, and leaves no gap where the
  // last name is missing.
  void headerTexts_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<QString>("nameLine");
    QTest::newRow("two names") << "ann" << "lee" << "female" << "AL" << "Ann Lee, (34 yrs/ F)";
    QTest::newRow("mixed case") << "aNNa" << "sMITH" << "female" << "AS" << "Anna Smith, (34 yrs/ F)";
    QTest::newRow("first name only") << "jo" << "" << "male" << "JO" << "Jo, (34 yrs/ M)";
    QTest::newRow("one letter") << "J" << "" << "male" << "J" << "J, (34 yrs/ M)";
    QTest::newRow("no names, no sex") << "" << "" << "" << "?" << ", (34 yrs/ )";
  }
  void headerTexts() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, sex);
    QFETCH(QString, initials);
    QFETCH(QString, nameLine);
    const PatientInformationData patient = _patient(first, last, sex);
    QCOMPARE(PatientDetailsRightPanelHeader::_buildInitials(patient), initials);
    QCOMPARE(PatientDetailsRightPanelHeader::nameLine(patient), nameLine);
  }

  // The code is trimmed and shown when the diagnosis also has an id or a name, so " F32.1 "
  // becomes "F32.1". A code that is blank after trimming, or one with neither id nor name beside
  // it, gives "-".
  void diagnosisText_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("code") << "dx" << "Depression" << " F32.1 " << "F32.1";
    QTest::newRow("blank code") << "dx" << "Depression" << "   " << "-";
    QTest::newRow("code without id or name") << "" << "" << "F32.1" << "-";
    QTest::newRow("name only") << "" << "Depression" << "F32" << "F32";
  }
  void diagnosisText() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    PatientInformationData patient = _patient(QStringLiteral("a"), QStringLiteral("b"));
    patient.data.diagnosis.id = id;
    patient.data.diagnosis.name = name;
    patient.data.diagnosis.code = code;
    QCOMPARE(PatientDetailsRightPanelHeader::_buildDiagnosisText(patient), shown);
  }

  void headerShowsTheOpenPatient() {
    open(QStringLiteral("p1"));
    // The same rules as in headerTexts, now on a record that came through the controller and the
    // panel: "Ava Stone" gives "AS".
    QCOMPARE(header()->initialsText(), QStringLiteral("AS"));
    QCOMPARE(header()->nameText(), QStringLiteral("Ava Stone, (34 yrs/ F)"));
    QCOMPARE(header()->metaText(), QStringLiteral("ID: PT-1001 | Phone: 5550101 | Diagnosis: F32.1"));
    QCOMPARE(tab(0)->text(), QStringLiteral("Ovra Sessions"));
    QCOMPARE(tab(1)->objectName(), QStringLiteral("spotlight_treatment_reports_tab"));
    // The demo record lacks an e-mail address: the details tab carries the dot.
    QVERIFY(calculateProfileCompletion(*hub().selectedPatient()) < 100);
    QVERIFY(header()->showsProfileDot());
  }

  void kebabMenuFollowsItsFlags() {
    open(QStringLiteral("p1"));
    // The menu reflects the state at the moment it is built, so the past sessions must have
    // arrived first. The test rebuilds and deletes the menu after each change of state.
    QTRY_VERIFY(!hub().pastSessions().isEmpty());
    QMenu* menu = header()->buildKebabMenu();
    QStringList entries;
    // A separator is listed as "|" so that its place between the entries is compared too.
    for (QAction* action : menu->actions()) entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(entries, QStringList({"View Past Protocols", "|", "Reset Protocol"}));
    QVERIFY(menu->actions().first()->isEnabled());
    delete menu;

    // Past protocols with nothing that ran: greyed and not choosable.
    _h->protocols.past[QStringLiteral("p2")] = json::array();
    values().setLastScheduleDetailsPatientId(std::nullopt);
    open(QStringLiteral("p2"));
    // Waits for both the new patient's header and the emptied past list, because p1's past
    // sessions would leave the entry enabled.
    QTRY_VERIFY(header() && hub().pastSessions().isEmpty());
    menu = header()->buildKebabMenu();
    QVERIFY(!menu->actions().first()->isEnabled());
    delete menu;

    // Reset is offered on the sessions tab only.
    QTest::mouseClick(tab(1), Qt::LeftButton);
    QTRY_COMPARE(values().selectedScheduleView(), 1);
    menu = header()->buildKebabMenu();
    // One entry means that the separator has gone along with Reset, leaving just the past
    // protocols.
    QCOMPARE(menu->actions().size(), 1);
    delete menu;
  }

  void viewPastProtocolsShowsThePastPage() {
    open(QStringLiteral("p1"));
    QTRY_VERIFY(!hub().pastSessions().isEmpty());
    QMenu* menu = header()->buildKebabMenu();
    // The past protocols entry comes first in the menu. Triggering it sets the flag awaited below,
    // and the tab then holds the table in place of the calendar, with the schedule block hidden.
    menu->actions().first()->trigger();
    QTRY_VERIFY(values().showPastProtocolsTableFromSchedule());
    QCOMPARE(right()->details()->tabContent()->objectName(), QStringLiteral("past-protocols-p1"));
    QVERIFY(qobject_cast<PastProtocolsTablePage*>(right()->details()->tabContent()));
    QVERIFY(right()->details()->scheduleBlock()->isHidden());
  }

  // Any status other than 0 refuses the reset, whether the patient is online (1) or in session
  // (2). The search and live card rows show that neither the visible list nor the listed status
  // decides alone.
  void resetIsRefusedWhileThePatientIsOnline_data() {
    QTest::addColumn<int>("liveStatus");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("refused");
    QTest::newRow("offline") << 0 << "" << false;
    QTest::newRow("online") << 1 << "" << true;
    QTest::newRow("in session") << 2 << "" << true;
    // The shown list is only what a search found: the full list still knows.
    QTest::newRow("in session, hidden by a search") << 2 << "search" << true;
    QTest::newRow("offline, hidden by a search") << 0 << "search" << false;
    // The list is read now and then; a live session card is current.
    QTest::newRow("listed offline with a live card") << 0 << "live card" << true;
  }
  void resetIsRefusedWhileThePatientIsOnline() {
    QFETCH(int, liveStatus);
    QFETCH(QString, how);
    QFETCH(bool, refused);
    // The status is part of the patient list, so it must be changed before open() fetches that
    // list.
    _h->patients.patients[0]["patientStatus"] = liveStatus;
    open(QStringLiteral("p1"));
    ErrorSoundService sound(KeyValueStore::instance());
    // Declared after the sound service, so it runs before that service is destroyed and the
    // controller holding its address goes first. It also runs when a failed check returns early,
    // which keeps the controller out of the next row.
    auto gone = qScopeGuard([] { Registry::instance().remove<HomeController>(true); });
    if (how == "search") {
      // What a search for "Ben" leaves on show.
      QList<ShortPatientData> shown;
      for (const ShortPatientData& row : hub().allPatientData()) {
        if (row.patientId == QLatin1String("PT-1002")) shown << row;
      }
      hub().setListPatientData(shown);
      // Makes sure that p1 (PT-1001) is no longer on show, with just PT-1002's row left, before
      // the reset is tried.
      QCOMPARE(hub().listPatientData().size(), 1);
    }
    if (how == "live card") {
      auto* home = Registry::instance().put(std::make_unique<HomeController>(&sound));
      // The patient id is the one field set here, so PT-1001 is all that ties the live card to the
      // open patient.
      PatientDetailModel::Data live;
      live.patientId = QStringLiteral("PT-1001");
      home->addActivePatient(PatientInformationData::fromData(live));
    }
    QMenu* menu = header()->buildKebabMenu();
    // Reset is the last entry. Either the confirmation pop-up opens or the message is shown, and
    // the two checks below hold each row to exactly one of them.
    menu->actions().last()->trigger();
    QCOMPARE(values().showResetPopUpCalendar(), !refused);
    const QStringList snacks = _h->api->snacks.texts();
    QCOMPARE(snacks.contains(QStringLiteral(
                 "Patient is currently online. Please take the patient offline to reset the protocol.")),
             refused);
  }

  void discardChangesGuardsTabSwitches() {
    open(QStringLiteral("p1"));
    // Sets the tab directly instead of tapping it, so the test starts on the details tab before
    // the refusing guard is in place.
    values().setSelectedScheduleView(PatientPanelValues::detailsTab);
    int asked = 0;
    refuseToLeave(&asked);
    QTest::mouseClick(tab(1), Qt::LeftButton);
    QTRY_COMPARE(asked, 1);
    QCOMPARE(values().selectedScheduleView(), int(PatientPanelValues::detailsTab));
    // The selected tab takes no taps at all.
    QTest::mouseClick(tab(2), Qt::LeftButton);
    QCOMPARE(asked, 1);

    // Leaving allowed: the reports tab opens with the reports cleared.
    values().setPatientDetailsLeaveGuard([]() -> QCoro::Task<bool> { co_return true; });
    // One blank report is put in first; otherwise an empty list after the switch would prove
    // nothing.
    hub().setPatientReports({ReportModel{}});
    QTest::mouseClick(tab(1), Qt::LeftButton);
    QTRY_COMPARE(values().selectedScheduleView(), int(PatientPanelValues::reportsTab));
    QVERIFY(hub().patientReports().isEmpty());
    QCOMPARE(right()->details()->tabContent()->objectName(), QStringLiteral("reports_list_screen"));
  }

  void anotherPatientOpensOnTheSessionsTabTheSameKeepsItsTab() {
    open(QStringLiteral("p1"));
    values().setSelectedScheduleView(PatientPanelValues::detailsTab);
    // A reload of the same record (a save, say) keeps the tab.
    finish(hub().patientDetailsController(QStringLiteral("p1")));
    QTRY_VERIFY(header());
    QCOMPARE(values().selectedScheduleView(), int(PatientPanelValues::detailsTab));
    // Gives the list something to lose, so that the empty check after p2 opens shows it was
    // cleared.
    hub().setPatientReports({ReportModel{}});
    finish(hub().patientDetailsController(QStringLiteral("p2")));
    QTRY_VERIFY(header());
    QCOMPARE(values().selectedScheduleView(), int(PatientPanelValues::sessionsTab));
    QVERIFY(hub().patientReports().isEmpty());
  }

  // The placeholder is for a patient's first load: another patient replaces
  // the card; a reload of the one on it (after a save, say) and the load of a
  // session to review leave the card as it is.
  void onlyAnotherPatientReplacesTheCard_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("another patient") << "patient p2" << true;
    QTest::newRow("the same patient again") << "patient p1" << false;
    QTest::newRow("a session to review") << "session si-7" << false;
  }
  void onlyAnotherPatientReplacesTheCard() {
    QFETCH(QString, load);
    QFETCH(bool, replaced);
    open(QStringLiteral("p1"));
    // A QPointer turns null when the card is deleted, which lets the test tell a replaced card
    // from a kept one without touching freed memory.
    QPointer<BuildPatientDetails> before = right()->details();
    // The word before the space chooses the call and the rest is the id: "session si-7" fetches
    // the session instance "si-7".
    const QString id = load.section(QLatin1Char(' '), 1);
    QCoro::Task<> loading = load.startsWith(QLatin1String("patient")) ? hub().patientDetailsController(id)
                                                                       : hub().fetchSessionInstance(id);
    // Checked after the load has started and before it is finished, because the placeholder is
    // gone again once finish() returns.
    QCOMPARE(right()->isShowingLoading(), replaced);
    finish(std::move(loading));
    QVERIFY(!right()->isShowingLoading());
    if (replaced) {
      QTRY_VERIFY(!before);
    } else {
      // Gives work queued on zero-delay timers its turn, so a replacement that was merely
      // postponed would show before the pointers are compared.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      QCOMPARE(right()->details(), before.data());
    }
    QVERIFY(right()->details());
  }

  // The reports tab stays with the card through a reload of the record, and keeps its reports listed.
  void aReloadKeepsTheReportsListed() {
    open(QStringLiteral("p2"));
    values().setSelectedScheduleView(PatientPanelValues::reportsTab);
    auto* list = qobject_cast<ReportsListScreen*>(right()->details()->tabContent());
    QVERIFY(list);
    QTRY_COMPARE(list->state(), ReportsListScreen::State::table);
    const qsizetype listed = hub().patientReports().size();
    // Rules out comparing zero with zero after the reload.
    QVERIFY(listed > 0);
    finish(hub().patientDetailsController(QStringLiteral("p2")));
    // Compares the widget itself and not just its type, so a rebuilt reports tab would fail here.
    QCOMPARE(right()->details()->tabContent(), list);
    QCOMPARE(hub().patientReports().size(), listed);
    QCOMPARE(list->state(), ReportsListScreen::State::table);
  }

  void refreshDataNeedsAnOpenPatient() {
    PatientDataRefreshButton* button = makePatientDataRefreshButton(QString(), 20);
    // The test owns the button, so it is deleted even when a check returns early.
    std::unique_ptr<PatientDataRefreshButton> owned(button);
    QSignalSpy refreshing(button, &PatientDataRefreshButton::refreshingChanged);
    _h->backend().clearRequests();
    emit button->refreshRequested(QString());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // Waits until the backend has nothing outstanding, so a late request would be recorded before
    // the two checks for none.
    QTRY_VERIFY(_h->api->settled());
    QCOMPARE(refreshing.count(), 0);
    QVERIFY(_h->backend().requests().isEmpty());

    // The page isn't built in this test, so the requests counted below come from the button's
    // refresh and not from a panel.
    finish(hub().patientDetailsController(QStringLiteral("p1")));
    _h->backend().clearRequests();
    emit button->refreshRequested(QString());
    // Already true when the emit returns: the refresh starts within the signal. It then reads the
    // record and the sessions once each.
    QVERIFY(button->isRefreshing());
    QTRY_VERIFY(!button->isRefreshing());
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p1")), 1);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/protocol/sessions/p1")), 1);
  }

  // The schedule inside the open patient's panel, for a person to compare with the design: only when asked for.
  void grabScheduleForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // Without the variable the test fails with this hint instead of passing with no picture saved.
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the patient's schedule");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      DesignScale::setWindowSize(QSizeF(size));
      // The page is dropped after the scale has changed, so section() builds a new one at the new
      // scale instead of stretching the old.
      _section.reset();
      section().resize(size);
      open(QStringLiteral("p1"));
      QTest::qWait(300);
      QVERIFY(section().grab().save(dir + QStringLiteral("/panel_%1x%2.png").arg(size.width()).arg(size.height())));
    }
  }
};

// The second argument repeats the slot's name as text, so renaming the slot means changing it here
// too.
OVRA_TEST_MAIN_WITH_PICTURES(TestPatientsSection, "grabScheduleForReview")
#include "tst_patients_section.moc"
