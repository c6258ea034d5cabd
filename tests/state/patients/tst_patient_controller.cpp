/*
 * Drives a PatientController against a scripted backend and checks the state it publishes, the
 * signals it sends and the requests it makes. A test changes the fixture's data or scripts an
 * answer, starts one or more of the controller's tasks and runs them to their end with finish().
 * Delays on scripted answers decide which one arrives last, which is how the tests provoke
 * overlapping opens, searches and calendar loads. A started task runs up to its request straight
 * away, so flags can be checked between the start and finish(). Work that the controller does not
 * await is checked with the QTRY macros.
 */
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "data/dto/create_protocol_dto.h"
#include "support/patient_hub_fixture.h"
#include "state/api_client_controller.h"
#include "support/log_capture.h"

using nlohmann::json;
using Answer = StandInBackend::Answer;

// The table of createBody holds these types in its columns, and Qt Test passes column values
// through the meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestPatientController : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<PatientHub> _h;
  PatientController& hub() { return _h->hub(); }
  StandInBackend& backend() { return _h->backend(); }

  // Loads the record alone: the calendar needs a fetch of its own, and several tests rely on this
  // to put sessions in by hand. A failed QVERIFY returns from this helper and not from its caller,
  // so the calling test runs on with the failure already recorded.
  void openPatient(const QString& id) {
    finish(hub().patientDetailsController(id));
    QVERIFY(hub().selectedPatient().has_value());
  }

  // The patient's record and calendar as the stand-in serves them, answered after delayMs.
  void delayRecord(const QString& id, int delayMs) {
    Answer record = StandInBackend::ok(_h->patients.records.value(id));
    record.delayMs = delayMs;
    backend().script("GET", QStringLiteral("/api/v3/patient/doc/") + id, record, 1);
  }
  void delaySessions(const QString& id, int delayMs) {
    Answer sessions = calendarAnswer(_h->protocols, id);
    sessions.delayMs = delayMs;
    backend().script("GET", QStringLiteral("/api/v3/protocol/sessions/") + id, sessions, 1);
  }
  // Takes the expected size from the fixture's own data, so checks against it follow when the
  // fixture's calendars change.
  qsizetype calendarSize(const QString& id) { return qsizetype(_h->protocols.current.value(id)["sessions"].size()); }

 private slots:
  // Qt Test calls init and cleanup around each row of a table as well as around each plain test,
  // so a row starts with a PatientHub of its own and fixture data changed by one row does not
  // reach the next.
  void init() { _h = std::make_unique<PatientHub>(); }
  void cleanup() { _h.reset(); }

  // ---- the list ----

  void startsEmptyOnTheActiveFilter() {
    QCOMPARE(hub().courseStatusFilter(), QStringLiteral("ACTIVE"));
    QCOMPARE(hub().patientScreenPage(), 0);
    QVERIFY(hub().listPatientData().isEmpty());
    QVERIFY(!hub().selectedPatient());
    QVERIFY(hub().pastSessionData().preEEG);
    QVERIFY(hub().pastSessionData().postEEG);
    // A hub that has fetched nothing already holds an instance with status 200, so the blank id is
    // what tells that no record is loaded.
    QCOMPARE(hub().sessionInstanceData().statusCode, 200);
    QVERIFY(hub().sessionInstanceData().data.id.isEmpty());
  }

  // The shown list puts rows with a last argument of 1 first, then 2, then 0. B and D both have 1
  // and stay in the order they were loaded, which gives B, D, C, A. The full list keeps the
  // backend's order throughout, because other code may count or look up rows there without caring
  // about status.
  void liveStatusOrdersTheShownListOnly() {
    _h->patients.patients = json::array({patientRow("A", "PT-A", "ACTIVE", 0), patientRow("B", "PT-B", "ACTIVE", 1),
                                         patientRow("C", "PT-C", "ACTIVE", 2), patientRow("D", "PT-D", "ACTIVE", 1)});
    finish(hub().fetchPatient());
    QCOMPARE(idsOf(hub().listPatientData()), QStringList({"B", "D", "C", "A"}));
    QCOMPARE(idsOf(hub().allPatientData()), QStringList({"A", "B", "C", "D"}));

    // The telemetry link changes the status in place, on either list's row, then re-sorts.
    ShortPatientData a = hub().allPatientData().first();
    // The row is a copy, yet the new status shows up in the list checked below: copies of a row
    // share one live status value. Setting it moves nothing by itself; the order changes when the
    // sort is called.
    a.patientStatus.set(EnumPatientStatus::online);
    QSignalSpy listChanged(&hub(), &PatientController::listPatientDataChanged);
    hub().sortPatientListActiveOnTop();
    QCOMPARE(listChanged.count(), 1);
    // A was last and now stands before C, while B and D keep their places at the top.
    QCOMPARE(idsOf(hub().listPatientData()), QStringList({"B", "D", "A", "C"}));
    QCOMPARE(idsOf(hub().allPatientData()), QStringList({"A", "B", "C", "D"}));
    QCOMPARE(hub().listPatientData()[2].patientStatus.value(), EnumPatientStatus::online);
  }

  void loadSubscribesEveryListedPatient() {
    finish(hub().fetchPatient());
    // Subscriptions go by the public id, PT-1001, while idsOf gives the record id, p1. They are
    // set up apart from the load itself, so the check waits for them instead of reading them once.
    QTRY_COMPARE_WITH_TIMEOUT(_h->subscribedPatients(), QStringList({"PT-1001", "PT-1002", "PT-1003"}), 2000);
    QVERIFY(!hub().isPatientListLoading());
    QVERIFY(!hub().hasPatientListError());
  }

  void emptyListDropsEverySubscription() {
    finish(hub().fetchPatient());
    QTRY_COMPARE_WITH_TIMEOUT(_h->subscribedPatients().size(), 3, 2000);
    // An empty list is a good answer, so it clears both lists and ends the subscriptions. A failed
    // load is treated differently: there the full list and the subscriptions stay as they were.
    _h->patients.patients = json::array();
    finish(hub().fetchPatient());
    QVERIFY(hub().listPatientData().isEmpty());
    QVERIFY(hub().allPatientData().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(_h->subscribedPatients().isEmpty(), 2000);
  }

  void searchKeepsTheFullListSubscribed() {
    finish(hub().fetchPatient());
    QTRY_COMPARE_WITH_TIMEOUT(_h->subscribedPatients().size(), 3, 2000);

    // A search narrows the shown list to its hits but leaves the full list alone. Subscriptions
    // follow the full list, so patients outside the hits go on receiving live updates during the
    // search.
    finish(hub().searchPatient(QStringLiteral("Ava")));
    QCOMPARE(idsOf(hub().listPatientData()), QStringList({"p1"}));
    QCOMPARE(idsOf(hub().allPatientData()), QStringList({"p1", "p2", "p3"}));
    QCOMPARE(_h->subscribedPatients(), QStringList({"PT-1001", "PT-1002", "PT-1003"}));

    // A hit that joined after the last full load is followed too.
    _h->patients.patients.push_back(patientRow("p9", "PT-1009", "ACTIVE", 0));
    finish(hub().searchPatient(QStringLiteral("Namep9")));
    QCOMPARE(idsOf(hub().listPatientData()), QStringList({"p9"}));
    QTRY_COMPARE_WITH_TIMEOUT(_h->subscribedPatients(), QStringList({"PT-1001", "PT-1002", "PT-1003", "PT-1009"}), 2000);
  }

  void failedLoadShowsTheErrorStateNotAnEmptyList() {
    finish(hub().fetchPatient());
    backend().script("GET", "/api/v3/patient/all", StandInBackend::failure(500, "Internal server error"));
    QSignalSpy errorChanged(&hub(), &PatientController::hasPatientListErrorChanged);

    finish(hub().fetchPatient());
    QVERIFY(hub().hasPatientListError());
    QCOMPARE(hub().patientListErrorMessage(), QStringLiteral("Failed to load patients. Please try again."));
    QVERIFY(hub().listPatientData().isEmpty());
    // The chips keep counting the last complete list.
    QCOMPARE(hub().allPatientData().size(), 3);
    QVERIFY(!hub().isPatientListLoading());
    // The flag was down before this load, so one signal means it went up once without flickering
    // on the way.
    QCOMPARE(errorChanged.count(), 1);
    // Subscriptions stay: live sessions of listed patients must not go stale.
    QCOMPARE(_h->subscribedPatients().size(), 3);

    // Without this the retry would meet the scripted 500 again; once it is cleared, the fixture's
    // own list answers.
    backend().clearScripts();
    finish(hub().retryFetchPatients());
    QVERIFY(!hub().hasPatientListError());
    QVERIFY(hub().patientListErrorMessage().isEmpty());
    QCOMPARE(hub().listPatientData().size(), 3);
  }

  void loadingFlagCoversTheRequest() {
    backend().script("GET", "/api/v3/patient/all", [this] {
      Answer a = StandInBackend::ok(_h->patients.patients);
      a.delayMs = 150;
      return a;
    }());
    // The request goes out as soon as the task is created, so the flag is already up here, and the
    // 150 ms delay keeps the answer from arriving before the check. The task is then moved into
    // finish(), as QCoro tasks cannot be copied.
    auto load = hub().fetchPatient();
    QVERIFY(hub().isPatientListLoading());
    finish(std::move(load));
    QVERIFY(!hub().isPatientListLoading());
  }

  void olderSearchAnswerIsDropped() {
    finish(hub().fetchPatient());
    Answer slow = StandInBackend::ok(json::array({_h->patients.patients[1]}));
    slow.delayMs = 300;
    // The script serves a single request. The older search takes it and waits 300 ms for p2's row,
    // while the newer one is answered from the fixture with p3.
    backend().script("GET", "/api/v3/patient/search/:text", slow, 1);
    auto older = hub().searchPatient(QStringLiteral("Be"));
    auto newer = hub().searchPatient(QStringLiteral("Chloe"));
    finish(std::move(newer));
    // By now the newer answer is on show. The older one still has to be run to its end, since the
    // point is that its late arrival neither replaces p3 nor leaves the loading flag up.
    finish(std::move(older));
    QCOMPARE(idsOf(hub().listPatientData()), QStringList({"p3"}));
    QVERIFY(!hub().isPatientListLoading());
  }

  // The filter goes to ALL when a search has hits and none of them passes the current filter.
  // "Ava" under INACTIVE finds active patients alone, so the filter widens. With no hits there is
  // nothing to reveal, and with "o" one of the two hits is visible already, so in both cases
  // INACTIVE stays.
  void searchWidensTheFilterOnlyWhenHitsHide_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("active hits under INACTIVE") << "INACTIVE" << "Ava" << "ALL";
    QTest::newRow("no hits") << "INACTIVE" << "Nobody" << "INACTIVE";
    QTest::newRow("hits pass the filter") << "ACTIVE" << "Ava" << "ACTIVE";
    QTest::newRow("one of two hits passes") << "INACTIVE" << "o" << "INACTIVE";
  }
  void searchWidensTheFilterOnlyWhenHitsHide() {
    QFETCH(QString, filter);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    hub().setCourseStatusFilter(filter);
    finish(hub().searchPatient(text));
    QCOMPARE(hub().courseStatusFilter(), expected);
  }

  void filterComparesTheStatusExactly_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    // The lower-case "active" of row l matches neither ACTIVE nor INACTIVE, so l appears under ALL
    // and nowhere else. Row b leads because its last argument is 1 and the shown list puts that
    // before the zeros.
    QTest::newRow("ALL") << "ALL" << QStringList({"b", "a", "l"});
    QTest::newRow("ACTIVE") << "ACTIVE" << QStringList({"a"});
    QTest::newRow("INACTIVE") << "INACTIVE" << QStringList({"b"});
  }
  void filterComparesTheStatusExactly() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    _h->patients.patients = json::array({patientRow("a", "PT-a", "ACTIVE", 0), patientRow("l", "PT-l", "active", 0),
                                         patientRow("b", "PT-b", "INACTIVE", 1)});
    finish(hub().fetchPatient());
    hub().setCourseStatusFilter(filter);
    QCOMPARE(idsOf(hub().filteredPatientData()), shown);
  }

  void toggleClosesThePatientEvenWithTheSameFilter() {
    openPatient(QStringLiteral("p1"));
    finish(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
    QVERIFY(!hub().patientSessionsV3().isEmpty());
    QVERIFY(hub().currentProtocolData());

    // ACTIVE is already the filter, so nothing changes there, but the toggle still drops the
    // patient together with the sessions and the protocol. setCourseStatusFilter does not do this:
    // followFilter calls it with a patient open and finds that patient still selected.
    hub().toggleCourseStatusFilter(QStringLiteral("ACTIVE"));
    QCOMPARE(hub().courseStatusFilter(), QStringLiteral("ACTIVE"));
    QVERIFY(!hub().selectedPatient());
    QVERIFY(hub().patientSessionsV3().isEmpty());
    QVERIFY(!hub().currentProtocolData());
  }

  // The filter moves to the patient's own status when that patient is in the loaded list and
  // hidden by the current filter. p3 is INACTIVE, so ACTIVE becomes INACTIVE; under ALL p3 is
  // visible and nothing moves. The lookup uses the record id, so p3's public id PT-1003 finds no
  // one.
  void followFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inactive patient under ACTIVE") << "ACTIVE" << "p3" << "INACTIVE";
    QTest::newRow("already visible") << "ACTIVE" << "p1" << "ACTIVE";
    QTest::newRow("ALL stays") << "ALL" << "p3" << "ALL";
    QTest::newRow("not listed") << "ACTIVE" << "p404" << "ACTIVE";
    QTest::newRow("public id is not the record id") << "ACTIVE" << "PT-1003" << "ACTIVE";
  }
  void followFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    finish(hub().fetchPatient());
    // p1 stays open in all rows, whichever id is followed, so the last check shows that a change
    // of filter made this way does not close the patient.
    openPatient(QStringLiteral("p1"));
    hub().setCourseStatusFilter(filter);
    hub().followPatientStatusFilter(id);
    QCOMPARE(hub().courseStatusFilter(), expected);
    QVERIFY(hub().selectedPatient().has_value());
  }

  // ---- the open patient ----

  void newestOpenWins_data() {
    QTest::addColumn<int>("firstDelay");
    QTest::addColumn<int>("secondDelay");
    QTest::newRow("first answers last") << 1000 << 0;
    QTest::newRow("first answers first") << 0 << 1000;
  }
  void newestOpenWins() {
    QFETCH(int, firstDelay);
    QFETCH(int, secondDelay);
    Answer first = StandInBackend::ok(_h->patients.records.value(QStringLiteral("p1")));
    first.delayMs = firstDelay;
    Answer second = StandInBackend::ok(_h->patients.records.value(QStringLiteral("p2")));
    second.delayMs = secondDelay;
    backend().script("GET", "/api/v3/patient/doc/p1", first, 1);
    backend().script("GET", "/api/v3/patient/doc/p2", second, 1);

    // Both opens are under way before either is awaited, so the delays alone decide which answer
    // comes in first. The wide gap of 1000 ms keeps that order stable on a slow machine.
    auto openA = hub().patientDetailsController(QStringLiteral("p1"));
    auto openB = hub().patientDetailsController(QStringLiteral("p2"));
    if (firstDelay < secondDelay) {
      finish(std::move(openA));
      // A's answer is in but B's is not: nothing shows and the spinner stays.
      QVERIFY(!hub().selectedPatient());
      QVERIFY(hub().isPatientDetailsLoading());
      finish(std::move(openB));
    } else {
      // Here p2 is on show before p1's answer has arrived. Running p1's open to its end afterwards
      // gives the late record its chance to overwrite p2, which the checks below rule out.
      finish(std::move(openB));
      QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p2"));
      finish(std::move(openA));
    }
    // The overtaken open did send its request, so its answer was dropped on arrival and not
    // avoided by never asking.
    QCOMPARE(backend().requestsTo("GET", QStringLiteral("/api/v3/patient/doc/p1")).size(), 1);
    QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p2"));
    QVERIFY(!hub().isPatientDetailsLoading());
    // Two opens on a new hub have brought the number to 2; the overtaken one counts as well.
    QCOMPARE(hub().patientDetailsRequestSeq(), 2);
  }

  // An open that another one overtook stops where it is: neither its record
  // nor its calendar lands under the patient opened after it, whichever
  // answer comes last. p1 has a protocol of six sessions, p2 none.
  void recordChainKeepsTheNewestPatient_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("firstRecordDelay");
    QTest::addColumn<int>("firstSessionsDelay");
    QTest::addColumn<int>("secondSessionsDelay");
    QTest::addColumn<bool>("secondAfterFirstRecord");
    QTest::newRow("A then B, A's record last") << "p1" << "p2" << 400 << 0 << 0 << false;
    QTest::newRow("A then B, A's record while B's calendar loads") << "p1" << "p2" << 200 << 0 << 600 << false;
    QTest::newRow("A then B, A's calendar last") << "p1" << "p2" << 0 << 600 << 0 << true;
    QTest::newRow("B then A, B's record last") << "p2" << "p1" << 400 << 0 << 0 << false;
    QTest::newRow("B then A, B's record while A's calendar loads") << "p2" << "p1" << 200 << 0 << 600 << false;
  }
  void recordChainKeepsTheNewestPatient() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, firstRecordDelay);
    QFETCH(int, firstSessionsDelay);
    QFETCH(int, secondSessionsDelay);
    QFETCH(bool, secondAfterFirstRecord);
    // The two calendars must differ in size, or the size checks at the end could not tell whose
    // calendar landed.
    QVERIFY(calendarSize(QStringLiteral("p1")) > 0);
    QCOMPARE(calendarSize(QStringLiteral("p2")), qsizetype(0));
    delayRecord(first, firstRecordDelay);
    delaySessions(first, firstSessionsDelay);
    delaySessions(second, secondSessionsDelay);

    // reloadPatientRecord loads the record and then the calendar, so another open can overtake it
    // at two points. Its answer tells whether this patient ended up on show.
    auto openFirst = hub().reloadPatientRecord(first);
    if (secondAfterFirstRecord) {
      // Waits until the first record has landed, so that the second open overtakes the first
      // during its calendar load. In that row the first calendar takes 600 ms and arrives after
      // the second patient is complete. In the other rows the second open starts at once, while
      // the first record is still awaited.
      QTRY_VERIFY(hub().selectedPatient() && hub().selectedPatient()->data.id == first);
    }
    auto openSecond = hub().reloadPatientRecord(second);
    const bool secondShown = finish(std::move(openSecond));
    const bool firstShown = finish(std::move(openFirst));
    // Every answer in and handled, the late ones too.
    QTRY_VERIFY(_h->api->settled());

    // An overtaken open answers false and not with an error, so a caller can tell that its patient
    // is not the one being shown.
    QVERIFY(secondShown);
    QVERIFY(!firstShown);
    QCOMPARE(hub().selectedPatient()->data.id, second);
    // With p2 as the second patient both sizes are 0, so a single session of p1 that slipped
    // through would show here. With p1 second, an empty calendar from p2 would show in the same
    // way.
    QCOMPARE(hub().patientSessionsV3().size(), calendarSize(second));
    QVERIFY(hub().currentProtocolData().has_value());
    QCOMPARE(hub().currentProtocolData()->sessions.size(), calendarSize(second));
    QVERIFY(!hub().isPatientDetailsLoading());
    QVERIFY(hub().isPatientOnScreen(second));
  }

  // A calendar asked for one patient never lands under another who was
  // opened, or is being opened, meanwhile.
  void calendarOfAnotherPatientIsDropped() {
    openPatient(QStringLiteral("p2"));
    // p2 is selected, so the answer for p1 is dropped although no later calendar request has
    // replaced it. Being the newest request is not enough: the calendar must also belong to the
    // patient who is open.
    finish(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
    QVERIFY(hub().patientSessionsV3().isEmpty());

    // With p3's record held back for 300 ms, p1's calendar arrives while p2 is still selected and
    // p3 is on its way. It belongs to neither and must not be there when p3 appears.
    delayRecord(QStringLiteral("p3"), 300);
    auto opening = hub().patientDetailsController(QStringLiteral("p3"));
    finish(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
    QVERIFY(hub().patientSessionsV3().isEmpty());
    finish(std::move(opening));
    QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p3"));
    QVERIFY(hub().patientSessionsV3().isEmpty());
  }

  // A list that changes while another patient opens is never read as the new
  // patient's: the last patient's sessions go with the change of patient, and
  // reopening the same patient keeps (and orders) its own.
  void openingAnotherPatientDropsTheLastOnesSessions() {
    openPatient(QStringLiteral("p1"));
    PatientCalendarNewSession later;
    later.day = 2;
    later.status = QStringLiteral("COMPLETED");
    PatientCalendarNewSession earlier;
    earlier.day = 1;
    // The sessions are set by hand with day 2 before day 1. Opening p1 fetches no calendar, so the
    // two sessions found afterwards are these, put in day order by the opening.
    hub().setPatientSessionsV3({later, earlier});

    openPatient(QStringLiteral("p1"));
    QCOMPARE(hub().patientSessionsV3().size(), 2);
    QCOMPARE(hub().patientSessionsV3().first().day, 1);

    QList<qsizetype> seenWithB;
    // Notes the size of the list at each change signalled while p2 is the selected patient.
    // Checking the end state alone would miss p1's sessions being readable under p2 for a moment,
    // which is what a screen listening to this signal would draw.
    connect(&hub(), &PatientController::patientSessionsV3Changed, this, [this, &seenWithB] {
      if (hub().selectedPatient() && hub().selectedPatient()->data.id == QLatin1String("p2")) {
        seenWithB << hub().patientSessionsV3().size();
      }
    });
    openPatient(QStringLiteral("p2"));
    QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p2"));
    // Without at least one recorded signal the loop below would have nothing to compare and would
    // pass without checking anything.
    QVERIFY(!seenWithB.isEmpty());
    for (qsizetype size : std::as_const(seenWithB)) QCOMPARE(size, qsizetype(0));
    QVERIFY(!hub().currentProtocolData());
  }

  void emptyIdDropsTheRunningOpen() {
    Answer slow = StandInBackend::ok(_h->patients.records.value(QStringLiteral("p1")));
    slow.delayMs = 200;
    backend().script("GET", "/api/v3/patient/doc/p1", slow, 1);
    auto open = hub().patientDetailsController(QStringLiteral("p1"));
    QVERIFY(hub().isPatientDetailsLoading());
    // An empty id works as a cancel. It ends the loading state at once, while p1's answer is still
    // up to 200 ms away, and makes that answer count as overtaken when it does come.
    finish(hub().patientDetailsController(QString()));
    QVERIFY(!hub().isPatientDetailsLoading());
    finish(std::move(open));
    QVERIFY(!hub().selectedPatient());
    QVERIFY(!hub().isPatientDetailsLoading());
  }

  void openingGivesFreshLiveValuesAndClearsReports() {
    finish(hub().fetchPatientReports(QStringLiteral("p2")));
    QVERIFY(!hub().patientReports().isEmpty());
    QSignalSpy updated(&hub(), &PatientController::updated);
    openPatient(QStringLiteral("p2"));
    QVERIFY(hub().patientReports().isEmpty());
    // One open sends one updated signal, even though it changes several values.
    QCOMPARE(updated.count(), 1);
    const PatientInformationData first = *hub().selectedPatient();
    QCOMPARE(first.patientKey, -1);
    openPatient(QStringLiteral("p2"));
    // Opening makes new live values even when the same patient is opened again. The copy taken
    // from the first open keeps the old one, so updates written to one must not appear in the
    // other.
    QVERIFY(!hub().selectedPatient()->sessionData.sharesWith(first.sessionData));
  }

  void failedOpenKeepsThePatient() {
    openPatient(QStringLiteral("p1"));
    // The backend knows no p404. Unlike an empty id or a good open, a failed one leaves the
    // selected patient alone and just ends the loading state.
    finish(hub().patientDetailsController(QStringLiteral("p404")));
    QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p1"));
    QVERIFY(!hub().isPatientDetailsLoading());
  }

  void protocolSessionsNewestWins() {
    Answer slow = StandInBackend::ok(_h->protocols.current.value(QStringLiteral("p1")));
    slow.delayMs = 300;
    backend().script("GET", "/api/v3/protocol/sessions/p1", slow, 1);
    auto older = hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1"));
    QVERIFY(hub().patientSessionsV3().isEmpty());
    // No patient is open here, so a calendar is taken for any id and the newest request decides.
    // p2's empty calendar comes first, then p1's sessions after 300 ms, and those are dropped.
    finish(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p2")));
    finish(std::move(older));
    // p2 finished its protocol: an empty calendar, not p1's sessions.
    QVERIFY(hub().patientSessionsV3().isEmpty());
    QCOMPARE(hub().currentProtocolData()->sessions.size(), 0);
  }

  void protocolSessionsAreInDayOrderAfterOpening() {
    finish(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
    QList<PatientCalendarNewSession> shuffled = hub().patientSessionsV3();
    // A reversal needs at least two sessions to put them out of day order, so this guards the test
    // against a fixture that has become too small.
    QVERIFY(shuffled.size() >= 2);
    std::reverse(shuffled.begin(), shuffled.end());
    hub().setPatientSessionsV3(shuffled);
    openPatient(QStringLiteral("p1"));
    const auto& sessions = hub().patientSessionsV3();
    QVERIFY(std::is_sorted(sessions.cbegin(), sessions.cend(),
                           [](const auto& a, const auto& b) { return a.day < b.day; }));
  }

  // The reset argument, not the page number, decides whether the patient, the reports and the past
  // session are cleared. Page 4 has no expected screen, so going there must add nothing to the
  // analytics screens.
  void pageChange_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("screens");
    QTest::newRow("list") << 0 << false << QStringList({"patient_list"});
    QTest::newRow("review") << 2 << false << QStringList({"view_protocol"});
    QTest::newRow("past") << 3 << true << QStringList({"past_protocol"});
    QTest::newRow("report form") << 4 << true << QStringList();
  }
  void pageChange() {
    QFETCH(int, page);
    QFETCH(bool, reset);
    QFETCH(QStringList, screens);
    openPatient(QStringLiteral("p2"));
    finish(hub().fetchPatientReports(QStringLiteral("p2")));
    SessionInstance reviewed;
    reviewed.id = QStringLiteral("si-7");
    hub().setPastSessionData(reviewed);
    const QStringList screensBefore = _h->analytics.recorder.screens;

    hub().changePatientScreenPage(page, reset);
    QCOMPARE(hub().patientScreenPage(), page);
    // Compares just the screens added by this page change; those recorded earlier, while the
    // patient was being opened, are cut off by their number.
    QCOMPARE(_h->analytics.recorder.screens.mid(screensBefore.size()), screens);
    QCOMPARE(hub().selectedPatient().has_value(), !reset);
    QCOMPARE(hub().patientReports().isEmpty(), reset);
    QCOMPARE(hub().pastSessionData().id.isEmpty(), reset);
    QCOMPARE(_h->analytics.recorder.events.contains(QStringLiteral("patient_reset_selected_patient")), reset);
  }

  void sessionInstance() {
    finish(hub().fetchSessionInstance(QStringLiteral("si-301")));
    QCOMPARE(hub().sessionInstanceData().data.id, QStringLiteral("si-301"));
    // One fetch fills two places, the instance shown for review and the past session. Later tests
    // use this to fill both and then change just the past session.
    QCOMPARE(hub().pastSessionData().id, QStringLiteral("si-301"));
    QVERIFY(hub().pastSessionData().scheduledAt.has_value());
    QVERIFY(!hub().isSessionInstanceLoading());
  }

  // A task that never ran came with its start as null, which the past-session
  // model refuses: the backend's doing, so one log line naming the session
  // instance and the field, without a stack trace.
  void aRefusedSessionInstanceIsOneLogLine() {
    json instance = _h->patients.sessionInstances.value(QStringLiteral("si-301"));
    // The outer braces list the array's elements and the next pair forms one object, so the
    // instance gets a single task. Its null startedAt is the value that the log line has to name.
    instance["tasks"] = json::array({{{"sessionTaskId", {{"_id", "st-1"}, {"title", "Go-No-Go"}}},
                                      {"status", "pending"},
                                      {"startedAt", nullptr},
                                      {"endedAt", nullptr}}});
    _h->patients.sessionInstances.insert(QStringLiteral("si-301"), instance);
    // The capture starts after the fixture is prepared and just before the fetch, so the count of
    // one below is about the fetch.
    const LogCapture log;
    finish(hub().fetchSessionInstance(QStringLiteral("si-301")));
    QVERIFY(!hub().isSessionInstanceLoading());
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("session instance si-301")), qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(QStringLiteral("startedAt")), qPrintable(lines[0]));
    QCOMPARE(lines[0].count(QLatin1Char('\n')), 0);
  }

  void sessionInstanceKeepsOnlyItsOwnRecordWhileLoading() {
    finish(hub().fetchSessionInstance(QStringLiteral("si-301")));
    Answer slow = StandInBackend::ok(_h->patients.sessionInstances.value(QStringLiteral("si-301")));
    slow.delayMs = 200;
    backend().script("GET", "/api/v3/session-instance/doc/:id", slow, 2);

    // The spaces are trimmed before the ids are compared, so this counts as a reload of the
    // instance on show. Its record stays readable while the new answer is awaited, with the
    // loading flag up.
    auto same = hub().fetchSessionInstance(QStringLiteral(" si-301 "));
    QCOMPARE(hub().sessionInstanceData().data.id, QStringLiteral("si-301"));
    QVERIFY(hub().isSessionInstanceLoading());
    finish(std::move(same));

    // The answer is another instance's record: shown, but not made the past session.
    hub().setPastSessionData(SessionInstance());
    auto other = hub().fetchSessionInstance(QStringLiteral("si-999"));
    // A different id blanks the shown record at once, before the answer is in, so one instance is
    // never read as another.
    QVERIFY(hub().sessionInstanceData().data.id.isEmpty());
    finish(std::move(other));
    QCOMPARE(hub().sessionInstanceData().data.id, QStringLiteral("si-301"));
    // The answer carries si-301 although si-999 was asked for. The past session is filled when the
    // two ids agree, so it stays blank here.
    QVERIFY(hub().pastSessionData().id.isEmpty());
  }

  // The refresh at the end of a report job lands only on the review page
  // that shows that session of the open patient, and only while it still
  // does: with A's past session on its page, a job for B's session ending
  // leaves that page as it is, whatever record the other page still holds.
  void reportRefreshLandsOnlyOnItsOwnPage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("shown");  // the session on that page
    QTest::addColumn<bool>("leaveMeanwhile");
    QTest::addColumn<bool>("renewed");
    QTest::newRow("past page of another session") << 3 << "si-A" << false << false;
    QTest::newRow("past page of this session") << 3 << "si-301" << false << true;
    QTest::newRow("past page of this session, another opened meanwhile") << 3 << "si-301" << true << false;
    QTest::newRow("review page of this session") << 2 << "si-301" << false << true;
    QTest::newRow("the patient list") << 0 << "si-301" << false << false;
  }
  void reportRefreshLandsOnlyOnItsOwnPage() {
    QFETCH(int, page);
    QFETCH(QString, shown);
    QFETCH(bool, leaveMeanwhile);
    QFETCH(bool, renewed);
    openPatient(QStringLiteral("p1"));
    // The review holds the job's session from earlier (another patient's, say).
    finish(hub().fetchSessionInstance(QStringLiteral("si-301")));
    SessionInstance other = hub().pastSessionData();
    other.id = QStringLiteral("si-A");
    other.observation = "A's session";
    // In this row the two pages part ways: the past session becomes si-A while the review data
    // still holds si-301. The refresh has to look at the page on screen and not merely at whether
    // si-301 is held somewhere.
    if (shown == QLatin1String("si-A")) hub().setPastSessionData(other);
    hub().changePatientScreenPage(page, false);
    // Changes the stored record after the first load, so a new observation in the hub can come
    // from the refresh alone.
    _h->patients.sessionInstances[QStringLiteral("si-301")]["observation"] = "with its report";
    Answer slow = StandInBackend::ok(_h->patients.sessionInstances.value(QStringLiteral("si-301")));
    slow.delayMs = 200;
    backend().script("GET", "/api/v3/session-instance/doc/si-301", slow, 1);
    const QString before = hub().pastSessionData().id;

    auto refresh = hub().refreshSessionInstanceIfLoaded(QStringLiteral(" si-301 "));
    // The refresh is already waiting for its answer, delayed by 200 ms, when another session takes
    // over the past page. The controller must therefore check again on arrival that the page still
    // shows si-301, and not just before asking.
    if (leaveMeanwhile) hub().setPastSessionData(other);
    finish(std::move(refresh));
    const json renewedText = "with its report";
    // The two pages read different state, so each branch looks at its own. On the review page the
    // past session must also keep its id, because the refresh renews what that page shows and
    // nothing beside it.
    if (page == PatientController::kSessionReviewPage) {
      QCOMPARE(hub().sessionInstanceData().data.observation == renewedText, renewed);
      QCOMPARE(hub().pastSessionData().id, before);
    } else {
      QCOMPARE(hub().pastSessionData().observation == renewedText, renewed);
      // After a switch in mid-flight si-A must remain. In the other rows the id is the one seen
      // before the refresh, whether or not the record behind it was renewed.
      QCOMPARE(hub().pastSessionData().id, leaveMeanwhile ? QStringLiteral("si-A") : before);
    }
    QVERIFY(!hub().isSessionInstanceLoading());
  }

  void savedObservationAnswersTrue_data() {
    QTest::addColumn<bool>("patientOpen");
    QTest::newRow("patient open") << true;
    QTest::newRow("no patient open") << false;
  }
  void savedObservationAnswersTrue() {
    QFETCH(bool, patientOpen);
    if (patientOpen) openPatient(QStringLiteral("p1"));
    // Opening the patient has already asked for the record once; clearing here makes the counts
    // below those of the save.
    backend().clearRequests();
    QSignalSpy updated(&hub(), &PatientController::updated);

    const bool saved = finish(hub().updatePatientSessionInstance(QStringLiteral("Calm"), QStringLiteral("si-301"),
                                                                 true, 2));
    QVERIFY(saved);
    QCOMPARE(_h->patients.sessionInstances.value(QStringLiteral("si-301"))["observation"], json("Calm"));
    // With a patient open, the save reloads that patient's record and calendar once each and then
    // goes to page 2, the last argument. With none open there is nothing to reload and the page
    // stays at 0, but the save still answers true.
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p1")), patientOpen ? 1 : 0);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/protocol/sessions/p1")), patientOpen ? 1 : 0);
    QCOMPARE(hub().patientScreenPage(), patientOpen ? 2 : 0);
    QVERIFY(updated.count() >= 1);
  }

  void failedObservationSaveAnswersFalse() {
    openPatient(QStringLiteral("p1"));
    backend().clearRequests();
    // A failed save answers false and stops there: no record is reloaded and the requested page 2
    // is not opened, so the user stays where the text was entered.
    QVERIFY(!finish(hub().updatePatientSessionInstance(QStringLiteral("x"), QStringLiteral("si-404"), true, 2)));
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p1")), 0);
    QCOMPARE(hub().patientScreenPage(), 0);
  }

  void createBody_data() {
    QTest::addColumn<std::optional<QString>>("lastName");
    QTest::addColumn<std::optional<QString>>("emailId");
    QTest::addColumn<std::optional<QString>>("phoneNumber");
    QTest::addColumn<std::optional<QStringList>>("comorbidities");
    QTest::addColumn<QString>("expected");
    // The expected text lists last name, email, phone and comorbidities in that order. A missing
    // text and one made of blanks both become null, while a missing list becomes an empty list and
    // not null.
    QTest::newRow("blanks are null") << std::optional<QString>(QStringLiteral("  ")) << std::optional<QString>()
                                     << std::optional<QString>(QStringLiteral(" ")) << std::optional<QStringList>()
                                     << R"([null,null,null,[]])";
    QTest::newRow("values trimmed") << std::optional<QString>(QStringLiteral(" Vance "))
                                    << std::optional<QString>(QStringLiteral(" ida@clinic.test "))
                                    << std::optional<QString>(QStringLiteral(" 5550199 "))
                                    << std::optional<QStringList>(QStringList({"dx-f411"}))
                                    << R"(["Vance","ida@clinic.test","5550199",["dx-f411"]])";
  }
  void createBody() {
    QFETCH(std::optional<QString>, lastName);
    QFETCH(std::optional<QString>, emailId);
    QFETCH(std::optional<QString>, phoneNumber);
    QFETCH(std::optional<QStringList>, comorbidities);
    QFETCH(QString, expected);
    CreatePatientValues values;
    values.firstName = QStringLiteral("  Ida ");
    values.lastName = lastName;
    values.dob = QStringLiteral("1996-01-01T00:00:00.000Z");
    values.sex = QStringLiteral(" Female ");
    values.handedness = QStringLiteral("Right");
    values.emailId = emailId;
    values.phoneNumber = phoneNumber;
    values.diagnosis = {{"diagnosisId", "dx-f321"}, {"code", "F32.1"}, {"type", "icd_10"}, {"remarks", nullptr}};
    values.comorbidities = comorbidities;

    QVERIFY(finish(hub().createPatient(values)));
    const auto posts = backend().requestsTo("POST", QStringLiteral("/api/v3/patient"));
    QCOMPARE(posts.size(), 1);
    // An ordered_json keeps the keys in the order they were sent. A plain json object would sort
    // them by name, and the comparison with the expected order below would be meaningless.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(posts.first().body.toStdString());
    QStringList keys;
    for (auto it = body.cbegin(); it != body.cend(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"firstName", "lastName", "dob", "sex", "handedness", "address", "emailId",
                                "phoneNumber", "emergencyContactName", "emergencyContactNumber", "monthlyIncome",
                                "occupation", "education", "maritalStatus", "medicalHistory", "diagnosis",
                                "comorbidities", "currentMedication", "referrerDetails", "supportPersonDetails"}));
    // Names are trimmed, while sex and handedness are also put in lower case: " Female " is sent
    // as "female". The date of birth and the diagnosis go through as given.
    QCOMPARE(body["firstName"], "Ida");
    QCOMPARE(body["dob"], "1996-01-01T00:00:00.000Z");
    QCOMPARE(body["sex"], "female");
    QCOMPARE(body["handedness"], "right");
    QCOMPARE(body["diagnosis"], values.diagnosis);
    QCOMPARE(body["currentMedication"], nlohmann::ordered_json::array());
    // Fields left unset are sent as null instead of being left out, so the body has the same keys
    // for every patient.
    for (const char* key : {"address", "emergencyContactName", "emergencyContactNumber", "monthlyIncome", "occupation",
                            "education", "maritalStatus", "medicalHistory", "referrerDetails", "supportPersonDetails"}) {
      QVERIFY2(body[key].is_null(), key);
    }
    // The braces make an array here: nlohmann builds an object from such a list when all its
    // elements are pairs that begin with a string, and these values are not. Its dump has no
    // spaces, which matches the compact text in the table.
    const nlohmann::ordered_json chosen = {body["lastName"], body["emailId"], body["phoneNumber"], body["comorbidities"]};
    QCOMPARE(QString::fromStdString(chosen.dump()), expected);
  }

  void createdPatientIsListedAndOpened() {
    CreatePatientValues values;
    values.firstName = QStringLiteral("Ida");
    values.dob = QStringLiteral("1996-01-01T00:00:00.000Z");
    values.sex = QStringLiteral("female");
    values.handedness = QStringLiteral("right");
    values.phoneNumber = QStringLiteral("5550199");
    hub().setPatientScreenPage(3);
    QVERIFY(finish(hub().createPatient(values)));
    // The list is reloaded before the answer; the patient opens after it.
    QVERIFY(idsOf(hub().listPatientData()).contains(QStringLiteral("new-1")));
    QCOMPARE(hub().patientScreenPage(), 0);
    // createPatient starts this open without awaiting it, so its task can end before the patient
    // is selected. The calendar follows the record, which is why its request is waited for as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(hub().selectedPatient() && hub().selectedPatient()->data.id == QStringLiteral("new-1"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(_h->requestCount("GET", QStringLiteral("/api/v3/protocol/sessions/new-1")), 1, 3000);
  }

  // The load a creation starts without awaiting it belongs to the controller: when the controller goes while
  // the backend holds that answer, the load ends there, touching nothing of it and asking for nothing more.
  void creationFollowUpEndsWhenTheControllerGoes() {
    Answer stall;
    // The stalled answer keeps the follow-up load waiting, so the controller can be removed at a
    // known point in the middle of it.
    stall.stall = true;
    backend().script("GET", QStringLiteral("/api/v3/patient/doc/new-1"), stall);
    CreatePatientValues values;
    values.firstName = QStringLiteral("Ida");
    values.dob = QStringLiteral("1996-01-01T00:00:00.000Z");
    values.sex = QStringLiteral("female");
    values.handedness = QStringLiteral("right");
    QVERIFY(finish(hub().createPatient(values)));
    // The request has to be out before the controller is removed; otherwise the test could remove
    // it before the load has begun and prove nothing about ending one.
    QTRY_COMPARE_WITH_TIMEOUT(_h->requestCount("GET", QStringLiteral("/api/v3/patient/doc/new-1")), 1, 3000);
    const ApiLoadingInterceptor& loading = _h->api->api().loadingInterceptor();
    QCOMPARE(loading.inFlight(), 1);

    QVERIFY(Registry::instance().remove<PatientController>(true));
    // The fixture's pointer refers to the controller just removed, so it is cleared, and from here
    // on the test must not call hub().
    _h->controller = nullptr;
    // The count returns to 0 although the backend never answers, so the waiting load has ended
    // with its controller. Had it carried on, the calendar request or a message to the user would
    // show in the checks below.
    QTRY_COMPARE_WITH_TIMEOUT(loading.inFlight(), 0, 3000);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/protocol/sessions/new-1")), 0);
    QVERIFY(_h->api->snacks.shown.isEmpty());
  }

  void createAnswerWithoutBothIdsIsAFailure_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("no id") << R"({"patientId":"PT-9"})";
    QTest::newRow("no public id") << R"({"id":"n9"})";
    QTest::newRow("empty id") << R"({"id":"","patientId":"PT-9"})";
  }
  // The request itself succeeds, but the patient cannot be listed and opened without both ids. An
  // empty id counts as a missing one. The controller then answers false, does not reload the list
  // and leaves page 3 open.
  void createAnswerWithoutBothIdsIsAFailure() {
    QFETCH(QString, answer);
    backend().script("POST", "/api/v3/patient", StandInBackend::ok(json::parse(answer.toStdString())));
    hub().setPatientScreenPage(3);
    CreatePatientValues values;
    values.firstName = QStringLiteral("Ida");
    QVERIFY(!finish(hub().createPatient(values)));
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/patient/all")), 0);
    QCOMPARE(hub().patientScreenPage(), 3);
  }

  void createLetsRequestFailuresThrough() {
    backend().script("POST", "/api/v3/patient", StandInBackend::failure(409, "A patient with this phone number already exists"));
    CreatePatientValues values;
    values.firstName = QStringLiteral("Ida");
    // Three outcomes are kept apart: 1 for created, 0 for an answer of false and -1 for a thrown
    // HttpException. The 409 must reach the caller as the exception, so that the form can tell it
    // from an unusable answer. The lambda object lives until waitFor returns, so its captures stay
    // valid across the co_await.
    const auto outcome = QCoro::waitFor([&]() -> QCoro::Task<int> {
      try {
        co_return (co_await hub().createPatient(values)) ? 1 : 0;
      } catch (const HttpException&) {
        co_return -1;
      }
    }());
    QCOMPARE(outcome, -1);
  }

  void partialUpdate() {
    // An empty set of changes counts as saved without a PATCH being sent.
    QVERIFY(finish(hub().updatePatientPartial(nlohmann::ordered_json::object(), QStringLiteral("p1"))));
    QCOMPARE(_h->requestCount("PATCH", QStringLiteral("/api/v3/patient/update/p1")), 0);

    QVERIFY(finish(hub().updatePatientPartial({{"firstName", "Avery"}}, QStringLiteral("p1"))));
    QCOMPARE(_h->requestCount("PATCH", QStringLiteral("/api/v3/patient/update/p1")), 1);
    // No patient was opened in this test, so the selected one comes from the update itself, which
    // loads the changed record.
    QCOMPARE(hub().selectedPatient()->data.firstName, QStringLiteral("Avery"));

    QVERIFY(!finish(hub().updatePatientPartial({{"firstName", "Avery"}}, QStringLiteral("p404"))));
  }

  void savedProtocolReloadsInOrderAndFollowsThePatient() {
    finish(hub().fetchPatient());
    // p1 is ACTIVE and therefore hidden under INACTIVE. After the save the filter moves to ACTIVE
    // so that the patient stays visible, which needs p1 in the loaded list; hence the fetch at the
    // start.
    hub().setCourseStatusFilter(QStringLiteral("INACTIVE"));
    hub().setPatientScreenPage(2);
    backend().clearRequests();
    QSignalSpy updated(&hub(), &PatientController::updated);
    CreateProtocolDTO protocol;
    protocol.userId = QStringLiteral("p1");

    finish(hub().updateProtocol(protocol, QStringLiteral("p1")));
    QStringList paths;
    for (const auto& r : backend().requests()) paths << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    // The whole sequence is compared, so an extra, missing or swapped request fails. The protocol
    // is saved before anything is read back, and the reloads run one after the other with the list
    // last.
    QCOMPARE(paths, QStringList({"PATCH /api/v3/protocol", "GET /api/v3/protocol/sessions/p1",
                                 "GET /api/v3/patient/doc/p1", "GET /api/v3/patient/all"}));
    QCOMPARE(hub().courseStatusFilter(), QStringLiteral("ACTIVE"));
    QCOMPARE(hub().patientScreenPage(), 0);
    QVERIFY(updated.count() >= 1);
  }

  void pastSessions() {
    openPatient(QStringLiteral("p1"));
    QSignalSpy loading(&hub(), &PatientController::isPastSessionsLoadingChanged);
    finish(hub().fetchPastSessions(QStringLiteral("p1")));
    QCOMPARE(hub().pastSessions().size(), 1);
    // Two changes are the flag going up and coming down again. The empty id below adds none, so it
    // returns before loading starts.
    QCOMPARE(loading.count(), 2);
    QVERIFY(!hub().isPastSessionsLoading());
    finish(hub().fetchPastSessions(QString()));
    QCOMPARE(loading.count(), 2);
  }

  // A's past protocols, slow to come, never show under B opened meanwhile (B
  // has none), whether B's own list was asked for before A's answer or not;
  // and A's list goes the moment B opens.
  void pastProtocolsStayWithTheirPatient_data() {
    QTest::addColumn<bool>("askedForB");
    QTest::newRow("B's list asked for") << true;
    QTest::newRow("B's list not asked for yet") << false;
  }
  void pastProtocolsStayWithTheirPatient() {
    QFETCH(bool, askedForB);
    // p1 must have past protocols and p3 none, or an empty list at the end would not show that
    // p1's answer was dropped.
    QVERIFY(!_h->protocols.past.value(QStringLiteral("p1")).empty());
    QVERIFY(_h->protocols.past.value(QStringLiteral("p3")).empty());
    openPatient(QStringLiteral("p1"));
    finish(hub().fetchPastSessions(QStringLiteral("p1")));
    QCOMPARE(hub().pastSessions().size(), 1);

    Answer slow = StandInBackend::ok(_h->protocols.past.value(QStringLiteral("p1")));
    slow.delayMs = 300;
    // The script is set after p1's first load, so that the second request for p1 takes the slow
    // answer.
    backend().script("GET", "/api/v3/protocol/p1", slow, 1);
    auto askedForA = hub().fetchPastSessions(QStringLiteral("p1"));
    openPatient(QStringLiteral("p3"));
    QVERIFY(hub().pastSessions().isEmpty());
    // When B's list is asked for, a newer request exists that could push A's aside. Without it the
    // change of patient alone has to make A's answer unwelcome, so the two rows cover different
    // reasons for dropping it.
    if (askedForB) finish(hub().fetchPastSessions(QStringLiteral("p3")));
    finish(std::move(askedForA));
    QVERIFY(hub().pastSessions().isEmpty());
    QCOMPARE(hub().isPastSessionsLoading(), false);
  }

  // The panel and the wizard ask for the open patient's list side by side:
  // the first answer shows at once, whichever was asked for last.
  void screensAskingTogetherEachGetTheOpenPatientsList() {
    openPatient(QStringLiteral("p1"));
    QVERIFY(hub().pastSessions().isEmpty());
    const QString path = QStringLiteral("/api/v3/protocol/p1");
    Answer soon = StandInBackend::ok(_h->protocols.past.value(QStringLiteral("p1")));
    soon.delayMs = 300;
    backend().script("GET", path, soon, 1);
    auto first = hub().fetchPastSessions(QStringLiteral("p1"));
    // The first request must have reached the backend before the second answer is scripted, so
    // that the 300 ms answer goes to the first and the 2000 ms one to the second.
    QTRY_COMPARE(backend().requestsTo("GET", path).size(), 1);
    Answer late = soon;
    late.delayMs = 2000;
    backend().script("GET", path, late, 1);
    auto second = hub().fetchPastSessions(QStringLiteral("p1"));
    finish(std::move(first));
    QCOMPARE(hub().pastSessions().size(), 1);
    // The list is on show after the first answer, but the second request is still running, so the
    // flag stays up until that one ends too.
    QVERIFY(hub().isPastSessionsLoading());
    finish(std::move(second));
    QVERIFY(!hub().isPastSessionsLoading());
  }

  void reports() {
    finish(hub().fetchPatientReports(QStringLiteral("p2")));
    QCOMPARE(hub().patientReports().size(), 3);
    QVERIFY(!hub().isReportsLoading());
    QVERIFY(!hub().hasReportsError());

    backend().clearRequests();
    // An id made of blanks counts as none: the three reports go and no request is sent.
    finish(hub().fetchPatientReports(QStringLiteral("   ")));
    QVERIFY(hub().patientReports().isEmpty());
    QVERIFY(backend().requests().isEmpty());
  }

  void doctorResources() {
    finish(hub().fetchDoctorResources());
    QVERIFY(hub().doctorResources().has_value());
    QCOMPARE(hub().doctorResources()->data.size(), 1);
    QVERIFY(!hub().isDoctorResourcesLoading());
  }

  void refreshReloadsEverythingOnce() {
    openPatient(QStringLiteral("p2"));
    // Opening p2 has already fetched its record, which would otherwise be counted on top of the
    // refresh.
    backend().clearRequests();
    auto refresh = hub().refreshPatientData(QStringLiteral(" p2 "), QStringLiteral("si-7"));
    QVERIFY(hub().isRefreshingPatientData());
    // A second press while one runs is ignored.
    finish(hub().refreshPatientData(QStringLiteral("p2"), QStringLiteral("si-7")));
    finish(std::move(refresh));
    QVERIFY(!hub().isRefreshingPatientData());
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/protocol/p2")), 1);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/protocol/sessions/p2")), 1);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p2")), 1);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/session-instance/doc/si-7")), 1);
    QCOMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/game-runs")), 1);
    QVERIFY(hub().taskRunFlags().contains(QStringLiteral("st-1")));
  }

  void refreshNeedsAPatient() {
    // The session id is given, but without a patient it is not used: no request goes out, not even
    // the one for the session instance.
    finish(hub().refreshPatientData(QStringLiteral("  "), QStringLiteral("si-7")));
    QVERIFY(backend().requests().isEmpty());
  }

  void sameCalendarDay_data() {
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<bool>("same");
    const QDate day(2025, 3, 10);
    // The calendar date counts and not the time between the two. These are almost 24 hours apart
    // and the same day, while the next row's are one minute apart and different days.
    QTest::newRow("ends of one day") << QDateTime(day, QTime(23, 59)) << QDateTime(day, QTime(0, 0)) << true;
    QTest::newRow("next day") << QDateTime(day, QTime(23, 59)) << QDateTime(day.addDays(1), QTime(0, 0)) << false;
    // Each in its own zone: 23:30 UTC is the 10th whatever the local zone says.
    QTest::newRow("utc against local") << QDateTime(day, QTime(23, 30), QTimeZone::utc())
                                       << QDateTime(day, QTime(1, 0)) << true;
    QTest::newRow("no second date") << QDateTime(day, QTime(12, 0)) << QDateTime() << false;
  }
  void sameCalendarDay() {
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(bool, same);
    // The table marks a missing date with an invalid QDateTime, which is turned here into the
    // empty optional that the function takes as its second argument.
    const std::optional<QDateTime> other = b.isValid() ? std::optional<QDateTime>(b) : std::nullopt;
    QCOMPARE(PatientController::areSameCalendarDay(a, other), same);
  }
};

QTEST_MAIN(TestPatientController)
#include "tst_patient_controller.moc"
