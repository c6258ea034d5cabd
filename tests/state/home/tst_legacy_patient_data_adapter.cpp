/*
 * Feeds telemetry payloads into a store and checks what the adapter makes of them: patient cards,
 * row statuses, session errors, alarms and completion dialogs. A test puts payloads in through
 * live->store, lets the adapter react on the event loop or through live->pass(), and reads the
 * outcome from the home and patient controllers. Time is the fixture's live->now, which the tests
 * move by hand, so long silences cost no real waiting. Many tests begin with admit, because a card
 * is opened by one session message and gets its data from another. Where nothing should happen, a
 * pass runs first, so that the absence means something.
 */
#include <QSignalSpy>
#include <QTest>

#include "support/timer_sentinel.h"
#include "support/live_monitoring_fixture.h"

namespace {

// The surface named by messages that count as being in the app. It is the foreground flag sent
// with it that makes them so: activityRule sends the same surface in the background and expects
// the patient to be away.
const QString kSurface = QStringLiteral("sessionScreen");

// The battery is optional so that a test can send a message that carries none, which is not the
// same as a battery of 0. Serial number and charging state keep their defaults unless the test
// sets them on the result.
HeadbandPayload headband(const QString& status, std::optional<qint64> battery) {
  HeadbandPayload p;
  p.status = status;
  p.battery = battery;
  return p;
}

// Quality and impedance are two maps keyed by electrode name, so a test can name an electrode in
// one and leave it out of the other. That is how the half-reported electrodes in
// eegFillsTheCardsElectrodes are made.
EegImpedancePayload eeg(QMap<QString, EnumElectrodeQuality> quality, QMap<QString, double> kOhm) {
  EegImpedancePayload p;
  p.quality = std::move(quality);
  p.impedanceKOhm = std::move(kOhm);
  return p;
}

// The message is built from the title, so "second" gives "message of second". A test can then tell
// whether a replaced error took over the text as well as the title.
ErrorPayload errorEvent(const QString& kind, const QString& title) {
  return ErrorPayload{kind, title, QStringLiteral("message of ") + title};
}

// With the default, the completion is one that opens the dialog. Passing true makes an end that
// takes the card away without a dialog.
SessionCompletedPayload completed(const QString& sessionInstanceId, bool incomplete = false) {
  SessionCompletedPayload p;
  p.sessionInstanceId = sessionInstanceId;
  p.incomplete = incomplete;
  return p;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The helpers above the slots section are plain members, so the
// runner does not call them. A test with rows runs once per row, with init and cleanup around each
// run.
class TestLegacyPatientDataAdapter : public QObject {
  Q_OBJECT

  std::unique_ptr<LiveMonitoring> live;

  // A session message that leaves the patient in the app.
  void session(const QString& patientId, const SessionTelemetryPayload& payload) {
    // The last argument is the foreground flag. A message sent through this helper therefore also
    // ends an away period, which the end of activityRule relies on.
    live->store->upsertSession(patientId, payload, kSurface, true);
  }

  // The card, admitted by a first session message and filled by a second.
  PatientInformationData* admit(const QString& patientId, const SessionTelemetryPayload& payload) {
    // The second message goes out only once the card exists, since the first one is spent on
    // opening it. A null result means that the card never came or never took the values, so
    // callers check it before going on.
    session(patientId, payload);
    if (!live->cardAppears(patientId)) return nullptr;
    session(patientId, payload);
    // The three compared fields tell whether the card shows this payload. A caller that sends a
    // further message must change one of its fields and wait for that, as the tests do with
    // timeElapsed.
    const bool filled = QTest::qWaitFor([&] {
      const SessionData& data = live->card(patientId)->sessionData.value();
      return data.connectionStatus == payload.connectionStatus && data.timeElapsed == payload.timeElapsed &&
             data.sessionInstanceId == payload.sessionInstanceId;
    });
    if (!filled) return nullptr;
    return live->card(patientId);
  }

  // Counts the GET requests for one patient record. The argument is the record id, such as "p2",
  // not the patient id under which the store files telemetry. A count that stays the same shows
  // that no card was asked for.
  int recordFetches(const char* recordId) {
    return live->hub->requestCount("GET", QStringLiteral("/api/v3/patient/doc/") + QLatin1String(recordId));
  }

 private slots:
  void init() {
    // The fixture is new for each test and each data row, so request counts, errors and patient
    // keys carry nothing over. The adapter is started here, before a test sends its first payload.
    live = std::make_unique<LiveMonitoring>();
    live->adapter->start();
  }
  // Resetting here destroys the old fixture before init builds the next one. The assignment in
  // init alone would construct the new fixture while the old one was still alive. Cleanup also
  // runs when a failed check leaves the test early.
  void cleanup() { live.reset(); }

  // ---- admission ----

  void onlyASessionMessageOpensACard() {
    // Headband and EEG data are real signs of life from the patient, yet neither may open a card
    // or even request the record. The second pass gives a late card another chance to show up
    // before its absence is checked.
    live->store->upsertHeadband(LiveMonitoring::kOnline, headband(QStringLiteral("connected"), 80));
    live->store->upsertEeg(LiveMonitoring::kOnline, eeg({{"F7", EnumElectrodeQuality::good}}, {{"F7", 4.0}}));
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->home->activePatients().isEmpty());
    QCOMPARE(recordFetches("p2"), 0);

    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1")));
    QVERIFY(live->cardAppears(LiveMonitoring::kOnline));
    const PatientInformationData& card = *live->card(LiveMonitoring::kOnline);
    QCOMPARE(card.data.firstName, QStringLiteral("Ben"));
    QCOMPARE(card.patientKey, 1);
    // Exactly one request: a second would mean that the same patient was admitted twice.
    QCOMPARE(recordFetches("p2"), 1);
  }

  // A patient heard for the first time has its card asked for at once, not at
  // the next resync, however far off that is.
  void aFirstSessionMessageOpensTheCardWithoutWaitingForTheResync() {
    // With both intervals at an hour, no periodic work can fall within the test, so the card can
    // only come from the session message itself.
    live->adapter->setIntervals(std::chrono::hours(1), std::chrono::hours(1));
    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1")));
    QVERIFY(live->cardAppears(LiveMonitoring::kOnline));
    QCOMPARE(recordFetches("p2"), 1);
  }

  // Opening a card needs the patient's record, but must not go through the selection that the
  // details page uses. Three things would give that away: another selected patient, a higher
  // request sequence number or a selection signal.
  void admittingACardLeavesTheOpenPatientAlone() {
    // The doctor has another patient open, possibly with unsaved edits.
    finish(live->patients().patientDetailsController(QStringLiteral("p1")));
    // The number is read after the load of p1 has finished, and the spy is created after that too.
    // Opening p1 therefore counts in neither, and a difference later can only come from the
    // admission.
    const int requests = live->patients().patientDetailsRequestSeq();
    QSignalSpy selected(&live->patients(), &PatientController::selectedPatientChanged);

    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    QCOMPARE(live->patients().selectedPatient()->patientId(), LiveMonitoring::kOffline);
    QCOMPARE(live->patients().patientDetailsRequestSeq(), requests);
    QCOMPARE(selected.count(), 0);
    // Two patients must not share one session data holder. If they did, telemetry meant for the
    // card would also appear in the patient the doctor has open.
    QVERIFY(!live->card(LiveMonitoring::kOnline)->sessionData.sharesWith(live->patients().selectedPatient()->sessionData));
  }

  // Sign-out forgets every live patient; a doctor signing in afterwards must
  // still hear the same patient, through a fresh stream, not the closed one.
  void afterASignOutTheSamePatientOpensACardAgain() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    // Sign-out is played through by hand: the cards go first, then the stored telemetry, the
    // adapter's own state and the home state. The pass that follows shows that nothing left behind
    // reopens the card.
    live->home->setActivePatients({});
    live->store->clearAll();
    live->adapter->clearForSignOut();
    live->home->clearForSignOut();
    QVERIFY(live->pass());
    QVERIFY(live->home->activePatients().isEmpty());

    // A new instance id is used so that the wait below cannot be met by data left from si-1.
    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-2")));
    QVERIFY(live->cardAppears(LiveMonitoring::kOnline));
    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-2")));
    QVERIFY(QTest::qWaitFor([&] {
      return live->card(LiveMonitoring::kOnline)->sessionData.value().sessionInstanceId == QStringLiteral("si-2");
    }));
  }

  void aDismissedPatientGetsNoCard() {
    // The dismissal is in place before the first session message. It has to stop the admission
    // before the record is requested, which is why the fetch count is checked along with the
    // cards.
    live->home->addDismissedPatientId(LiveMonitoring::kOnline);
    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1")));
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->home->activePatients().isEmpty());
    QCOMPARE(recordFetches("p2"), 0);
  }

  void presenceOfAnUnlistedPatientChangesNothing() {
    // PT-9999 is not among the fixture's patients. Its presence must not be tracked either, or the
    // adapter would later judge the silence of a patient it cannot show.
    live->store->upsertPresence(QStringLiteral("PT-9999"), presence(true));
    session(QStringLiteral("PT-9999"), runningSession(QStringLiteral("si-9")));
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(!live->adapter->tracker().lastSeen(QStringLiteral("PT-9999")));
    QVERIFY(live->home->activePatients().isEmpty());
  }

  void presenceMarksTheRowByWhetherItHasACard() {
    live->store->upsertPresence(LiveMonitoring::kOffline, presence(true));
    QTRY_COMPARE(live->rowStatus(LiveMonitoring::kOffline), EnumPatientStatus::online);
    // No longer sorted with the offline rows.
    QVERIFY(live->patients().listPatientData().last().patientId != LiveMonitoring::kOffline);

    QVERIFY(admit(LiveMonitoring::kOffline, runningSession(QStringLiteral("si-1"))));
    // The same message as at the start of the test now gives inSession instead of online, because
    // the patient has a card by this time.
    live->store->upsertPresence(LiveMonitoring::kOffline, presence(true));
    QTRY_COMPARE(live->rowStatus(LiveMonitoring::kOffline), EnumPatientStatus::inSession);
  }

  void presenceHeardWhileTheListReloadsMarksTheNewRow() {
    // What fetchPatient does while it waits for the backend.
    live->patients().setListPatientData({});
    // The list is empty at this moment, so there is no row to mark. The presence has to be
    // remembered and applied once fetchPatient has brought the rows back.
    live->store->upsertPresence(LiveMonitoring::kOffline, presence(true));
    QVERIFY(live->pass());
    finish(live->patients().fetchPatient());
    QTRY_COMPARE(live->rowStatus(LiveMonitoring::kOffline), EnumPatientStatus::online);
  }

  void aSessionOfAPatientOutsideTheSearchHitsOpensItsCard() {
    // The full list is copied before the search narrows it, so that it can be put back at the end.
    // In between, kOffline has no visible row: its card must open all the same, and the row must
    // read inSession as soon as it returns.
    const QList<ShortPatientData> all = live->patients().allPatientData();
    QList<ShortPatientData> hits;
    for (const ShortPatientData& row : all) {
      if (row.patientId == LiveMonitoring::kInSession) hits << row;
    }
    live->patients().setListPatientData(hits);
    live->store->upsertPresence(LiveMonitoring::kOffline, presence(true));
    QVERIFY(admit(LiveMonitoring::kOffline, runningSession(QStringLiteral("si-1"))));
    live->patients().setListPatientData(all);
    QTRY_COMPARE(live->rowStatus(LiveMonitoring::kOffline), EnumPatientStatus::inSession);
  }

  // ---- what a message writes ----

  void intensityKeepsTheLastUsableValue_data() {
    // The column before is the intensity on the admitting message, incoming the one on the next
    // message, and expected what the card then shows. An empty string counts as no news and keeps
    // 1.5, while text that is not a number gives 0, as does a value that was never sent.
    QTest::addColumn<std::optional<QString>>("before");
    QTest::addColumn<std::optional<QString>>("incoming");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty keeps 1.5") << std::optional<QString>("1.5") << std::optional<QString>("") << "1.5";
    QTest::newRow("text gives 0") << std::optional<QString>("1.5") << std::optional<QString>("abc") << "0";
    QTest::newRow("absent over empty gives 0") << std::optional<QString>() << std::optional<QString>() << "0";
    // The value stays text as it was sent: "2.0" must not turn into "2".
    QTest::newRow("new value wins") << std::optional<QString>("1.5") << std::optional<QString>("2.0") << "2.0";
    QTest::newRow("same value stays") << std::optional<QString>("1.5") << std::optional<QString>("1.5") << "1.5";
    // Repeating an unusable value must not let it through. If equal texts were taken as unchanged
    // and simply kept, "abc" could end up on the card.
    QTest::newRow("text sent twice gives 0") << std::optional<QString>("abc") << std::optional<QString>("abc") << "0";
  }
  void intensityKeepsTheLastUsableValue() {
    QFETCH(std::optional<QString>, before);
    QFETCH(std::optional<QString>, incoming);
    QFETCH(QString, expected);
    SessionTelemetryPayload first = runningSession(QStringLiteral("si-1"));
    first.currentIntensity = before;
    // The elapsed time, 1 and then 2, tells the two messages apart. Waiting for 2 makes sure that
    // the intensity is read after the second message was handled, even in rows where the intensity
    // itself does not change.
    first.timeElapsed = 1;
    PatientInformationData* card = admit(LiveMonitoring::kOnline, first);
    QVERIFY(card);
    // Without any intensity so far, the card must already show "0" after admission, not an empty
    // text.
    if (!before) QCOMPARE(card->sessionData.value().currentIntensity, QStringLiteral("0"));

    SessionTelemetryPayload next = runningSession(QStringLiteral("si-1"));
    next.currentIntensity = incoming;
    next.timeElapsed = 2;
    session(LiveMonitoring::kOnline, next);
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().timeElapsed, 2);
    QCOMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().currentIntensity, expected);
  }

  void absentOrUnreadableFieldsKeepTheirValues() {
    SessionTelemetryPayload first = runningSession(QStringLiteral("si-1"));
    first.battery = 77;
    first.totalSessions = 20;
    first.sessionNumber = 4;
    PatientInformationData* card = admit(LiveMonitoring::kOnline, first);
    QVERIFY(card);
    const SessionData before = card->sessionData.value();
    // The payload has the total as a number and the card has it as text, so 20 is expected as
    // "20".
    QCOMPARE(before.totalSessions, QStringLiteral("20"));
    QCOMPARE(before.startedAt, QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC));

    // This message sets no battery, total or session number, and its start time cannot be parsed.
    // The card has to keep 77, "20", 4 and 09:00 UTC from the first message.
    SessionTelemetryPayload next = runningSession(QStringLiteral("si-1"), QStringLiteral("not a date"));
    next.timeElapsed = 99;
    next.currentTask.reset();
    session(LiveMonitoring::kOnline, next);
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().timeElapsed, 99);
    const SessionData after = live->card(LiveMonitoring::kOnline)->sessionData.value();
    QCOMPARE(after.battery, std::optional<qint64>(77));
    QCOMPARE(after.totalSessions, QStringLiteral("20"));
    QCOMPARE(after.sessionNumber, qint64(4));
    QCOMPARE(after.startedAt, before.startedAt);
    // The task is the exception: when it is absent the card's task becomes empty instead of
    // keeping the old one.
    QCOMPARE(after.currentTask, QString());
  }

  void headbandWritesOnlyWhatItCarries() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    HeadbandPayload first = headband(QStringLiteral("connected"), 80);
    first.deviceSerialNumber = QStringLiteral("HB-9");
    live->store->upsertHeadband(LiveMonitoring::kOnline, first);
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().battery, std::optional<qint64>(80));
    QCOMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().deviceSerialNumber, QStringLiteral("HB-9"));

    // Neither battery nor serial number is in this message, so 80 and "HB-9" must survive it. The
    // charging flag is the one visible change, which is why the test waits for it before it looks
    // at the fields that should stay.
    HeadbandPayload next = headband(QStringLiteral("connected"), std::nullopt);
    next.isCharging = true;
    live->store->upsertHeadband(LiveMonitoring::kOnline, next);
    QTRY_VERIFY(live->card(LiveMonitoring::kOnline)->sessionData.value().isCharging);
    QCOMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().battery, std::optional<qint64>(80));
    QCOMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().deviceSerialNumber, QStringLiteral("HB-9"));
  }

  void activityRule_data() {
    // The rows describe when a patient counts as away. Being in the foreground is enough to be
    // active. In the background, the surface "unityGame" or an empty task still counts as active,
    // and the other rows are away: "sessionScreen" with task "tdcs", for example, is.
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<std::optional<QString>>("surface");
    QTest::addColumn<std::optional<QString>>("task");
    QTest::addColumn<bool>("away");
    const std::optional<QString> none;
    QTest::newRow("in a game in the background") << false << std::optional<QString>("unityGame") << none << false;
    QTest::newRow("another surface in the background")
        << false << std::optional<QString>("sessionScreen") << std::optional<QString>("tdcs") << true;
    QTest::newRow("pre-EEG in the background") << false << none << std::optional<QString>("pre_eeg") << true;
    QTest::newRow("post-EEG in the background") << false << none << std::optional<QString>("post_eeg") << true;
    // An empty task and an absent one are different cases: the empty string counts as active,
    // while no task at all counts as away in the next row.
    QTest::newRow("empty task in the background") << false << none << std::optional<QString>("") << false;
    QTest::newRow("no task in the background") << false << none << none << true;
    QTest::newRow("pre-EEG in the foreground") << true << none << std::optional<QString>("pre_eeg") << false;
  }
  void activityRule() {
    QFETCH(bool, foreground);
    QFETCH(std::optional<QString>, surface);
    QFETCH(std::optional<QString>, task);
    QFETCH(bool, away);
    // The rule is checked on its own first. The rest of the test checks that the adapter applies
    // it to the card.
    QCOMPARE(isPatientActivelyInApp(surface, task, foreground), !away);

    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    const int key = live->card(LiveMonitoring::kOnline)->patientKey;
    // An offline error is filed by hand so that there is something for the away state to remove
    // further down.
    live->home->addSessionErrorOnce(SessionErrorModel(key, EnumErrorProtocol::patientAppOffline,
                                                      QStringLiteral("Patient App Offline"), QString()));
    // The clock moves 3 s past the admission, so the away time can be told from the time the card
    // was opened.
    const QDateTime left = live->now.addSecs(3);
    live->now = left;
    SessionTelemetryPayload p = runningSession(QStringLiteral("si-1"));
    p.currentTask = task;
    p.timeElapsed = 7;
    // Sent to the store directly, because the session helper would replace the row's surface and
    // foreground flag with its own.
    live->store->upsertSession(LiveMonitoring::kOnline, p, surface, foreground);
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().timeElapsed, 7);

    const SessionData& data = live->card(LiveMonitoring::kOnline)->sessionData.value();
    QCOMPARE(data.backgroundedAt.has_value(), away);
    // Rows in which the patient stays active are done here, since what follows needs an away time.
    if (!away) return;
    QCOMPARE(*data.backgroundedAt, left);
    // The away warnings take over from the offline error.
    QVERIFY(!live->home->hasSessionError(key, EnumErrorProtocol::patientAppOffline));

    // Still away later: the time counts from when the patient first left.
    live->now = left.addSecs(20);
    p.timeElapsed = 8;
    live->store->upsertSession(LiveMonitoring::kOnline, p, surface, foreground);
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().timeElapsed, 8);
    // The second away message came 20 s later, yet the time must still be left and not left plus
    // 20 s. Otherwise each message would restart the away period and it could never grow.
    QCOMPARE(*live->card(LiveMonitoring::kOnline)->sessionData.value().backgroundedAt, left);

    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1")));
    QTRY_VERIFY(!live->card(LiveMonitoring::kOnline)->sessionData.value().backgroundedAt);
  }

  // The payload's AF7 and AF8 fill the card's Fp1 and Fp2, while F7 and F8 keep their names. So
  // the 21.0 sent for AF7 is expected in electrodeFp1 and the 80.0 for AF8 in electrodeFp2.
  void eegFillsTheCardsElectrodes() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    live->store->upsertEeg(LiveMonitoring::kOnline,
                           eeg({{"F7", EnumElectrodeQuality::good},
                                {"AF7", EnumElectrodeQuality::poor},
                                {"AF8", EnumElectrodeQuality::critical},
                                {"F8", EnumElectrodeQuality::marginal}},
                               {{"F7", 4.0}, {"AF7", 21.0}, {"AF8", 80.0}, {"F8", 9.5}}));
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->impedanceData.value().qualityF7, EnumElectrodeQuality::good);
    const ImpedanceData first = live->card(LiveMonitoring::kOnline)->impedanceData.value();
    QCOMPARE(first.qualityFp1, EnumElectrodeQuality::poor);
    QCOMPARE(first.electrodeFp1, 21.0);
    QCOMPARE(first.qualityFp2, EnumElectrodeQuality::critical);
    QCOMPARE(first.electrodeFp2, 80.0);
    QCOMPARE(first.qualityF8, EnumElectrodeQuality::marginal);
    QCOMPARE(first.electrodeF8, 9.5);

    // An impedance without its quality touches neither.
    live->store->upsertEeg(LiveMonitoring::kOnline,
                           eeg({{"F7", EnumElectrodeQuality::critical}}, {{"F7", 300.0}, {"AF7", 999.0}}));
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->impedanceData.value().qualityF7,
                 EnumElectrodeQuality::critical);
    const ImpedanceData second = live->card(LiveMonitoring::kOnline)->impedanceData.value();
    QCOMPARE(second.electrodeF7, 300.0);
    QCOMPARE(second.qualityFp1, EnumElectrodeQuality::poor);
    QCOMPARE(second.electrodeFp1, 21.0);

    // Electrodes the cards do not draw, named between those they do, are passed over.
    live->store->upsertEeg(LiveMonitoring::kOnline,
                           eeg({{"AF8", EnumElectrodeQuality::good}, {"Cz", EnumElectrodeQuality::poor},
                                {"F8", EnumElectrodeQuality::good}, {"T3", EnumElectrodeQuality::good}},
                               {{"AF7", 5.0}, {"B1", 1.0}, {"Cz", 2.0}, {"F8", 7.0}, {"Z9", 3.0}}));
    // A QMap is walked in key order, so the qualities here run AF8, Cz, F8, T3 and the impedances
    // AF7, B1, Cz, F8, Z9. Pairing the two by position instead of by name would give wrong values.
    QTRY_COMPARE(live->card(LiveMonitoring::kOnline)->impedanceData.value().qualityFp2, EnumElectrodeQuality::good);
    const ImpedanceData third = live->card(LiveMonitoring::kOnline)->impedanceData.value();
    // A quality without an impedance is taken: Fp2 turns good and keeps its 80.0. The reverse is
    // not, so the 5.0 sent for AF7 leaves Fp1 at 21.0. F8 has both and takes both, and F7, which
    // is not named, stays critical.
    QCOMPARE(third.electrodeFp2, 80.0);
    QCOMPARE(third.qualityF8, EnumElectrodeQuality::good);
    QCOMPARE(third.electrodeF8, 7.0);
    QCOMPARE(third.electrodeFp1, 21.0);
    QCOMPARE(third.qualityF7, EnumElectrodeQuality::critical);
  }

  // ---- staleness ----

  void presenceStaleOnlyPastTenSeconds_data() {
    QTest::addColumn<int>("silentMs");
    QTest::addColumn<bool>("gone");
    // The limit itself still counts as present: 10000 ms keeps the card and 10001 ms removes it.
    QTest::newRow("10.000 s") << 10000 << false;
    QTest::newRow("10.001 s") << 10001 << true;
  }
  void presenceStaleOnlyPastTenSeconds() {
    QFETCH(int, silentMs);
    QFETCH(bool, gone);
    // No session instance yet: a silent patient counts as gone.
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QString())));
    live->store->upsertPresence(LiveMonitoring::kOnline, presence(true));
    QTRY_VERIFY(live->adapter->tracker().lastSeen(LiveMonitoring::kOnline));
    // Dismissing the patient after the card has opened does not take the card away. It is done so
    // that the test can see the dismissal being forgotten once the patient is gone, and kept
    // otherwise.
    live->home->addDismissedPatientId(LiveMonitoring::kOnline);
    // The silence is counted from the time the tracker recorded. That puts the clock exactly on
    // the limit or 1 ms past it.
    const QDateTime heard = *live->adapter->tracker().lastSeen(LiveMonitoring::kOnline);

    live->now = heard.addMSecs(silentMs);
    QVERIFY(live->pass());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline) < 0, gone);
    QCOMPARE(live->home->dismissedPatientIds().contains(LiveMonitoring::kOnline), !gone);
    QCOMPARE(live->rowStatus(LiveMonitoring::kOnline),
             gone ? EnumPatientStatus::offline : EnumPatientStatus::inSession);
  }

  // A running session with an instance id keeps its card when presence goes stale, unlike the
  // empty id in the test before. Telemetry comes 3.5 s after presence and the clock then moves on
  // 10.5 s, so presence is 14 s old. The away time must be that of the telemetry, not of the
  // presence or of the pass.
  void stalePresenceOfARunningSessionMarksItAwaySinceItsLastTelemetry() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    live->store->upsertPresence(LiveMonitoring::kOnline, presence(true));
    QTRY_VERIFY(live->adapter->tracker().lastSeen(LiveMonitoring::kOnline));
    const QDateTime last = live->now.addMSecs(3500);
    live->now = last;
    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1")));
    // The telemetry has to be stamped before the clock moves again, otherwise it would get the
    // later time and the silence would vanish.
    QTRY_COMPARE(live->adapter->lastSessionTelemetryAt(LiveMonitoring::kOnline), std::optional<QDateTime>(last));

    live->now = last.addMSecs(10500);
    QVERIFY(live->pass());
    QVERIFY(live->card(LiveMonitoring::kOnline));
    QCOMPARE(live->card(LiveMonitoring::kOnline)->sessionData.value().backgroundedAt, std::optional<QDateTime>(last));
    // Presence is not judged again until the patient says something.
    QVERIFY(!live->adapter->tracker().lastSeen(LiveMonitoring::kOnline));
    // Telemetry has also been silent for more than 10 s, but a patient marked away gets no offline
    // error on top.
    QVERIFY(live->home->sessionErrors().isEmpty());
  }

  void silentTelemetryRaisesExactlyOneOfflineError() {
    // No presence is sent in this test, so it is the silence of the telemetry alone that raises
    // the error. Three passes after 11 s check that later passes do not add it again.
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QString())));
    const QDateTime t0 = live->now;
    live->now = t0.addSecs(11);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    const auto offline = live->errorsOf(LiveMonitoring::kOnline, EnumErrorProtocol::patientAppOffline);
    QCOMPARE(offline.size(), 1);
    QCOMPARE(offline.first().title, QStringLiteral("Patient App Offline"));
    QCOMPARE(offline.first().message,
             QStringLiteral("No telemetry received for over 10 seconds. The patient app may be frozen or unreachable."));
    QVERIFY(!offline.first().stage);
    QCOMPARE(live->home->sessionErrors().size(), 1);
    QCOMPARE(live->rowStatus(LiveMonitoring::kOnline), EnumPatientStatus::offline);
    // Only new session telemetry may bring the patient back.
    QVERIFY(!live->store->find(LiveMonitoring::kOnline)->session);

    // One new session message is enough to remove the error and the adapter's offline mark, even
    // though it is the same payload as before.
    session(LiveMonitoring::kOnline, runningSession(QString()));
    QTRY_VERIFY(live->errorsOf(LiveMonitoring::kOnline, EnumErrorProtocol::patientAppOffline).isEmpty());
    QVERIFY(!live->adapter->isOfflineRaised(LiveMonitoring::kOnline));
  }

  void silenceIsNotJudgedWhenTheConsoleCannotHear_data() {
    // True cuts the console's own link. False leaves the link up but drops the subscription of
    // both patients. Either way silence says nothing about the patient.
    QTest::addColumn<bool>("linkDown");
    QTest::newRow("own broker link down") << true;
    QTest::newRow("patient not subscribed") << false;
  }
  void silenceIsNotJudgedWhenTheConsoleCannotHear() {
    QFETCH(bool, linkDown);
    // The two patients stand for the two outcomes of stale presence: the one without an instance
    // id would lose its card, and the one running si-3 would be marked away.
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QString())));
    QVERIFY(admit(LiveMonitoring::kInSession, runningSession(QStringLiteral("si-3"))));
    // Both patients must have a recorded last presence before the clock moves. Without it there
    // would be no silence to judge, and the checks below would pass for the wrong reason.
    for (const QString& id : {LiveMonitoring::kOnline, LiveMonitoring::kInSession}) {
      live->store->upsertPresence(id, presence(true));
      QTRY_VERIFY(live->adapter->tracker().lastSeen(id));
    }
    if (linkDown) {
      live->linkUp = false;
    } else {
      live->unsubscribed = {LiveMonitoring::kOnline, LiveMonitoring::kInSession};
    }
    live->now = live->now.addSecs(180);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QCOMPARE(live->home->activePatients().size(), 2);
    QVERIFY(live->home->sessionErrors().isEmpty());
    QVERIFY(!live->card(LiveMonitoring::kInSession)->sessionData.value().backgroundedAt);

    // Heard again: the silence counts from then, not from before.
    live->linkUp = true;
    // Both obstacles are lifted in either row; undoing the one that was never set changes nothing.
    live->unsubscribed.clear();
    // The pass right after this lets the adapter notice, while the clock still reads back, that it
    // can hear again. From there 10.000 s changes nothing, and 10.001 s removes kOnline and marks
    // kInSession away since back, although both had been silent for 180 s before.
    const QDateTime back = live->now;
    QVERIFY(live->pass());
    live->now = back.addSecs(10);
    QVERIFY(live->pass());
    QCOMPARE(live->home->activePatients().size(), 2);
    QVERIFY(live->home->sessionErrors().isEmpty());
    live->now = back.addMSecs(10001);
    QVERIFY(live->pass());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QCOMPARE(live->card(LiveMonitoring::kInSession)->sessionData.value().backgroundedAt,
             std::optional<QDateTime>(back));
  }

  void goingOfflineTakesTheCardItsErrorsAndItsAlarm() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    live->store->upsertEvent(LiveMonitoring::kOnline,
                             errorEvent(QStringLiteral("tdcsNotWorking"), QStringLiteral("tDCS Not Working")));
    QTRY_COMPARE(live->home->sessionErrors().size(), 1);
    // The alarm follows from the calculated errors, so the calculation is run and awaited here.
    // The test needs the alarm playing before it can show that going offline stops it.
    finish(live->home->calculateAllPatientErrors());
    QVERIFY(live->alarmPlaying);

    live->store->upsertPresence(LiveMonitoring::kOnline, presence(false));
    QTRY_COMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QVERIFY(live->home->sessionErrors().isEmpty());
    QCOMPARE(live->sound->totalAlarms(), 0);
    QVERIFY(!live->alarmPlaying);
    QCOMPARE(live->rowStatus(LiveMonitoring::kOnline), EnumPatientStatus::offline);
    // The stored session message must go as well, so that no old session is left in the store to
    // open the card from.
    QVERIFY(!live->store->find(LiveMonitoring::kOnline)->session);
  }

  // ---- events ----

  void errorEventsReplaceTheirKindInPlace() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    const QString id = LiveMonitoring::kOnline;
    // One at a time, each waited for.
    const auto send = [&](const QString& kind, const QString& title) {
      // The wait looks for the title, which differs in each call. Waiting for the number of errors
      // would not do, because a replacement leaves that number unchanged.
      live->store->upsertEvent(id, errorEvent(kind, title));
      return QTest::qWaitFor([&] {
        const auto& errors = live->home->sessionErrors();
        return std::any_of(errors.cbegin(), errors.cend(), [&](const SessionErrorModel& e) { return e.title == title; });
      });
    };
    QVERIFY(send(QStringLiteral("tdcsNotWorking"), QStringLiteral("first")));
    QVERIFY(send(QStringLiteral("eegNotWorking"), QStringLiteral("eeg")));
    QVERIFY(send(QStringLiteral("tdcsNotWorking"), QStringLiteral("second")));
    QVERIFY(send(QStringLiteral("noSuchKind"), QStringLiteral("unknown")));
    // Four events leave three errors: "second" takes the place of "first" at index 0 and is not
    // added at the end. The unknown kind is still shown, filed as noError.
    QCOMPARE(live->home->sessionErrors().size(), 3);
    const auto errors = live->home->sessionErrors();
    QCOMPARE(errors.at(0).protocol, EnumErrorProtocol::tdcsNotWorking);
    QCOMPARE(errors.at(0).title, QStringLiteral("second"));
    QCOMPARE(errors.at(0).message, QStringLiteral("message of second"));
    QCOMPARE(errors.at(1).protocol, EnumErrorProtocol::eegNotWorking);
    QCOMPARE(errors.at(2).protocol, EnumErrorProtocol::noError);

    // Clearing goes by kind alone and needs no title.
    live->store->upsertEvent(id, ErrorClearedPayload{QStringLiteral("eegNotWorking")});
    QTRY_COMPARE(live->home->sessionErrors().size(), 2);
    QVERIFY(!live->home->hasSessionError(live->card(id)->patientKey, EnumErrorProtocol::eegNotWorking));
  }

  void errorsArrivingTogetherAreAllRaised() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    const QString id = LiveMonitoring::kOnline;
    // Unlike the test before, nothing waits between the two events, so both are in the store
    // before the event loop runs again. Keeping just the latest event would lose the first error.
    live->store->upsertEvent(id, errorEvent(QStringLiteral("tdcsNotWorking"), QStringLiteral("tdcs")));
    live->store->upsertEvent(id, errorEvent(QStringLiteral("eegNotWorking"), QStringLiteral("eeg")));
    QTRY_COMPARE(live->home->sessionErrors().size(), 2);
    const int key = live->card(id)->patientKey;
    QVERIFY(live->home->hasSessionError(key, EnumErrorProtocol::tdcsNotWorking));
    QVERIFY(live->home->hasSessionError(key, EnumErrorProtocol::eegNotWorking));
  }

  // The screens hear of a burst once, and in the turn that handled it: an
  // error at its end is on the page before the loop waits again.
  void aBurstUpdatesTheHomePageOnceInItsOwnTurn() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    // Work left over from the admission is finished before the spy starts, so its updates are not
    // counted as part of the burst.
    QVERIFY(live->pass());
    const QString id = LiveMonitoring::kOnline;
    QSignalSpy updates(live->home, &HomeController::updated);
    int updatesWhenDone = -1;
    bool errorShownWhenDone = false;
    // Connected after the adapter: it runs once the adapter has seen the whole burst.
    connect(live->store, &PatientTelemetryStore::deliveriesDone, this, [&] {
      // Only the first deliveriesDone after the burst is recorded, with -1 meaning that none has
      // come yet. Later signals must not overwrite what was seen in the burst's own turn.
      if (updatesWhenDone >= 0) return;
      updatesWhenDone = int(updates.count());
      errorShownWhenDone = live->home->hasSessionError(live->card(id)->patientKey, EnumErrorProtocol::tdcsNotWorking);
    });
    SessionTelemetryPayload payload = runningSession(QStringLiteral("si-1"));
    // Five rounds send elapsed times 101 to 105 and batteries 89 down to 85. With the error after
    // them that makes eleven messages, for which one update is expected, showing 105 and 85.
    for (int second = 1; second <= 5; ++second) {
      payload.timeElapsed = 100 + second;
      session(id, payload);
      live->store->upsertHeadband(id, headband(QStringLiteral("connected"), 90 - second));
    }
    live->store->upsertEvent(id, errorEvent(QStringLiteral("tdcsNotWorking"), QStringLiteral("tDCS Not Working")));
    QTRY_VERIFY(updatesWhenDone >= 0);
    QCOMPARE(updatesWhenDone, 1);
    QVERIFY(errorShownWhenDone);
    QCOMPARE(live->card(id)->sessionData.value().timeElapsed, 105);
    QCOMPARE(live->card(id)->sessionData.value().battery, std::optional<qint64>(85));
    // Nothing of the burst was left for a later turn.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // A count of 2 would mean that part of the burst had been put off to a later turn.
    QCOMPARE(updates.count(), 1);
  }

  void anErrorBeforeTheCardIsKeptUnlessCleared() {
    const QString id = LiveMonitoring::kOnline;
    // Presence alone opens no card, so the errors that follow have nowhere to go yet and must be
    // held back.
    live->store->upsertPresence(id, presence(true));
    QVERIFY(live->pass());
    // Heard before the first session message.
    live->store->upsertEvent(id, errorEvent(QStringLiteral("eegNotWorking"), QStringLiteral("old")));
    live->store->upsertEvent(id, errorEvent(QStringLiteral("lowBattery"), QStringLiteral("low")));
    live->store->upsertEvent(id, errorEvent(QStringLiteral("lowBattery"), QStringLiteral("lower")));
    // Cleared before the card came: nothing of it is filed.
    live->store->upsertEvent(id, ErrorClearedPayload{QStringLiteral("eegNotWorking")});
    QVERIFY(live->pass());
    QVERIFY(live->home->sessionErrors().isEmpty());
    QVERIFY(admit(id, runningSession(QStringLiteral("si-0"))));
    // Of the held events, eegNotWorking was cleared and "lower" replaced "low", since both are
    // lowBattery. That leaves one error, filed under the key of a card that did not exist when the
    // error was heard.
    QTRY_COMPARE(live->home->sessionErrors().size(), 1);
    QCOMPARE(live->home->sessionErrors().first().title, QStringLiteral("lower"));
    QCOMPARE(live->home->sessionErrors().first().patientKey, live->card(id)->patientKey);
  }

  void anErrorOfNoKnownSessionWaitsAMinuteAtMost_data() {
    // The two rows lie on either side of the minute: at 59 s the waiting error is filed with the
    // new card, at 61 s it is dropped.
    QTest::addColumn<int>("waitedSeconds");
    QTest::addColumn<bool>("filed");
    QTest::newRow("first session 59 s later") << 59 << true;
    QTest::newRow("first session 61 s later") << 61 << false;
  }
  void anErrorOfNoKnownSessionWaitsAMinuteAtMost() {
    QFETCH(int, waitedSeconds);
    QFETCH(bool, filed);
    const QString id = LiveMonitoring::kOnline;
    // As a retained error replayed at subscription: no session is known yet.
    live->store->upsertEvent(id, errorEvent(QStringLiteral("tdcsNotWorking"), QStringLiteral("replayed")));
    QVERIFY(live->pass());
    QCOMPARE(live->adapter->pendingErrorCount(id), 1);
    live->now = live->now.addSecs(waitedSeconds);
    QVERIFY(admit(id, runningSession(QStringLiteral("si-later"))));
    QVERIFY(live->pass());
    QCOMPARE(live->home->sessionErrors().size(), filed ? 1 : 0);
    // Nothing may stay pending in either row, or the error could turn up again with a later
    // session.
    QCOMPARE(live->adapter->pendingErrorCount(id), 0);
  }

  void anErrorOfAnEndedSessionIsNotFiledOnTheNext() {
    const QString id = LiveMonitoring::kOnline;
    PatientInformationData* card = admit(id, runningSession(QStringLiteral("si-1")));
    QVERIFY(card);
    // The run ends as incomplete, so the card goes without a dialog.
    live->store->upsertEvent(id, completed(QStringLiteral("si-1"), true));
    QTRY_COMPARE(live->home->indexOfPatient(id), -1);
    // A late copy of the ended run, with an error riding on it.
    session(id, runningSession(QStringLiteral("si-1")));
    live->store->upsertEvent(id, errorEvent(QStringLiteral("tdcsNotWorking"), QStringLiteral("late")));
    QVERIFY(live->pass());
    // A different instance with a later start makes this a new run. The clock does not move in
    // this test, so the error is missing because it belonged to si-1, not because it waited too
    // long.
    QVERIFY(admit(id, runningSession(QStringLiteral("si-2"), QStringLiteral("2025-03-04T09:40:00.000Z"))));
    QVERIFY(live->pass());
    QVERIFY(live->home->sessionErrors().isEmpty());
  }

  void aCompletionOpensTheDialogOnceAndEndsTheCard() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    live->store->upsertEvent(LiveMonitoring::kOnline,
                             errorEvent(QStringLiteral("lowBattery"), QStringLiteral("Battery low")));
    QTRY_COMPARE(live->home->sessionErrors().size(), 1);
    live->store->upsertEvent(LiveMonitoring::kOnline, completed(QStringLiteral("si-1")));
    QTRY_COMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QVERIFY(live->home->sessionErrors().isEmpty());
    // Every later change of the state still carries the event.
    for (int i = 0; i < 10; ++i) {
      // Each of these messages changes the patient's state while the completion is still part of
      // it. Acting on the state instead of on the arrival of the event would open the dialog again
      // each time.
      live->store->upsertHeadband(LiveMonitoring::kOnline, headband(QStringLiteral("connected"), 50 + i));
    }
    QVERIFY(live->pass());
    QVERIFY(live->pass());

    QCOMPARE(live->completions().size(), 1);
    const SessionCompletionRequest& request = live->completions().first();
    QCOMPARE(request.firstName, QStringLiteral("Ben"));
    QCOMPARE(request.lastName, QStringLiteral("Ortiz"));
    QCOMPARE(request.id, QStringLiteral("p2"));
    QCOMPARE(request.patientId, LiveMonitoring::kOnline);
    QCOMPARE(request.sessionInstanceId, QStringLiteral("si-1"));
    // The card is gone by now, but the request still has its session data, including the intensity
    // of 1.5. The data therefore has to be taken before the card is removed.
    QVERIFY(request.sessionData);
    QCOMPARE(request.sessionData->currentIntensity, QStringLiteral("1.5"));
    QVERIFY(SessionCompletionService::to().isDialogueOpen());
    QCOMPARE(SessionCompletionService::to().dialogPatientId(), LiveMonitoring::kOnline);
  }

  void anIncompleteEndOpensNoDialogButEndsTheCard() {
    QVERIFY(admit(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"))));
    // Same instance id as in the test above, and the incomplete flag makes the difference: the
    // card still goes, but no completion is requested.
    live->store->upsertEvent(LiveMonitoring::kOnline, completed(QStringLiteral("si-1"), true));
    QTRY_COMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QVERIFY(live->completions().isEmpty());
  }

  void aCompletionWithoutACardNamesThePatientFromTheList() {
    // This patient never had a card, so the name and the record id have to come from the patient
    // list. There is no session data to pass on, and the request says so by leaving it empty.
    live->store->upsertEvent(LiveMonitoring::kInSession, completed(QStringLiteral("si-3")));
    QTRY_COMPARE(live->completions().size(), 1);
    QCOMPARE(live->completions().first().firstName, QStringLiteral("Chloe"));
    QCOMPARE(live->completions().first().id, QStringLiteral("p3"));
    QVERIFY(!live->completions().first().sessionData);
  }

  void theCompletedRunsTelemetryBringsNothingBack() {
    // The payload is kept so that exactly the same run, start time included, can be sent again
    // after the completion.
    const SessionTelemetryPayload run = runningSession(QStringLiteral("si-1"));
    QVERIFY(admit(LiveMonitoring::kOnline, run));
    live->store->upsertEvent(LiveMonitoring::kOnline, completed(QStringLiteral("si-1")));
    QTRY_COMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    // Counted after the completion, so that the fetch made for the first admission is already in
    // the number and only new ones would show.
    const int fetches = recordFetches("p2");

    session(LiveMonitoring::kOnline, run);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QCOMPARE(recordFetches("p2"), fetches);
    // The late copy must not count as fresh telemetry either; otherwise its silence could later be
    // reported as an offline patient.
    QVERIFY(!live->adapter->lastSessionTelemetryAt(LiveMonitoring::kOnline));

    // The same instance started again is a new run.
    session(LiveMonitoring::kOnline, runningSession(QStringLiteral("si-1"), QStringLiteral("2025-03-04T09:20:00.000Z")));
    QVERIFY(live->cardAppears(LiveMonitoring::kOnline));
  }

  void aRepeatedCompletionOpensNothing_data() {
    // Names what happens between the first completion and its copy. Each case could make the
    // adapter forget that si-1 was already dealt with.
    QTest::addColumn<QString>("when");
    QTest::newRow("sent again") << "again";
    QTest::newRow("after the telemetry was dropped") << "dropped";
    QTest::newRow("after going offline") << "offline";
    QTest::newRow("while the next session runs") << "next";
  }
  void aRepeatedCompletionOpensNothing() {
    QFETCH(QString, when);
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(admit(id, runningSession(QStringLiteral("si-1"))));
    live->store->upsertEvent(id, completed(QStringLiteral("si-1")));
    QTRY_COMPARE(live->completions().size(), 1);

    if (when == QLatin1String("dropped")) live->store->clearTelemetry(id);
    if (when == QLatin1String("offline")) {
      live->store->upsertPresence(id, presence(false));
      QTRY_COMPARE(live->rowStatus(id), EnumPatientStatus::offline);
      // The patient comes back online before the copy is sent, so the copy cannot be ignored
      // merely because the patient is offline.
      live->store->upsertPresence(id, presence(true));
    }
    if (when == QLatin1String("next")) QVERIFY(admit(id, runningSession(QStringLiteral("si-2"))));

    // A retained or duplicated delivery: a new event object with the same content.
    live->store->upsertEvent(id, completed(QStringLiteral("si-1")));
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QCOMPARE(live->completions().size(), 1);
    // A card is expected only in the row where si-2 is running: the repeated end of si-1 must not
    // close the card of the next session.
    QCOMPARE(live->home->indexOfPatient(id) >= 0, when == QLatin1String("next"));
  }
};

// The guiless main runs the tests on a QCoreApplication, with no window system needed. The moc
// file has to be included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestLegacyPatientDataAdapter)
#include "tst_legacy_patient_data_adapter.moc"
