#include <QSignalSpy>
#include <algorithm>
#include <QTest>
#include <QCoro/QCoroTask>
#include <QScopeGuard>

#include "live/mqtt_client_service.h"
#include "state/doctor_controller.h"
#include "state/home/patient_schedule_controller.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_subscriber.h"
#include "live/session_command_service.h"
#include "data/models/error_calculator.h"
#include "core/utils/snackbar.h"
#include "support/live_broker_steps.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/timer_sentinel.h"

// The console wired as at start-up (broker client, router, store,
// subscriptions from the patient list, commands, home controller and
// adapter) against a real broker and the patient simulator; only the
// console's clock is the test's.
class TestLiveSessionMonitoring : public QObject, protected LiveBrokerSteps {
  Q_OBJECT

  void tick() { finish(live->home->calculateAllPatientErrors()); }

  // A normal session heard by the console, with its card showing the session's data.
  bool runningCard(const QString& id, const SimSessionPlan& plan = {}) {
    if (!startSimulator(id, SimScenario::normal, plan) || !heard(id) || !step(id) || !live->cardAppears(id) ||
        !step(id)) {
      return false;
    }
    return QTest::qWaitFor(
        [&] { return live->card(id) && !live->card(id)->sessionData.value().sessionInstanceId.isEmpty(); }, kArrival);
  }

  MqttClientService& mqtt() { return *live->hub->mqtt; }

  // A card of a patient app that has left the session screens; returns when it left.
  std::optional<QDateTime> awayCard(const QString& id) {
    if (!startSimulator(id, SimScenario::backgrounded) || !heard(id)) return std::nullopt;
    if (!step(id) || !live->cardAppears(id)) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
      if (!step(id)) return std::nullopt;
    }
    const QDateTime left = live->now;
    if (!QTest::qWaitFor([&] { return live->card(id) && live->card(id)->sessionData.value().backgroundedAt; },
                         kArrival)) {
      return std::nullopt;
    }
    return left;
  }

  // Distinct terminate commands the simulated patient received: a repeat
  // under the same command id is the same order.
  int terminatesReceived(const QString& id) {
    QSet<QString> ids;
    for (const SimReceivedCommand& command : simulator->commands()) {
      if (command.patientId == id && textAt(command.message.at("data"), "action") == QStringLiteral("terminate")) {
        ids.insert(textAt(command.message, "commandID"));
      }
    }
    return int(ids.size());
  }

  // The patient's errors as its card shows them now.
  QStringList titlesOnCard(const QString& id) {
    QStringList titles;
    for (const SessionErrorModel& e : live->home->cardErrors(live->home->indexOfPatient(id), live->now)) {
      titles << e.title;
    }
    return titles;
  }

  // The broker killed and back on the same port, with both sides connected again.
  // A heartbeat of the patient's app, once the console has it.
  bool presenceHeard(const QString& id) {
    QSignalSpy updates(live->store, &PatientTelemetryStore::statesChanged);
    if (!simulator->publishPresence(id, true)) return false;
    return QTest::qWaitFor(
        [&] {
          return std::any_of(updates.cbegin(), updates.cend(),
                             [&](const QList<QVariant>& update) { return update.at(0).toString() == id; });
        },
        kArrival);
  }

  bool brokerBack() {
    if (!broker->restart()) return false;
    return QTest::qWaitFor([&] { return mqtt().isLinkHealthy() && simulator->isConnected(); }, 20000);
  }

 private slots:
  void init() {
    QVERIFY2(startConsoleSide(), qPrintable(broker->failure()));
    QVERIFY(connectConsole());
  }
  void cleanup() {
    simulator.reset();
    live.reset();
    broker.reset();
  }

  void anAbandonedSessionIsTerminatedAfterTwoMinutesAway() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(startSimulator(id, SimScenario::backgrounded));
    QVERIFY(heard(id));

    // Headband and EEG alone open no card.
    simulator->publishHeadband(id, QStringLiteral("connected"), 90);
    simulator->publishEeg(id);
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->headband && live->store->find(id)->eeg, kArrival);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->home->activePatients().isEmpty());

    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    QVERIFY(step(id));
    QVERIFY(step(id));
    QTRY_COMPARE_WITH_TIMEOUT(live->card(id)->sessionData.value().sessionInstanceId,
                              simulator->sessionInstanceId(id), kArrival);
    QVERIFY(!live->card(id)->sessionData.value().backgroundedAt);

    // The patient app leaves the foreground during the pre-session EEG.
    const QDateTime left = live->now;
    QVERIFY(step(id));
    QTRY_VERIFY_WITH_TIMEOUT(live->card(id)->sessionData.value().backgroundedAt, kArrival);
    QCOMPARE(*live->card(id)->sessionData.value().backgroundedAt, left);

    live->now = left.addMSecs(119999);
    tick();
    QVERIFY(live->card(id));
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());

    // The patient's answer to the terminate and the broker's acknowledgement
    // race; letting the patient go clears what the console stored of it, so
    // the answer is caught as it arrives.
    bool completionHeard = false;
    const QMetaObject::Connection heardCompletion =
        connect(live->store, &PatientTelemetryStore::statesChanged, this, [&](const QString& patientId) {
          const PatientLiveState* state = live->store->find(patientId);
          completionHeard = completionHeard || (patientId == id && state != nullptr && state->lastEvent &&
                                                std::holds_alternative<SessionCompletedPayload>(*state->lastEvent));
        });
    live->now = left.addSecs(120);
    tick();
    // Gone once the broker has acknowledged the terminate, or once the
    // patient's answer came: read in one burst with the acknowledgement, it
    // may be handled first. The session counts as ended here either way.
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);
    QTRY_VERIFY_WITH_TIMEOUT(live->home->dismissedPatientIds().contains(id), kArrival);
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    const SimReceivedCommand command = simulator->commands().first();
    QCOMPARE(command.topic, QStringLiteral("doctor/doc-1/patient/PT-1002/command"));
    QCOMPARE(textAt(command.message.at("data"), "action"), QStringLiteral("terminate"));
    QCOMPARE(textAt(command.message.at("data"), "sessionInstanceId"), simulator->sessionInstanceId(id));

    // The patient side ends the session as incomplete: no dialog, and no card comes back.
    QTRY_VERIFY_WITH_TIMEOUT(completionHeard, kArrival);
    disconnect(heardCompletion);
    simulator->publishSession(id);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QVERIFY(live->completions().isEmpty());
    QCOMPARE(live->home->indexOfPatient(id), -1);
  }

  void aCompletedSessionOpensTheDialogOnce() {
    const QString id = LiveMonitoring::kInSession;
    QVERIFY(startSimulator(id, SimScenario::completion));
    QVERIFY(heard(id));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    const QString run = simulator->sessionInstanceId(id);
    // It joined five seconds before the end.
    for (int i = 0; i < 4; ++i) QVERIFY(step(id));
    QTRY_COMPARE_WITH_TIMEOUT(live->completions().size(), 1, kArrival);
    const SessionCompletionRequest request = live->completions().first();
    QCOMPARE(request.firstName, QStringLiteral("Chloe"));
    QCOMPARE(request.lastName, QStringLiteral("Park"));
    QCOMPARE(request.id, QStringLiteral("p3"));
    QCOMPARE(request.patientId, id);
    QCOMPARE(request.sessionInstanceId, run);
    QVERIFY(request.sessionData);
    QCOMPARE(request.sessionData->sessionInstanceId, run);
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);

    // The same completion delivered again, as a broker does with a retained message.
    const auto first = live->store->find(id)->lastEvent;
    QVERIFY(simulator->publishCompleted(id, run, false));
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->lastEvent != first, kArrival);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QCOMPARE(live->completions().size(), 1);
  }

  // The list still names the patient in a session after the run completed (as
  // a server may for a while): neither a rebuild nor a whole refresh, as the
  // closed completion dialog and a return Home run them, brings a card back.
  void aCompletedSessionNeverComesBackAsACard() {
    const QString id = LiveMonitoring::kInSession;
    QVERIFY(startSimulator(id, SimScenario::completion));
    QVERIFY(heard(id));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    for (int i = 0; i < 4; ++i) QVERIFY(step(id));
    QTRY_COMPARE_WITH_TIMEOUT(live->completions().size(), 1, kArrival);
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);

    finish(live->home->getPatients());
    QCOMPARE(live->home->indexOfPatient(id), -1);
    finish(live->home->refreshAllComponents());
    QCOMPARE(live->home->indexOfPatient(id), -1);
    // The app stays online after the run and says so, its last session state
    // heard again behind: neither brings a card. (The run is over, so the
    // simulator's own steps send no session message to wait for.)
    const quint64 sessionMessages = live->store->find(id)->sessionMessages;
    QVERIFY(simulator->publishPresence(id, true));
    QVERIFY(simulator->publishSession(id));
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->sessionMessages > sessionMessages, kArrival);
    QVERIFY(live->store->find(id)->presence && live->store->find(id)->presence->userOnline);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    finish(live->home->calculateAllPatientErrors());
    QCOMPARE(live->home->indexOfPatient(id), -1);
  }

  void aFrozenBrokerEndsNoSessionAndItIsJudgedAfresh() {
    const QString id = LiveMonitoring::kOnline;
    const std::optional<QDateTime> left = awayCard(id);
    QVERIFY(left);
    live->now = left->addSecs(100);
    tick();
    QVERIFY(live->card(id));
    QVERIFY(!live->home->liveMonitoringInterrupted());

    // Frozen for what is 90 s on the console's clock; the socket stays open.
    // Shortened: suspect after 2 s of silence instead of 15.
    mqtt().setSuspectAfter(std::chrono::seconds(2));
    broker->freeze();
    auto thaw = qScopeGuard([this] { broker->thaw(); });
    QTRY_VERIFY_WITH_TIMEOUT(mqtt().isSuspect(), 30000);
    for (int s = 110; s <= 190; s += 10) {
      live->now = left->addSecs(s);
      tick();
      QVERIFY(live->pass());
    }
    QVERIFY(live->card(id));
    QVERIFY(!live->home->dismissedPatientIds().contains(id));
    QVERIFY(live->home->terminatePendingPatientIds().isEmpty());
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());
    // The console says it cannot hear, on the banner, on the card and by the alarm.
    QVERIFY(live->home->liveMonitoringInterrupted());
    QVERIFY(live->home->lastDataHeardAt());
    QCOMPARE(live->card(id)->liveDataStaleSince.value(), live->home->lastDataHeardAt());
    QVERIFY(live->sound->isLinkAlarmRaised());
    QVERIFY(live->alarmPlaying);

    broker->thaw();
    mqtt().setSuspectAfter(MqttClientService::kSuspectAfter);
    QVERIFY(step(id));
    QTRY_VERIFY_WITH_TIMEOUT(mqtt().isLinkHealthy(), kArrival);
    tick();
    QVERIFY(!live->home->liveMonitoringInterrupted());
    QVERIFY(!live->card(id)->liveDataStaleSince.value());
    QVERIFY(!live->sound->isLinkAlarmRaised());

    // Two minutes away on the clock, but not two minutes heard: judged afresh.
    const QDateTime back = live->now;
    for (int s = 0; s <= 110; s += 10) {
      live->now = back.addSecs(s);
      tick();
    }
    QVERIFY(live->card(id));
    QVERIFY(live->home->terminatePendingPatientIds().isEmpty());
    const auto sent = commandsSoFar(id);
    QVERIFY(sent);
    QVERIFY(sent->isEmpty());
  }

  void aTerminateIntoAFrozenBrokerKeepsTheCard() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    const QString run = live->card(id)->sessionData.value().sessionInstanceId;

    mqtt().setPublishAckTimeout(std::chrono::milliseconds(1500));
    broker->freeze();
    auto thaw = qScopeGuard([this] { broker->thaw(); });
    // Handed to the socket, never acknowledged.
    QVERIFY(!QCoro::waitFor(live->home->terminateAndDismiss(id, run)));
    QVERIFY(live->card(id));
    QVERIFY(!live->home->dismissedPatientIds().contains(id));
    QVERIFY(live->home->terminateFailedPatientIds().contains(id));
    // Said once, as the card says it: the console sends it again itself.
    QVERIFY(live->hub->api->snacks.texts().contains(composeSnackText(
        QStringLiteral("Not delivered"), QStringLiteral("Terminate pending \u2014 will be sent when the link returns"))));
  }

  void anErrorWithTheFirstSessionMessageShowsOnTheCard() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(startSimulator(id, SimScenario::normal));
    QVERIFY(heard(id));
    // The over-current comes just before the first session message, in the same second.
    QVERIFY(simulator->publishError(id, QStringLiteral("tdcsOverCurrentTriggered"), QStringLiteral("Over-current"),
                                    QStringLiteral("from the headband")));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    QTRY_COMPARE_WITH_TIMEOUT(live->errorsOf(id, EnumErrorProtocol::tdcsOverCurrentTriggered).size(), 1, kArrival);
    tick();
    QVERIFY(live->sound->alarmKindsOf(live->card(id)->patientKey).contains(EnumErrorProtocol::tdcsOverCurrentTriggered));
  }

  void presenceAloneDoesNotKeepASessionFresh() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    const QDateTime last = *live->adapter->lastSessionTelemetryAt(id);

    // Session messages stop; the heartbeat goes on every 3 s.
    for (int s = 3; s <= 15; s += 3) {
      live->now = last.addSecs(s);
      QVERIFY(presenceHeard(id));
      tick();
      QVERIFY(live->pass());
    }
    QCOMPARE(*live->adapter->lastSessionTelemetryAt(id), last);
    QVERIFY(live->card(id));
    QCOMPARE(live->card(id)->sessionData.value().backgroundedAt, std::optional<QDateTime>(last));
    tick();
    QVERIFY(live->home->hasErrorsAtIndex(live->home->indexOfPatient(id)));
    QVERIFY(live->sound->alarmKindsOf(live->card(id)->patientKey).contains(EnumErrorProtocol::patientAppBackgrounded));
  }

  void aDeadBrokerEndsNoSession() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));

    const bool soundingBefore = live->alarmPlaying;
    QSignalSpy alarm(live->sound.get(), &ErrorSoundService::playingChanged);
    broker->kill();
    QTRY_VERIFY_WITH_TIMEOUT(live->hub->mqtt->status() != MqttBrokerStatus::connected, kArrival);
    const QDateTime down = live->now;
    // Twelve minutes on the console's clock.
    for (int s = 5; s <= 720; s += 5) {
      live->now = down.addSecs(s);
      tick();
      QVERIFY(live->pass());
      QVERIFY(live->home->liveMonitoringInterrupted());
    }
    QVERIFY(live->alarmPlaying);
    // Once for the whole spell, not once per attempt.
    QCOMPARE(alarm.count(), soundingBefore ? 0 : 1);
    QCOMPARE(live->card(id)->liveDataStaleSince.value(), live->home->lastDataHeardAt());
    QVERIFY(live->card(id));
    QVERIFY(!live->card(id)->sessionData.value().backgroundedAt);
    QVERIFY(live->home->sessionErrors().isEmpty());
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());

    // Reconnected, the console has not yet heard anything: still nothing is judged.
    QVERIFY(broker->restart());
    QTRY_VERIFY_WITH_TIMEOUT(live->hub->mqtt->status() == MqttBrokerStatus::connected, kArrival);
    tick();
    QVERIFY(!live->home->liveMonitoringInterrupted());
    QVERIFY(!live->sound->isLinkAlarmRaised());
    QVERIFY(!live->card(id)->liveDataStaleSince.value());
    QVERIFY(live->pass());
    QVERIFY(live->card(id));
    QVERIFY(!live->card(id)->sessionData.value().backgroundedAt);
    QVERIFY(live->home->sessionErrors().isEmpty());
  }

  // The next run after a terminate is watched like any: a new session, or the
  // same session instance started again (a new start time, the app left open).
  void aTerminatedPatientsNextRunIsWatched_data() {
    QTest::addColumn<bool>("sameInstance");
    QTest::newRow("next session") << false;
    QTest::newRow("same session started again") << true;
  }
  void aTerminatedPatientsNextRunIsWatched() {
    QFETCH(bool, sameInstance);
    const QString id = LiveMonitoring::kOnline;
    SimSessionPlan plan;
    if (sameInstance) plan.sessionInstanceId = QStringLiteral("si-again");
    QVERIFY(runningCard(id, plan));
    const QString ended = live->card(id)->sessionData.value().sessionInstanceId;
    const QString endedStart = *live->store->find(id)->session->startedAt;
    QVERIFY(QCoro::waitFor(live->home->terminateAndDismiss(id, ended)));
    QTRY_COMPARE_WITH_TIMEOUT(terminatesReceived(id), 1, kArrival);

    // A late error of the ended run, on its own with no session message: it names no run, and is not the next one's.
    auto eventBefore = live->store->find(id)->lastEvent;
    QVERIFY(simulator->publishError(id, QStringLiteral("eegNotWorking"), QStringLiteral("late, alone"), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->lastEvent != eventBefore, kArrival);
    // The ended session's messages, as a late or retained copy: nothing opens.
    eventBefore = live->store->find(id)->lastEvent;
    QVERIFY(simulator->publishSession(id));
    QVERIFY(simulator->publishError(id, QStringLiteral("tdcsNotWorking"), QStringLiteral("late"), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(live->store->find(id)->lastEvent != eventBefore, kArrival);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    QCOMPARE(live->home->indexOfPatient(id), -1);

    // The app stays open and the patient starts the next run, well within a minute.
    simulator->beginNextSession(id);
    const QString next = simulator->sessionInstanceId(id);
    QCOMPARE(next == ended, sameInstance);
    simulator->tick();
    QVERIFY(live->cardAppears(id));
    simulator->tick();
    QTRY_COMPARE_WITH_TIMEOUT(live->card(id)->sessionData.value().sessionInstanceId, next, kArrival);
    QTRY_VERIFY_WITH_TIMEOUT(*live->store->find(id)->session->startedAt != endedStart, kArrival);
    // No error of the ended run was filed on this one.
    QVERIFY(live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty());
    QVERIFY(live->errorsOf(id, EnumErrorProtocol::eegNotWorking).isEmpty());
    tick();
    QVERIFY(!live->sound->alarmKindsOf(live->card(id)->patientKey).contains(EnumErrorProtocol::eegNotWorking));

    QVERIFY(simulator->publishError(id, QStringLiteral("tdcsOverCurrentTriggered"), QStringLiteral("Over-current"),
                                    QStringLiteral("from the headband")));
    QTRY_COMPARE_WITH_TIMEOUT(live->errorsOf(id, EnumErrorProtocol::tdcsOverCurrentTriggered).size(), 1, kArrival);
    tick();
    QVERIFY(live->sound->alarmKindsOf(live->card(id)->patientKey).contains(EnumErrorProtocol::tdcsOverCurrentTriggered));
    QVERIFY(live->alarmPlaying);

    // The app falls silent (its heartbeat goes on): away, and ended after two minutes.
    const QDateTime last = *live->adapter->lastSessionTelemetryAt(id);
    for (int s = 3; s <= 120; s += 3) {
      live->now = last.addSecs(s);
      QVERIFY(presenceHeard(id));
      tick();
    }
    QTRY_COMPARE_WITH_TIMEOUT(terminatesReceived(id), 2, kArrival);
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);
    QCOMPARE(textAt(simulator->commands().last().message.at("data"), "sessionInstanceId"), next);
  }

  void anOutageEndsAnAbandonedSessionOnlyWhenDue() {
    const QString id = LiveMonitoring::kOnline;
    const std::optional<QDateTime> left = awayCard(id);
    QVERIFY(left);
    live->now = left->addSecs(100);
    tick();

    // 90 s without a broker on the console's clock.
    broker->kill();
    QTRY_VERIFY_WITH_TIMEOUT(mqtt().status() != MqttBrokerStatus::connected, kArrival);
    for (int s = 105; s <= 190; s += 5) {
      live->now = left->addSecs(s);
      tick();
      QVERIFY(!titlesOnCard(id).contains(error_rules::kUrgentTerminateTitle));
    }
    const QDateTime back = left->addSecs(190);
    live->now = back;
    QVERIFY(brokerBack());

    // Away counts again from the link's return, for the card and the terminate alike.
    bool countdownShown = false;
    for (int s = 0; s < 120; ++s) {
      live->now = back.addSecs(s);
      tick();
      const QStringList titles = titlesOnCard(id);
      QVERIFY2(!titles.contains(error_rules::kUrgentTerminateTitle), qPrintable(titles.join(", ")));
      if (s >= 111) countdownShown = countdownShown || titles.contains(QStringLiteral("Session Ending in %1s").arg(120 - s));
    }
    QVERIFY(countdownShown);
    QVERIFY(simulator->commands().isEmpty());
    live->now = back.addSecs(120);
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    const auto sent = commandsSoFar(id);
    QVERIFY(sent);
    QCOMPARE(sent->size(), 1);
  }

  void healthyPatientsAreNotBlamedForAnOutage() {
    const QString a = LiveMonitoring::kOnline;
    const QString b = LiveMonitoring::kInSession;
    simulator = std::make_unique<PatientSimulator>(PatientHub::kDoctorId);
    simulator->addPatient(a, SimScenario::normal);
    simulator->addPatient(b, SimScenario::normal);
    QVERIFY(QCoro::waitFor(simulator->connect(broker->config(QStringLiteral("simulator")))));
    QVERIFY(heard(a));
    QVERIFY(heard(b));
    QVERIFY(step(a));
    QVERIFY(live->cardAppears(a));
    QVERIFY(live->cardAppears(b));
    for (int i = 0; i < 3; ++i) QVERIFY(step(a));
    auto noPatientBlamed = [&](const char* when) {
      for (const QString& id : {a, b}) {
        const QStringList titles = titlesOnCard(id);
        if (!titles.isEmpty()) {
          qWarning("%s: %s shows %s", when, qPrintable(id), qPrintable(titles.join(", ")));
          return false;
        }
      }
      return live->home->errorCounts().isEmpty() && live->home->sessionErrors().isEmpty();
    };
    QVERIFY(noPatientBlamed("before"));

    // Frozen: the socket stays open and nothing is heard. Before the link is
    // found suspect, the silence is the broker's, not the patients'.
    broker->freeze();
    auto thaw = qScopeGuard([this] { broker->thaw(); });
    const QDateTime frozen = live->now;
    for (int s = 1; s <= 30; ++s) {
      live->now = frozen.addSecs(s);
      tick();
      QVERIFY(live->pass());
      QVERIFY(noPatientBlamed("frozen"));
    }
    mqtt().setSuspectAfter(std::chrono::seconds(2));
    QTRY_VERIFY_WITH_TIMEOUT(mqtt().isSuspect(), 30000);
    for (int s = 31; s <= 60; ++s) {
      live->now = frozen.addSecs(s);
      tick();
      QVERIFY(live->pass());
      QVERIFY(noPatientBlamed("suspect"));
      QVERIFY(live->home->liveMonitoringInterrupted());
      for (const QString& id : {a, b}) QVERIFY(live->card(id)->liveDataStaleSince.value());
    }
    broker->thaw();
    mqtt().setSuspectAfter(MqttClientService::kSuspectAfter);

    // Then down for six minutes.
    broker->kill();
    QTRY_VERIFY_WITH_TIMEOUT(mqtt().status() != MqttBrokerStatus::connected, kArrival);
    const QDateTime down = live->now;
    for (int s = 5; s <= 360; s += 5) {
      live->now = down.addSecs(s);
      tick();
      QVERIFY(live->pass());
      QVERIFY(noPatientBlamed("down"));
      QVERIFY(live->home->liveMonitoringInterrupted());
      for (const QString& id : {a, b}) QVERIFY(live->card(id)->liveDataStaleSince.value());
    }

    // Back, and data flows again: still nobody to blame.
    live->now = down.addSecs(361);
    QVERIFY(brokerBack());
    QVERIFY(heard(a));
    QVERIFY(step(a));
    for (int s = 1; s <= 4; ++s) {
      live->now = down.addSecs(361 + s);
      QVERIFY(step(a));
      tick();
      QVERIFY(live->pass());
      QVERIFY(noPatientBlamed("back"));
    }
    QVERIFY(!live->home->liveMonitoringInterrupted());
    QVERIFY(live->card(a) && live->card(b));
  }

  void aRefusedAutomaticTerminateIsRetriedAtASteadyPace() {
    const QString id = LiveMonitoring::kOnline;
    broker->denyTopic(QStringLiteral("doctor/doc-1/patient/PT-1002/command"));
    QVERIFY(broker->restart());
    QTRY_VERIFY_WITH_TIMEOUT(mqtt().isLinkHealthy(), 20000);
    const std::optional<QDateTime> left = awayCard(id);
    QVERIFY(left);

    QList<QDateTime> attempts;
    QSet<QString> commandIds;
    for (int s = 120; s <= 160; ++s) {
      live->now = left->addSecs(s);
      // The broker is heard between attempts, as a live one is.
      const quint64 heard = mqtt().heardCount();
      QVERIFY(simulator->publishPresence(id, true));
      QTRY_VERIFY_WITH_TIMEOUT(mqtt().heardCount() > heard, kArrival);
      tick();
      // Each attempt's answer (a refusal) comes back before the next second.
      QTRY_VERIFY_WITH_TIMEOUT(live->home->terminatePendingPatientIds().isEmpty(), kArrival);
      if (const auto undelivered = live->home->undeliveredTerminate(id)) {
        if (attempts.isEmpty() || attempts.last() != undelivered->lastAttemptAt) attempts << undelivered->lastAttemptAt;
        commandIds.insert(undelivered->commandId);
      }
    }
    QVERIFY2(attempts.size() >= 4, qPrintable(QString::number(attempts.size())));
    for (qsizetype i = 1; i < attempts.size(); ++i) QVERIFY(attempts[i - 1].secsTo(attempts[i]) >= 10);
    QCOMPARE(commandIds.size(), 1);
    QVERIFY(live->card(id));
    QVERIFY(live->home->terminateFailedPatientIds().contains(id));
    QCOMPARE(live->home->undeliveredTerminate(id)->lastAttemptAt, attempts.last());
  }

  void aTerminatePressedWhileTheLinkIsGoneIsSentWhenItReturns_data() {
    QTest::addColumn<bool>("freeze");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("terminates");
    QTest::newRow("frozen broker") << true << false << 1;
    QTest::newRow("broker down") << false << false << 1;
    QTest::newRow("broker down, doctor cancels") << false << true << 0;
  }
  void aTerminatePressedWhileTheLinkIsGoneIsSentWhenItReturns() {
    QFETCH(bool, freeze);
    QFETCH(bool, cancel);
    QFETCH(int, terminates);
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    const QString run = live->card(id)->sessionData.value().sessionInstanceId;

    mqtt().setPublishAckTimeout(std::chrono::milliseconds(1500));
    if (freeze) {
      broker->freeze();
    } else {
      broker->kill();
      QTRY_VERIFY_WITH_TIMEOUT(mqtt().status() != MqttBrokerStatus::connected, kArrival);
    }
    auto thaw = qScopeGuard([this] { broker->thaw(); });
    QVERIFY(!QCoro::waitFor(live->home->terminateAndDismiss(id, run)));
    QVERIFY(live->card(id));
    const auto pending = live->home->undeliveredTerminate(id);
    QVERIFY(pending && pending->byDoctor);
    if (cancel) live->home->cancelPendingTerminate(id);

    if (freeze) {
      broker->thaw();
    } else {
      QVERIFY(brokerBack());
    }
    QVERIFY(heard(id));
    // The simulator's command subscription, renewed with its connection, hears the console.
    QVERIFY(commandsSoFar(id));
    for (int s = 1; s <= 15; ++s) {
      live->now = live->now.addSecs(1);
      tick();
    }
    QTRY_COMPARE_WITH_TIMEOUT(terminatesReceived(id), terminates, kArrival);
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id) < 0, terminates == 1, kArrival);
    // Everything the console sent after the ticks has arrived by now.
    QVERIFY(commandsSoFar(id));
    QCOMPARE(terminatesReceived(id), terminates);
    // The broker's acknowledgement may come after the patient heard the command;
    // a repeat whose acknowledgement was late is let go at a pass once the card is gone.
    QTRY_VERIFY_WITH_TIMEOUT((tick(), !live->home->undeliveredTerminate(id)), kArrival);
  }

  // Signed in after the patient's run completed, which no console heard: the
  // list says the app is online, in no session. No card says "Session not
  // started yet", neither from the list nor from the app that stays open.
  void signingInAfterACompletionShowsNoCard() {
    const QString id = LiveMonitoring::kInSession;
    QVERIFY(consoleNotListening());
    QVERIFY(startSimulator(id, SimScenario::completion));
    QSignalSpy finished(simulator.get(), &PatientSimulator::scenarioFinished);
    for (int i = 0; i < 10 && finished.isEmpty(); ++i) simulator->tick();
    QCOMPARE(finished.size(), 1);
    // As the clinic's backend lists the patient once the run is over.
    live->setListedStatus("p3", 1);

    QVERIFY(signIn());
    QCOMPARE(live->home->indexOfPatient(id), -1);
    QVERIFY(heard(id));
    for (int i = 0; i < 6; ++i) simulator->tick();
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    finish(live->home->refreshAllComponents());
    tick();
    QCOMPARE(live->home->indexOfPatient(id), -1);
    QVERIFY(live->home->activePatients().isEmpty());
    QCOMPARE(live->rowStatus(id), EnumPatientStatus::online);
  }

  // The stimulator failed before the console listened (sign-in, a restart):
  // the event that said so is gone, the headband's list of active errors is
  // not. The error shows with its page and alarm; one set right meanwhile does not.
  void anErrorRaisedBeforeTheConsoleListenedShowsOnItsCard_data() {
    QTest::addColumn<bool>("clearedMeanwhile");
    QTest::newRow("still active") << false;
    QTest::newRow("cleared before the console listened") << true;
  }
  void anErrorRaisedBeforeTheConsoleListenedShowsOnItsCard() {
    QFETCH(bool, clearedMeanwhile);
    const QString id = LiveMonitoring::kInSession;
    QVERIFY(consoleNotListening());
    SimSessionPlan plan;
    plan.clearsByItself = clearedMeanwhile;
    QVERIFY(startSimulator(id, SimScenario::deviceError, plan));
    // The error comes at the fourth second and, set right by the patient, ends 45 s later.
    for (int i = 0; i < (clearedMeanwhile ? 50 : 5); ++i) simulator->tick();

    QVERIFY(signIn());
    QVERIFY(heard(id));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    // The headband speaks every five seconds.
    const quint64 headbands = live->store->find(id)->headbandMessages;
    for (int i = 0; i < 6 && live->store->find(id)->headbandMessages == headbands; ++i) QVERIFY(step(id));
    QVERIFY(live->store->find(id)->headbandMessages > headbands);
    QVERIFY(live->pass());
    QVERIFY(live->pass());
    tick();

    const int key = live->card(id)->patientKey;
    if (clearedMeanwhile) {
      QVERIFY(live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty());
      QVERIFY(!titlesOnCard(id).contains(QStringLiteral("tDCS Not Working")));
      QVERIFY(!live->sound->alarmKindsOf(key).contains(EnumErrorProtocol::tdcsNotWorking));
      return;
    }
    QCOMPARE(live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).size(), 1);
    QVERIFY2(titlesOnCard(id).contains(QStringLiteral("tDCS Not Working")), qPrintable(titlesOnCard(id).join(", ")));
    QVERIFY(live->sound->alarmKindsOf(key).contains(EnumErrorProtocol::tdcsNotWorking));
    QVERIFY(live->alarmPlaying);
    QVERIFY(errorCommandsFor(EnumErrorProtocol::tdcsNotWorking).resumeSession);

    // From here on the live events rule, as for an error heard live: the resume clears it.
    auto* commands = Registry::instance().find<SessionCommandService>();
    QVERIFY(QCoro::waitFor(commands->sendResume(QStringLiteral("tdcsNotWorking"), id, simulator->sessionInstanceId(id))));
    QTRY_VERIFY_WITH_TIMEOUT(live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty(), kArrival);
    for (int i = 0; i < 6; ++i) QVERIFY(step(id));
    QVERIFY(live->pass());
    QVERIFY(live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty());
  }

  // After a terminate, a resume or a completion the day's schedule and the
  // statistics are read again at once, not at the next periodic refresh, once per change.
  void theScheduleFollowsTheLiveSessions_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("terminate") << QStringLiteral("terminate");
    QTest::newRow("resume") << QStringLiteral("resume");
    QTest::newRow("completion") << QStringLiteral("completion");
  }
  void theScheduleFollowsTheLiveSessions() {
    QFETCH(QString, change);
    const QString id = LiveMonitoring::kOnline;
    nlohmann::json& schedule = live->hub->api->data.schedule;
    schedule = nlohmann::json::array({{{"duration", 20}, {"status", "inprogress"}, {"patientName", "Ben Ortiz"},
                                      {"patientId", id.toStdString()}, {"patientHashId", "p2"},
                                      {"sessionInstanceId", ""}, {"eegIncluded", true}, {"isAssessment", false}}});
    auto& doctor = DoctorController::to();
    const auto shownStatus = [&doctor] {
      return doctor.schedule() && doctor.schedule()->data.size() == 1 ? doctor.schedule()->data.first().status
                                                                      : QString();
    };
    // The home page's schedule, showing today.
    PatientScheduleController::to();
    QTRY_COMPARE_WITH_TIMEOUT(shownStatus(), QStringLiteral("inprogress"), kArrival);

    const SimScenario scenario = change == QLatin1String("completion") ? SimScenario::completion
                                 : change == QLatin1String("resume")   ? SimScenario::deviceError
                                                                       : SimScenario::normal;
    QVERIFY(startSimulator(id, scenario));
    QVERIFY(heard(id));
    QVERIFY(step(id));
    QVERIFY(live->cardAppears(id));
    QVERIFY(step(id));
    QTRY_VERIFY_WITH_TIMEOUT(!live->card(id)->sessionData.value().sessionInstanceId.isEmpty(), kArrival);
    const auto scheduleReads = [&] {
      qsizetype reads = 0;
      for (const StandInBackend::Request& r : live->hub->backend().requests()) {
        reads += r.method == "GET" && r.path.startsWith(QStringLiteral("/api/v3/doctor/calender/")) ? 1 : 0;
      }
      return reads;
    };
    const qsizetype readsBefore = scheduleReads();
    const qsizetype statsBefore = live->hub->requestCount("GET", QStringLiteral("/api/v3/doctor/stats"));

    // What the backend says once the session has changed.
    schedule[0]["status"] = change == QLatin1String("resume") ? "partially completed" : "completed";
    if (change == QLatin1String("terminate")) {
      QVERIFY(QCoro::waitFor(live->home->terminateAndDismiss(id, simulator->sessionInstanceId(id))));
    } else if (change == QLatin1String("resume")) {
      QVERIFY(step(id));
      QVERIFY(step(id));
      auto* commands = Registry::instance().find<SessionCommandService>();
      QVERIFY(QCoro::waitFor(
          commands->sendResume(QStringLiteral("tdcsNotWorking"), id, simulator->sessionInstanceId(id))));
    } else {
      for (int i = 0; i < 6; ++i) simulator->tick();
      QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shownStatus(), QString::fromStdString(schedule[0]["status"].get<std::string>()),
                              kArrival);
    // The statistics are asked for beside the schedule, on a connection of their own:
    // the schedule's answer may be shown before the stand-in has heard that request.
    QTRY_VERIFY_WITH_TIMEOUT(live->hub->requestCount("GET", QStringLiteral("/api/v3/doctor/stats")) > statsBefore,
                             kArrival);
    // One read per change, however many messages tell of it; a terminate is
    // told twice (the broker's acknowledgement, then the patient's answer),
    // which come together and make one read unless the machine is very slow.
    QVERIFY(earlierTimersFired(HomeController::kLiveChangeSettle));
    QTRY_VERIFY(live->hub->api->settled());
    const qsizetype reads = scheduleReads() - readsBefore;
    QVERIFY2(reads == 1 || (reads == 2 && change == QLatin1String("terminate")), qPrintable(QString::number(reads)));

    // Several sessions ending in the same moment: one read for all of them.
    const qsizetype burst = scheduleReads();
    for (int i = 0; i < 5; ++i) live->home->followLiveSessionChange();
    QTRY_COMPARE_WITH_TIMEOUT(scheduleReads(), burst + 1, kArrival);
    QVERIFY(earlierTimersFired(HomeController::kLiveChangeSettle));
    QTRY_VERIFY(live->hub->api->settled());
    QCOMPARE(scheduleReads(), burst + 1);
  }
};

QTEST_GUILESS_MAIN(TestLiveSessionMonitoring)
#include "tst_live_session_monitoring.moc"
