#include <QSignalSpy>
#include <QTest>

#include "live/session_command_service.h"
#include "support/live_monitoring_fixture.h"

namespace {

const QString kSurface = QStringLiteral("sessionScreen");

SessionErrorModel deviceError(int key, EnumErrorProtocol kind) {
  return SessionErrorModel(key, kind, toWire(kind), QStringLiteral("from the headband"));
}

}  // namespace

class TestHomeController : public QObject {
  Q_OBJECT
  using LiveLinkState = HomeController::LiveLinkState;

  std::unique_ptr<LiveMonitoring> live;

  PatientInformationData* admit(const QString& patientId, const QString& sessionInstanceId = QStringLiteral("si-1")) {
    const SessionTelemetryPayload payload = runningSession(sessionInstanceId);
    live->store->upsertSession(patientId, payload, kSurface, true);
    if (!live->cardAppears(patientId)) return nullptr;
    live->store->upsertSession(patientId, payload, kSurface, true);
    const bool filled = QTest::qWaitFor(
        [&] { return live->card(patientId)->sessionData.value().connectionStatus == payload.connectionStatus; });
    return filled ? live->card(patientId) : nullptr;
  }

  // The patient app leaves the session screens now.
  void leave(const QString& patientId) {
    SessionTelemetryPayload p = runningSession(QStringLiteral("si-1"));
    p.currentTask = QStringLiteral("pre_eeg");
    p.timeElapsed = 43;
    live->store->upsertSession(patientId, p, std::nullopt, false);
  }

  void tick() { finish(live->home->calculateAllPatientErrors()); }

  // Commands go out through a broker client that never connected.
  void brokerDown() {
    Registry::instance().put(
        std::make_unique<SessionCommandService>(*live->hub->mqtt, [] { return PatientHub::kDoctorId; }));
  }

  // Messages of a terminate the broker did not take; the newest must say what the card says now (else -1).
  int notDeliveredSnacks() const {
    const QString prefix = composeSnackText(QStringLiteral("Not delivered"), QString());
    QStringList said = live->hub->api->snacks.texts();
    said.removeIf([&](const QString& text) { return !text.startsWith(prefix); });
    const auto undelivered = live->home->undeliveredTerminate(LiveMonitoring::kOnline);
    if (!said.isEmpty() && undelivered &&
        said.last() != prefix + HomeController::undeliveredTerminateText(*undelivered)) {
      return -1;
    }
    return static_cast<int>(said.size());
  }

  void setRowStatus(const char* recordId, int status) { live->setListedStatus(recordId, status); }

 private slots:
  void init() {
    live = std::make_unique<LiveMonitoring>();
    live->adapter->start();
  }
  void cleanup() { live.reset(); }

  // ---- card keys ----

  void newCardKeys_data() {
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("key");
    QTest::newRow("first card") << QList<int>{} << 0 << 1;
    QTest::newRow("after 1 and 2") << QList<int>{1, 2} << 2 << 3;
    QTest::newRow("1 removed, 2 left") << QList<int>{2} << 1 << 3;
    QTest::newRow("gap below the length") << QList<int>{1, 3} << 2 << 4;
    QTest::newRow("length + 1 free") << QList<int>{7} << 1 << 2;
  }
  void newCardKeys() {
    QFETCH(QList<int>, held);
    QFETCH(int, length);
    QFETCH(int, key);
    QCOMPARE(HomeController::newPatientKey(QSet<int>(held.cbegin(), held.cend()), length), key);
  }

  void aCardAddedAfterARemovalTakesAFreeKey() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    QVERIFY(admit(LiveMonitoring::kInSession));
    QCOMPARE(live->card(LiveMonitoring::kOnline)->patientKey, 1);
    QCOMPARE(live->card(LiveMonitoring::kInSession)->patientKey, 2);
    live->home->dismissActivePatient(0);
    QVERIFY(admit(LiveMonitoring::kOffline));
    QCOMPARE(live->card(LiveMonitoring::kOffline)->patientKey, 3);
  }

  // ---- the tick: away and termination ----

  void silenceMarksAwayOnlyPastFiveSeconds_data() {
    QTest::addColumn<int>("silentMs");
    QTest::addColumn<bool>("away");
    QTest::newRow("5.000 s") << 5000 << false;
    QTest::newRow("5.001 s") << 5001 << true;
  }
  void silenceMarksAwayOnlyPastFiveSeconds() {
    QFETCH(int, silentMs);
    QFETCH(bool, away);
    QVERIFY(admit(LiveMonitoring::kOnline));
    const QDateTime last = *live->adapter->lastSessionTelemetryAt(LiveMonitoring::kOnline);
    QSignalSpy redraws(live->card(LiveMonitoring::kOnline)->sessionData.notifier(), &RxNotifier::changed);
    live->now = last.addMSecs(silentMs);
    tick();
    const auto backgroundedAt = live->card(LiveMonitoring::kOnline)->sessionData.value().backgroundedAt;
    QCOMPARE(backgroundedAt.has_value(), away);
    QCOMPARE(redraws.count(), away ? 1 : 0);
    if (away) QCOMPARE(*backgroundedAt, last);
  }

  void aCardWithoutASessionOrTelemetryIsNeverMarkedOrEnded() {
    // No session instance id yet.
    QVERIFY(admit(LiveMonitoring::kOnline, QString()));
    // Never any session telemetry: a card made by hand.
    PatientDetailModel::Data record;
    record.id = QStringLiteral("p3");
    record.patientId = LiveMonitoring::kInSession;
    PatientInformationData quiet = PatientInformationData::fromData(record);
    quiet.sessionData.edit().sessionInstanceId = QStringLiteral("si-3");
    live->home->addActivePatient(quiet);
    brokerDown();

    live->now = live->now.addSecs(600);
    tick();
    tick();
    QCOMPARE(live->home->activePatients().size(), 2);
    for (const PatientInformationData& card : live->home->activePatients()) {
      QVERIFY(!card.sessionData.value().backgroundedAt);
    }
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());
  }

  void anUndeliveredTerminateKeepsTheCardAndTriesAgain() {
    brokerDown();
    QVERIFY(admit(LiveMonitoring::kOnline));
    const QDateTime left = live->now;
    leave(LiveMonitoring::kOnline);
    QTRY_VERIFY(live->card(LiveMonitoring::kOnline)->sessionData.value().backgroundedAt);

    live->now = left.addMSecs(119999);
    tick();
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());

    live->now = left.addSecs(120);
    tick();
    QVERIFY(live->card(LiveMonitoring::kOnline));
    QVERIFY(!live->home->dismissedPatientIds().contains(LiveMonitoring::kOnline));
    QVERIFY(live->home->terminateFailedPatientIds().contains(LiveMonitoring::kOnline));
    QCOMPARE(notDeliveredSnacks(), 1);
    // It still shows its errors.
    QVERIFY(live->home->hasErrorsAtIndex(0));

    // The next tick tries again without repeating the message every second.
    live->now = left.addSecs(121);
    tick();
    QVERIFY(live->card(LiveMonitoring::kOnline));
    QCOMPARE(notDeliveredSnacks(), 1);

    // The doctor's own attempt always says how it went.
    QVERIFY(!QCoro::waitFor(live->home->terminateAndDismiss(LiveMonitoring::kOnline, QStringLiteral("si-1"))));
    QVERIFY(live->card(LiveMonitoring::kOnline));
    QCOMPARE(notDeliveredSnacks(), 2);
  }

  void aLongBrokerOutageTerminatesNothing() {
    brokerDown();
    QVERIFY(admit(LiveMonitoring::kOnline));
    QVERIFY(admit(LiveMonitoring::kInSession, QStringLiteral("si-3")));
    const QDateTime left = live->now;
    leave(LiveMonitoring::kOnline);
    QTRY_VERIFY(live->card(LiveMonitoring::kOnline)->sessionData.value().backgroundedAt);

    live->linkUp = false;
    for (int s = 1; s <= 180; s += 10) {
      live->now = left.addSecs(s);
      tick();
      QVERIFY(live->pass());
    }
    QCOMPARE(live->home->activePatients().size(), 2);
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());
    QVERIFY(!live->card(LiveMonitoring::kInSession)->sessionData.value().backgroundedAt);
    QVERIFY(live->home->sessionErrors().isEmpty());

    // Back: the two minutes start again from the moment the console can hear.
    live->linkUp = true;
    const QDateTime back = left.addSecs(180);
    live->now = back;
    tick();
    live->now = back.addMSecs(119999);
    tick();
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());
    live->now = back.addSecs(120);
    tick();
    QVERIFY(live->home->terminateFailedPatientIds().contains(LiveMonitoring::kOnline));
  }

  void aRebuildSendsTheTerminateOfAnAbandonedCardInsteadOfDroppingIt() {
    brokerDown();
    // The server lists this patient as offline, so the rebuild does not bring its card.
    QVERIFY(admit(LiveMonitoring::kOffline));
    const QDateTime left = live->now;
    SessionTelemetryPayload p = runningSession(QStringLiteral("si-1"));
    p.currentTask = QStringLiteral("pre_eeg");
    live->store->upsertSession(LiveMonitoring::kOffline, p, std::nullopt, false);
    QTRY_VERIFY(live->card(LiveMonitoring::kOffline)->sessionData.value().backgroundedAt);

    live->now = left.addSecs(150);
    finish(live->home->refreshAllComponents());
    // Kept, and the terminate went the tick's way: not acknowledged, so the card stays and says so.
    QVERIFY(live->card(LiveMonitoring::kOffline));
    QVERIFY(live->home->terminateFailedPatientIds().contains(LiveMonitoring::kOffline));
    QCOMPARE(notDeliveredSnacks(), 1);
  }

  void aRerunAfterGoingOfflineGetsACardAgain() {
    const QString id = LiveMonitoring::kOnline;
    // No "started_at": the run key alone cannot tell the two runs apart.
    const SessionTelemetryPayload run = runningSession(QStringLiteral("si-7"), std::nullopt);
    live->store->upsertSession(id, run, kSurface, true);
    QVERIFY(live->cardAppears(id));
    live->store->upsertEvent(id, SessionCompletedPayload{QStringLiteral("si-7"), false, std::nullopt});
    QTRY_COMPARE(live->home->indexOfPatient(id), -1);
    QCOMPARE(live->completions().size(), 1);

    live->store->upsertPresence(id, presence(false));
    QTRY_COMPARE(live->rowStatus(id), EnumPatientStatus::offline);
    live->store->upsertPresence(id, presence(true));
    // The completion comes again, as a retained message does: it opens nothing.
    live->store->upsertEvent(id, SessionCompletedPayload{QStringLiteral("si-7"), false, std::nullopt});
    QVERIFY(live->pass());
    QCOMPARE(live->completions().size(), 1);

    // The same session instance run again is monitored again, and its own end is announced.
    live->store->upsertSession(id, run, kSurface, true);
    QVERIFY(live->cardAppears(id));
    live->store->upsertEvent(id, SessionCompletedPayload{QStringLiteral("si-7"), false, std::nullopt});
    QTRY_COMPARE(live->home->indexOfPatient(id), -1);
    QCOMPARE(live->completions().size(), 2);
  }

  void anErrorBeforeTheCardIsFiledOnItWhenItComes() {
    const QString id = LiveMonitoring::kOnline;
    live->store->upsertEvent(id, ErrorPayload{QStringLiteral("tdcsElectrodeOpen"), QStringLiteral("Electrode open"),
                                              QStringLiteral("from the headband")});
    QVERIFY(live->pass());
    QCOMPARE(live->adapter->pendingErrorCount(id), 1);
    QVERIFY(admit(id));
    QTRY_COMPARE(live->errorsOf(id, EnumErrorProtocol::tdcsElectrodeOpen).size(), 1);
    QCOMPARE(live->errorsOf(id, EnumErrorProtocol::tdcsElectrodeOpen).first().title, QStringLiteral("Electrode open"));
    QCOMPARE(live->adapter->pendingErrorCount(id), 0);
  }

  // ---- the tick at a thousand cards ----

  // Whatever the tick spares itself with a thousand cards, a state that needs the doctor shows on the
  // last of them in the same tick (or message) as it would on a card alone: its errors, its count,
  // the alarm and the pager turning to it.
  void aSafetyStateShowsOnTheLastOfAThousandCardsAtOnce_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("kind");  // the error the card shows after one tick; -1: none, the link is lost
    QTest::addColumn<QString>("title");
    const auto row = [](const char* name, EnumErrorProtocol kind, const QString& title) {
      QTest::newRow(name) << QString::fromLatin1(name) << static_cast<int>(enumIndex(kind)) << title;
    };
    row("device error", EnumErrorProtocol::tdcsOverCurrentTriggered, QStringLiteral("Error 111: over current"));
    row("app left the session screens", EnumErrorProtocol::patientAppBackgrounded,
        QStringLiteral("Patient App Not in Foreground"));
    row("silent past five seconds", EnumErrorProtocol::patientAppBackgrounded,
        QStringLiteral("Patient App Not in Foreground"));
    row("away for 112 s", EnumErrorProtocol::patientAppBackgrounded, QStringLiteral("Session Ending in 8s"));
    row("away for two minutes", EnumErrorProtocol::patientAppBackgrounded, QStringLiteral("Terminating Session\u2026"));
    QTest::newRow("link lost") << QStringLiteral("link lost") << -1 << QString();
  }
  void aSafetyStateShowsOnTheLastOfAThousandCardsAtOnce() {
    QFETCH(QString, state);
    QFETCH(int, kind);
    QFETCH(QString, title);
    const QString id = LiveMonitoring::kOnline;
    brokerDown();
    LiveLinkState link = LiveLinkState::healthy;
    live->home->setLinkProbe({[&link] { return link; }, [] { return std::optional<QDateTime>(); }, {}});
    QVERIFY(admit(id));

    // 999 cards in front of it, running sessions of their own, every tenth with a tDCS end (it needs
    // the doctor but sounds no alarm).
    QList<PatientInformationData> cards;
    for (int n = 0; n < 999; ++n) {
      PatientDetailModel::Data record;
      record.id = QStringLiteral("rec-%1").arg(n);
      record.patientId = QStringLiteral("PT-%1").arg(9000 + n);
      PatientInformationData card = PatientInformationData::fromData(record);
      card.patientKey = 100 + n;
      card.sessionData.edit() = live->card(id)->sessionData.value();
      card.sessionData.edit().sessionInstanceId = QStringLiteral("si-f%1").arg(n);
      cards << card;
      if (n % 10 == 0) live->home->upsertSessionError(deviceError(card.patientKey, EnumErrorProtocol::tdcsEnded));
    }
    cards << *live->card(id);
    live->home->setActivePatients(cards);
    const int last = 999;
    const int key = live->card(id)->patientKey;
    QCOMPARE(live->home->indexOfPatient(id), last);
    tick();
    QVERIFY(!live->home->errorCounts().contains(key));
    QCOMPARE(live->home->errorCounts().size(), 100);
    QVERIFY(!live->alarmPlaying);
    live->home->setGoToSessionIndex(-1);

    const QDateTime start = live->now;
    if (state == QLatin1String("device error")) {
      live->store->upsertEvent(id, ErrorPayload{toWire(EnumErrorProtocol::tdcsOverCurrentTriggered), title,
                                                QStringLiteral("from the headband")});
      // Filed with the message itself, before any tick.
      QTRY_COMPARE(live->errorsOf(id, EnumErrorProtocol::tdcsOverCurrentTriggered).size(), 1);
    } else if (state == QLatin1String("app left the session screens")) {
      leave(id);
      // Marked away by the message itself.
      QTRY_VERIFY(live->card(id)->sessionData.value().backgroundedAt);
    } else if (state == QLatin1String("silent past five seconds")) {
      live->now = start.addMSecs(5001);
    } else if (state == QLatin1String("away for 112 s") || state == QLatin1String("away for two minutes")) {
      leave(id);
      QTRY_VERIFY(live->card(id)->sessionData.value().backgroundedAt);
      live->now = start.addSecs(state == QLatin1String("away for 112 s") ? 112 : 120);
    } else {
      link = LiveLinkState::unhealthy;
    }
    tick();

    QCOMPARE(live->home->indexOfPatient(id), last);
    if (kind < 0) {
      QVERIFY(live->home->liveMonitoringInterrupted());
      QVERIFY(live->card(id)->liveDataStaleSince.value());
      QVERIFY(live->sound->isLinkAlarmRaised());
      QVERIFY(live->alarmPlaying);
      return;
    }
    const auto expected = static_cast<EnumErrorProtocol>(kind);
    QVERIFY(live->home->errorCounts().value(key) > 0);
    const QList<SessionErrorModel> shown = live->home->cardErrors(last, live->now);
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [&](const SessionErrorModel& error) {
      return error.protocol == expected && error.title == title;
    }));
    QVERIFY(live->sound->alarmKindsOf(key).contains(expected));
    QVERIFY(live->alarmPlaying);
    QCOMPARE(live->home->goToSessionIndex(), last);
    // Away for two minutes: the session is ended in that same tick (here the broker cannot take it).
    if (state == QLatin1String("away for two minutes")) QVERIFY(live->home->terminateFailedPatientIds().contains(id));
  }

  // ---- the tick: counts, pager and alarm ----

  void thePagerTurnsToTheFirstCardWhoseErrorsAppear() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    QVERIFY(admit(LiveMonitoring::kInSession, QStringLiteral("si-3")));
    const int first = live->card(LiveMonitoring::kOnline)->patientKey;
    const int second = live->card(LiveMonitoring::kInSession)->patientKey;
    tick();
    QCOMPARE(live->home->goToSessionIndex(), -1);
    QVERIFY(live->home->errorCounts().isEmpty());

    live->home->upsertSessionError(deviceError(second, EnumErrorProtocol::lowBattery));
    live->home->upsertSessionError(deviceError(first, EnumErrorProtocol::tdcsEnded));
    tick();
    QCOMPARE(live->home->goToSessionIndex(), 0);
    QCOMPARE(live->home->errorCounts(), (QMap<int, int>{{first, 1}, {second, 1}}));
    QVERIFY(live->home->hasErrorsAtIndex(1));

    live->home->setGoToSessionIndex(-1);
    tick();
    QCOMPARE(live->home->goToSessionIndex(), -1);

    // Errors that drop to none and come back are news again.
    live->home->removeSessionErrors(second);
    tick();
    QVERIFY(!live->home->hasErrorsAtIndex(1));
    live->home->upsertSessionError(deviceError(second, EnumErrorProtocol::lowBattery));
    tick();
    QCOMPARE(live->home->goToSessionIndex(), 1);
  }

  // A notice such as "not started" is no reason to pull the doctor away from another card; a problem
  // that comes on a card already showing a notice is news all the same.
  void onlyWhatNeedsTheDoctorTurnsThePager() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    QVERIFY(admit(LiveMonitoring::kInSession, QStringLiteral("si-3")));
    const int first = live->card(LiveMonitoring::kOnline)->patientKey;
    const int second = live->card(LiveMonitoring::kInSession)->patientKey;
    live->home->upsertSessionError(deviceError(second, EnumErrorProtocol::patientNotStartedSession));
    tick();
    QCOMPARE(live->home->goToSessionIndex(), -1);
    QCOMPARE(live->home->errorCounts().value(second), 1);

    live->home->upsertSessionError(deviceError(second, EnumErrorProtocol::tdcsNotWorking));
    tick();
    QCOMPARE(live->home->goToSessionIndex(), 1);
    live->home->setGoToSessionIndex(-1);

    live->home->upsertSessionError(deviceError(first, EnumErrorProtocol::patientNotStartedSession));
    tick();
    QCOMPARE(live->home->goToSessionIndex(), -1);
  }

  // Cards are looked up by id for every live message through an index; whatever order cards join,
  // leave, come back, are dismissed or rebuilt in, each lookup answers as a scan of the cards would.
  void cardLookupsFollowEveryChangeOfTheCards_data() {
    QTest::addColumn<QString>("steps");
    // j: join the next patient; l: remove the oldest by id; r: rejoin the last removed;
    // d: dismiss the card in the middle; b: rebuild (a new list: in reverse, some gone, some new).
    QTest::newRow("joins only") << "j";
    QTest::newRow("join, leave") << "jjl";
    QTest::newRow("leave and rejoin") << "jjlr";
    QTest::newRow("dismiss in the middle") << "jjjd";
    QTest::newRow("rebuild after changes") << "jjlrdb";
    QTest::newRow("everything, twice") << "jjlrdbjldrb";
  }
  void cardLookupsFollowEveryChangeOfTheCards() {
    QFETCH(QString, steps);
    constexpr int kPatients = 1000;
    HomeController& home = *live->home;
    const auto idOf = [](int n) { return QStringLiteral("PT-%1").arg(n); };
    const auto cardOf = [&](int n) {
      PatientDetailModel::Data record;
      record.id = QStringLiteral("rec-%1").arg(n);
      record.patientId = idOf(n);
      return PatientInformationData::fromData(record);
    };
    int next = 0;
    QList<int> removed;
    // The reference: a plain scan of the cards as they stand.
    const auto scan = [&](const QString& id) {
      const auto& cards = home.activePatients();
      for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i].patientId() == id) return static_cast<int>(i);
      }
      return -1;
    };
    const auto agree = [&]() {
      // Newest first: a patient that just came is looked up before any other.
      for (int n = next - 1; n >= 0; --n) {
        const QString id = idOf(n);
        if (home.indexOfPatient(id) != scan(id)) return false;
        PatientInformationData* found = home.findActivePatient(id);
        if ((found == nullptr) != (scan(id) < 0) || (found != nullptr && found->patientId() != id)) return false;
      }
      return home.indexOfPatient(QStringLiteral("PT-none")) == -1;
    };
    for (const QChar step : steps) {
      switch (step.toLatin1()) {
        case 'j':
          for (int i = 0; i < kPatients / 4; ++i) home.addActivePatient(cardOf(next++));
          break;
        case 'l':
          for (int i = 0; i < 50 && !home.activePatients().isEmpty(); ++i) {
            const QString id = home.activePatients().first().patientId();
            removed << id.mid(3).toInt();
            home.removeActivePatientsOf(id);
          }
          break;
        case 'r':
          for (const int n : std::exchange(removed, {})) home.addActivePatient(cardOf(n));
          break;
        case 'd':
          home.dismissActivePatient(static_cast<int>(home.activePatients().size() / 2));
          break;
        case 'b': {
          QList<PatientInformationData> rebuilt(home.activePatients().crbegin(), home.activePatients().crend());
          rebuilt.remove(0, qMin<qsizetype>(10, rebuilt.size()));
          for (int i = 0; i < 10; ++i) rebuilt.insert(i * 3, cardOf(next++));
          home.setActivePatients(std::move(rebuilt));
          break;
        }
      }
      QVERIFY2(agree(), qPrintable(QStringLiteral("after step %1").arg(step)));
    }
  }

  void theAlarmFollowsTheCardsThatExist() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    const int key = live->card(LiveMonitoring::kOnline)->patientKey;
    live->home->upsertSessionError(deviceError(key, EnumErrorProtocol::tdcsEnded));
    tick();
    QVERIFY(!live->alarmPlaying);
    live->home->upsertSessionError(deviceError(key, EnumErrorProtocol::tdcsNotWorking));
    tick();
    QVERIFY(live->alarmPlaying);
    live->home->removeSessionErrors(key);
    tick();
    QVERIFY(!live->alarmPlaying);

    // A set left behind for a card that is gone (removed by any road) ends on the next tick.
    live->sound->updatePatientErrors({EnumErrorProtocol::patientAppOffline}, key + 40);
    QVERIFY(live->alarmPlaying);
    tick();
    QVERIFY(!live->alarmPlaying);
    QCOMPARE(live->sound->totalAlarms(), 0);
  }

  void outOfRangePositionsAreNoError_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("-1") << -1;
    QTest::newRow("length") << 1;
  }
  void outOfRangePositionsAreNoError() {
    QFETCH(int, position);
    QVERIFY(admit(LiveMonitoring::kOnline));
    live->home->upsertSessionError(deviceError(1, EnumErrorProtocol::lowBattery));
    tick();
    QVERIFY(!live->home->hasErrorsAtIndex(position));
    live->home->dismissActivePatient(position);
    QCOMPARE(live->home->activePatients().size(), 1);
    QCOMPARE(live->home->sessionErrors().size(), 1);
  }

  void dismissingACardTakesItsErrorsAndAlarm() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    QVERIFY(admit(LiveMonitoring::kInSession, QStringLiteral("si-3")));
    live->home->upsertSessionError(deviceError(1, EnumErrorProtocol::lowBattery));
    live->home->upsertSessionError(deviceError(2, EnumErrorProtocol::lowBattery));
    tick();
    QCOMPARE(live->sound->totalAlarms(), 2);
    live->home->dismissActivePatient(0);
    QCOMPARE(live->home->activePatients().size(), 1);
    QCOMPARE(live->home->sessionErrors().size(), 1);
    QCOMPARE(live->home->sessionErrors().first().patientKey, 2);
    QCOMPARE(live->sound->totalAlarms(), 1);
  }

  // ---- the rebuild ----

  void theRebuildKeepsKeysAndLiveStateAndWhatOnlyTheLinkKnows() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    // Known to the live link only: its list row reads offline.
    QVERIFY(admit(LiveMonitoring::kOffline, QStringLiteral("si-9")));
    const Rx<SessionData> liveState = live->card(LiveMonitoring::kOnline)->sessionData;
    QSignalSpy loading(live->home, &HomeController::isLoadingChanged);

    finish(live->home->getPatients());
    QCOMPARE(loading.count(), 2);
    QVERIFY(!live->home->isLoading());
    const auto& cards = live->home->activePatients();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards.at(0).patientId(), LiveMonitoring::kOnline);
    QCOMPARE(cards.at(0).patientKey, 1);
    QVERIFY(cards.at(0).sessionData.sharesWith(liveState));
    QCOMPARE(cards.at(1).patientId(), LiveMonitoring::kInSession);
    QCOMPARE(cards.at(1).patientKey, 3);
    QCOMPARE(cards.at(2).patientId(), LiveMonitoring::kOffline);
    QCOMPARE(cards.at(2).patientKey, 2);
    QCOMPARE(cards.at(2).sessionData.value().sessionInstanceId, QStringLiteral("si-9"));
    // Nobody's record became the open patient.
    QVERIFY(!live->patients().selectedPatient());
  }

  void theRebuildKeepsACardTheServerNoLongerLists() {
    QVERIFY(admit(LiveMonitoring::kOffline, QStringLiteral("si-9")));
    live->card(LiveMonitoring::kOffline)->sessionData.edit().backgroundedAt = live->now.addSecs(-120);
    finish(live->home->getPatients());
    // Away two minutes by the card, but not two minutes heard: kept, nothing sent.
    QVERIFY(live->card(LiveMonitoring::kOffline));
    QCOMPARE(live->home->activePatients().size(), 2);
    QVERIFY(live->home->terminateFailedPatientIds().isEmpty());
  }

  void aDismissedPatientReturnsOnlyAfterBeingSeenOffline() {
    live->home->addDismissedPatientId(LiveMonitoring::kOnline);
    finish(live->home->getPatients());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);

    setRowStatus("p2", 0);
    finish(live->home->getPatients());
    QVERIFY(!live->home->dismissedPatientIds().contains(LiveMonitoring::kOnline));
    setRowStatus("p2", 2);
    finish(live->home->getPatients());
    QVERIFY(live->home->indexOfPatient(LiveMonitoring::kOnline) >= 0);
  }

  // An app that is only online runs no session (its last one completed or was
  // ended): a card for it would say "Session not started yet" and have the
  // doctor ask for another one. The link brings the card once a session runs.
  void onlyASessionTheListNamesMakesACard() {
    finish(live->home->getPatients());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QVERIFY(live->home->indexOfPatient(LiveMonitoring::kInSession) >= 0);

    // The session the list named ended with no word on the link; the next list says so.
    setRowStatus("p3", 1);
    finish(live->home->getPatients());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kInSession), -1);
    QVERIFY(live->home->activePatients().isEmpty());
  }

  void aRecordThatCannotBeHadAddsNoCard() {
    setRowStatus("p2", 2);
    live->hub->backend().script("GET", QStringLiteral("/api/v3/patient/doc/p3"),
                                StandInBackend::failure(500, "Internal error"));
    finish(live->home->getPatients());
    QCOMPARE(live->home->activePatients().size(), 1);
    QCOMPARE(live->home->activePatients().first().patientId(), LiveMonitoring::kOnline);
  }

  void theRebuildSwapsInOneChangeAndLosesNothingMeanwhile() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    QVERIFY(admit(LiveMonitoring::kOffline, QStringLiteral("si-9")));
    const int key = live->card(LiveMonitoring::kOnline)->patientKey;
    // Slow record answers keep the rebuild waiting while the link speaks.
    StandInBackend::Answer slow = StandInBackend::ok(live->hub->patients.records.value(QStringLiteral("p2")));
    slow.delayMs = 300;
    live->hub->backend().script("GET", QStringLiteral("/api/v3/patient/doc/p2"), slow, 1);
    QList<qsizetype> sizes;
    connect(live->home, &HomeController::activePatientsChanged, this,
            [&] { sizes << live->home->activePatients().size(); });

    bool done = false;
    QCoro::connect(live->home->getPatients(), this, [&] { done = true; });
    // Past the list load, into the record fetches.
    QTRY_VERIFY(live->home->isLoading() && !live->patients().listPatientData().isEmpty());
    live->store->upsertEvent(LiveMonitoring::kOnline,
                             ErrorPayload{QStringLiteral("lowBattery"), QStringLiteral("Battery low"), QString()});
    live->store->upsertPresence(LiveMonitoring::kOffline, presence(false));
    QTRY_COMPARE(live->home->sessionErrors().size(), 1);
    QTRY_COMPARE(live->home->indexOfPatient(LiveMonitoring::kOffline), -1);
    QVERIFY(!done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

    // Only one change made by the rebuild, and the list never went empty.
    QCOMPARE(sizes, (QList<qsizetype>{1, 2}));
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOffline), -1);
    QCOMPARE(live->card(LiveMonitoring::kOnline)->patientKey, key);
    QCOMPARE(live->home->sessionErrors().size(), 1);
    QCOMPARE(live->home->sessionErrors().first().patientKey, key);
  }

  void cleanupDropsErrorsOfKeysWithoutACard() {
    QVERIFY(admit(LiveMonitoring::kOnline));
    live->home->upsertSessionError(deviceError(1, EnumErrorProtocol::lowBattery));
    live->home->upsertSessionError(deviceError(5, EnumErrorProtocol::lowBattery));
    live->home->cleanupInvalidErrors();
    QCOMPARE(live->home->sessionErrors().size(), 1);
    QCOMPARE(live->home->sessionErrors().first().patientKey, 1);
  }
};

QTEST_GUILESS_MAIN(TestHomeController)
#include "tst_home_controller.moc"
