/*
 * Checks the two ways the store reports a change: `statesChanged`, emitted during the update
 * itself, and a stream per patient whose deliveries run later from the event loop. Small builders
 * make the payloads; the tests apply them to a store of their own and look at the shared state, at
 * signal spies or at what a listener saw. Changes made in one turn of the loop merge into one
 * delivery of the latest state, except that two events get one delivery each. To show that
 * something was not delivered, a test queues a delivery for a marker patient behind it and waits
 * for that one.
 */
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "live/patient_telemetry_store.h"

namespace {
// Without a reason the optional stays unset, which is not the same as an empty text.
PresencePayload presence(bool online, const char* reason = nullptr) {
  PresencePayload p;
  p.userOnline = online;
  if (reason) p.reason = QString::fromLatin1(reason);
  return p;
}

HeadbandPayload headband(const char* status) {
  HeadbandPayload h;
  h.status = QString::fromLatin1(status);
  return h;
}

SessionTelemetryPayload session(qint64 elapsed) {
  SessionTelemetryPayload s;
  s.sessionInstanceId = QStringLiteral("si-1");
  s.timeElapsed = elapsed;
  return s;
}

// Every delivery the store queued before now has run: deliveries run in the
// order they were queued, and one queued now for a patient of its own has.
bool queuedDeliveriesRan(PatientTelemetryStore& store) {
  const QString marker = QStringLiteral("marker");
  // The stream and spy must exist before the update, because an update made without a stream is
  // not replayed later.
  QSignalSpy delivered(store.stream(marker), &PatientLiveStream::delivered);
  store.upsertPresence(marker, presence(true));
  // Runs the event loop until the marker arrives; 5000 ms is only the upper limit, and false means
  // it never came. The call leaves an entry for "marker" in the store and emits `statesChanged`
  // for it.
  return QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 5000);
}

// Counts by patient id, the signal's first argument, since the marker update emits the same signal
// and would spoil a plain count.
int changesOf(const QSignalSpy& changes, const QString& patientId) {
  return int(std::count_if(changes.cbegin(), changes.cend(),
                           [&](const QList<QVariant>& change) { return change.at(0).toString() == patientId; }));
}

// What a listener saw of the shared state when it ran.
struct Seen {
  // The values are copied out during delivery, as the state handed to a listener is a reference
  // that later updates alter. An empty optional means the field was not set.
  std::optional<bool> online;
  std::optional<QString> headband;
  bool hasSession = false;
};
}  // namespace

class TestPatientTelemetryStore : public QObject {
  Q_OBJECT
 private slots:
  void stateOfMakesOneEntry() {
    PatientTelemetryStore store;
    QSignalSpy changes(&store, &PatientTelemetryStore::statesChanged);
    PatientLiveState& first = store.stateOf(QStringLiteral("p1"));
    // Compares addresses: a second lookup must return the same entry and not a copy.
    QCOMPARE(&store.stateOf(QStringLiteral("p1")), &first);
    QCOMPARE(store.patientIds(), QStringList{QStringLiteral("p1")});
    QVERIFY(first.isForegrounded);
    QVERIFY(!first.presence && !first.headband && !first.session && !first.eeg && !first.lastEvent);
    QVERIFY(!first.activeSurface);
    // Creating an entry by looking it up is not a change, so nothing is announced.
    QCOMPARE(changes.count(), 0);
  }

  void allKeepsFirstHeardOrder() {
    PatientTelemetryStore store;
    store.upsertHeadband(QStringLiteral("b"), headband("connected"));
    store.upsertPresence(QStringLiteral("a"), presence(true));
    // A further update for "b" must neither add a second entry nor move it behind "a".
    store.upsertPresence(QStringLiteral("b"), presence(true));
    const auto all = store.all();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].first, QStringLiteral("b"));
    // `all` hands out pointers to the live entries, so the address equals that of `stateOf`.
    QCOMPARE(all[0].second, &store.stateOf(QStringLiteral("b")));
    QCOMPARE(all[1].first, QStringLiteral("a"));
  }

  void updatesSetOneFieldAndTellTheMap() {
    PatientTelemetryStore store;
    QSignalSpy changes(&store, &PatientTelemetryStore::statesChanged);
    store.upsertPresence(QStringLiteral("p1"), presence(true));
    // Surface and foreground flag have no update of their own here; they come in with the session.
    store.upsertSession(QStringLiteral("p1"), session(5), QStringLiteral("unityGame"), false);
    const PatientLiveState& s = store.stateOf(QStringLiteral("p1"));
    QCOMPARE(s.presence->userOnline, true);
    QCOMPARE(s.session->timeElapsed, 5);
    QCOMPARE(s.activeSurface, std::optional<QString>(QStringLiteral("unityGame")));
    QVERIFY(!s.isForegrounded);
    QVERIFY(!s.headband);
    // Read without running the event loop, so both signals must have been emitted inside the
    // update calls.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toString(), QStringLiteral("p1"));
  }

  void everyEventIsANewObject() {
    PatientTelemetryStore store;
    const ErrorPayload error{QStringLiteral("timeout"), QStringLiteral("t"), QStringLiteral("m")};
    store.upsertEvent(QStringLiteral("p1"), error);
    // Copies the shared pointer, which keeps the first event alive after the second one replaces
    // it in the state.
    const auto first = store.stateOf(QStringLiteral("p1")).lastEvent;
    store.upsertEvent(QStringLiteral("p1"), error);
    const auto second = store.stateOf(QStringLiteral("p1")).lastEvent;
    // Pointers differ while the contents on the next line are equal. Comparing pointers therefore
    // tells a repeated event from one already seen.
    QVERIFY(first != second);
    QVERIFY(*first == *second);
    QVERIFY(std::get<ErrorPayload>(*second) == error);
  }

  // Makes several changes in one turn and expects a single delivery showing their final result,
  // then checks that the next update starts a new delivery.
  void streamDeliversLaterWithTheStateAsItIsThen() {
    PatientTelemetryStore store;
    QList<Seen> seen;
    connect(store.stream(QStringLiteral("p1")), &PatientLiveStream::delivered, this,
            [&](const QString& id, const PatientLiveState& s) {
              QCOMPARE(id, QStringLiteral("p1"));
              seen << Seen{s.presence ? std::optional<bool>(s.presence->userOnline) : std::nullopt,
                           s.headband ? std::optional<QString>(s.headband->status) : std::nullopt,
                           s.session.has_value()};
            });

    store.upsertPresence(QStringLiteral("p1"), presence(true));
    store.upsertSession(QStringLiteral("p1"), session(1), std::nullopt, true);
    store.upsertPresence(QStringLiteral("p1"), presence(false));
    store.clearTelemetry(QStringLiteral("p1"));
    // Nothing may arrive inside the update calls; the listener runs only once the event loop does.
    QCOMPARE(seen.size(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 1000);
    // One delivery of the state as it was after the last change.
    QCOMPARE(seen[0].online, std::optional<bool>(false));
    // The session was set and cleared before the delivery ran, so the listener never sees it.
    // Presence survives `clearTelemetry`, which is why `online` above still has a value.
    QVERIFY(!seen[0].hasSession);
    // Gives a surplus delivery time to arrive; without this the next check could pass too early.
    QVERIFY(queuedDeliveriesRan(store));
    QCOMPARE(seen.size(), 1);

    // An update made once the burst was delivered is delivered again.
    store.upsertPresence(QStringLiteral("p1"), presence(true));
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 1000);
    QCOMPARE(seen[1].online, std::optional<bool>(true));
  }

  void anUpdateMadeByTheListenerIsDeliveredAgain() {
    PatientTelemetryStore store;
    const QString id = QStringLiteral("p1");
    QList<bool> seenOnline;
    connect(store.stream(id), &PatientLiveStream::delivered, this, [&](const QString&, const PatientLiveState& s) {
      seenOnline << s.presence->userOnline;
      // The size check stops the chain after one round: an update on every delivery would queue
      // another delivery without end.
      if (seenOnline.size() == 1) store.upsertPresence(id, presence(false));
    });
    store.upsertPresence(id, presence(true));
    QTRY_COMPARE_WITH_TIMEOUT(seenOnline.size(), 2, 1000);
    // The change made inside the listener must not count as part of the delivery under way, or the
    // false would never be reported.
    QCOMPARE(seenOnline, (QList<bool>{true, false}));
  }

  void twoEventsInOneTurnAreDeliveredOneEach() {
    PatientTelemetryStore store;
    const QString id = QStringLiteral("p1");
    // Keeps the shared pointers themselves, so the checks below compare which event object was
    // delivered and not just equal contents.
    QList<std::shared_ptr<const SessionEvent>> seen;
    connect(store.stream(id), &PatientLiveStream::delivered, this,
            [&](const QString&, const PatientLiveState& s) { seen << s.lastEvent; });
    const ErrorPayload error{QStringLiteral("headband_disconnected"), QStringLiteral("t"), QStringLiteral("m")};
    store.upsertEvent(id, error);
    const auto first = store.stateOf(id).lastEvent;
    store.upsertHeadband(id, headband("connected"));
    store.upsertEvent(id, ErrorClearedPayload{QStringLiteral("headband_disconnected")});
    const auto second = store.stateOf(id).lastEvent;

    // The headband update rides with the first event's delivery.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 1000);
    // Both events were stored before the loop ran, yet the first delivery still shows the first
    // one. Sending only the latest state would have lost it.
    QCOMPARE(seen[0], first);
    QCOMPARE(seen[1], second);
    // Delivering the older event must not leave it behind as the current state.
    QCOMPARE(store.stateOf(id).lastEvent, second);
    QVERIFY(queuedDeliveriesRan(store));
    QCOMPARE(seen.size(), 2);
  }

  void afterClearTelemetryPresenceCarriesNoTelemetry() {
    PatientTelemetryStore store;
    const QString id = QStringLiteral("p1");
    store.upsertPresence(id, presence(true, "first"));
    store.upsertHeadband(id, headband("connected"));
    store.upsertSession(id, session(3), QStringLiteral("unityGame"), false);
    store.upsertEeg(id, EegImpedancePayload{});
    store.upsertEvent(id, ErrorClearedPayload{QStringLiteral("timeout")});
    store.clearTelemetry(id);

    // Opened only after the updates above, so the sole delivery it can see is the one caused by
    // the next presence.
    QSignalSpy delivered(store.stream(id), &PatientLiveStream::delivered);
    store.upsertPresence(id, presence(true, "second"));
    QVERIFY(delivered.wait(1000));
    const PatientLiveState& s = store.stateOf(id);
    QVERIFY(!s.session && !s.headband && !s.eeg && !s.lastEvent);
    QCOMPARE(s.presence->reason, std::optional<QString>(QStringLiteral("second")));
    // Foreground and surface are not telemetry.
    QVERIFY(!s.isForegrounded);
    QCOMPARE(s.activeSurface, std::optional<QString>(QStringLiteral("unityGame")));
  }

  void clearTelemetryTellsNobody() {
    PatientTelemetryStore store;
    // Happens before the stream is opened, so it leaves no pending delivery that could be mistaken
    // for one caused by the clear.
    store.upsertHeadband(QStringLiteral("p1"), headband("connected"));
    QSignalSpy delivered(store.stream(QStringLiteral("p1")), &PatientLiveStream::delivered);
    QSignalSpy changes(&store, &PatientTelemetryStore::statesChanged);
    store.clearTelemetry(QStringLiteral("p1"));
    QVERIFY(queuedDeliveriesRan(store));
    QCOMPARE(delivered.count(), 0);
    QCOMPARE(changesOf(changes, QStringLiteral("p1")), 0);
  }

  void clearTelemetryOfAStranger() {
    PatientTelemetryStore store;
    // Clearing must look the patient up without creating an entry, unlike `stateOf`.
    store.clearTelemetry(QStringLiteral("nobody"));
    QVERIFY(store.all().isEmpty());
  }

  void streamBeforeAnyStateWaitsForTheFirstUpdate() {
    PatientTelemetryStore store;
    QSignalSpy delivered(store.stream(QStringLiteral("p1")), &PatientLiveStream::delivered);
    QCOMPARE(store.stream(QStringLiteral("p1")), store.stream(QStringLiteral("p1")));
    // Opening a stream creates no state. This has to be checked before `queuedDeliveriesRan`,
    // which adds the marker's entry.
    QVERIFY(store.all().isEmpty());
    QVERIFY(queuedDeliveriesRan(store));
    QCOMPARE(delivered.count(), 0);
    store.upsertPresence(QStringLiteral("p1"), presence(true));
    QVERIFY(delivered.wait(1000));
    QCOMPARE(delivered.count(), 1);
  }

  void updateWithoutStreamIsNotReplayed() {
    PatientTelemetryStore store;
    QSignalSpy changes(&store, &PatientTelemetryStore::statesChanged);
    store.upsertPresence(QStringLiteral("p1"), presence(true));
    QCOMPARE(changes.count(), 1);
    QSignalSpy delivered(store.stream(QStringLiteral("p1")), &PatientLiveStream::delivered);
    QVERIFY(queuedDeliveriesRan(store));
    QCOMPARE(delivered.count(), 0);
  }

  void otherPatientsStreamsStaySilent() {
    PatientTelemetryStore store;
    QSignalSpy p1(store.stream(QStringLiteral("p1")), &PatientLiveStream::delivered);
    QSignalSpy p2(store.stream(QStringLiteral("p2")), &PatientLiveStream::delivered);
    store.upsertPresence(QStringLiteral("p2"), presence(true));
    QVERIFY(p2.wait(1000));
    QCOMPARE(p1.count(), 0);
  }

  // Closes the store while a delivery is still queued: the stream announces its end at once, is
  // destroyed soon after, and the queued delivery is discarded rather than flushed.
  void closeEndsStreamsAndDropsPendingDeliveries() {
    PatientTelemetryStore store;
    // Turns null when the stream is destroyed, which a plain pointer couldn't show.
    QPointer<PatientLiveStream> stream = store.stream(QStringLiteral("p1"));
    QSignalSpy delivered(stream.data(), &PatientLiveStream::delivered);
    QSignalSpy closed(stream.data(), &PatientLiveStream::closed);
    store.upsertPresence(QStringLiteral("p1"), presence(true));
    store.onClose();
    QCOMPARE(closed.count(), 1);
    // The count above is read right after `onClose`, but the object may live on until the event
    // loop runs, so its destruction is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(stream.isNull(), 1000);
    QCOMPARE(delivered.count(), 0);
  }
};

QTEST_GUILESS_MAIN(TestPatientTelemetryStore)
#include "tst_patient_telemetry_store.moc"
