/*
 * Runs ErrorSoundService against a key-value store on disk and a player that records what it is
 * told, to pin down when the alarm sounds, when a mute holds and what outlives a restart. Before
 * each test, init() makes a new temporary directory and calls restart(), which opens the store
 * there and builds an initialized service around a new player. Tests feed the service error kinds
 * under integer card keys, then compare its own state with the player's record. The closing test
 * takes its kinds from calculatePatientErrors instead of naming them itself.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <memory>

#include "core/services/key_value_store.h"
#include "data/models/error_calculator.h"
#include "data/models/patient_detail_model.h"
#include "data/models/patient_model.h"
#include "state/alarm/error_sound_service.h"
#include "support/timer_sentinel.h"
#include "support/recording_alarm_player.h"

using Kind = EnumErrorProtocol;

namespace {

using Player = RecordingAlarmPlayer;

// Taken from the service's own constant, so direct reads and writes here reach the same entry the
// service uses while no mute owner is set.
const QString kMutedKey = QString::fromLatin1(ErrorSoundService::kMutedKey);

}  // namespace

// Outside any namespace, as the resource macro requires.
static void registerAssets() { Q_INIT_RESOURCE(assets); }

class TestErrorSoundService : public QObject {
  Q_OBJECT

 private:
  // Members are destroyed in reverse order of declaration: the service goes before the store it
  // was given by reference, and the store before the directory that holds its file. cleanup()
  // keeps the same order.
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<KeyValueStore> _store;
  std::unique_ptr<ErrorSoundService> _service;
  // Shared with the player, which the service owns after the move, so a test can still steer and
  // inspect it. It follows the player made by restart(), not one a test passes to setPlayer().
  std::shared_ptr<Player::Record> _player;

  QString storePath() const { return _dir->filePath(QStringLiteral("store.sqlite3")); }
  // An empty optional means nothing was ever written, which is different from a stored false;
  // several tests depend on telling the two apart.
  std::optional<nlohmann::json> storedMute() const { return _store->defaultBox().get(kMutedKey); }

  // A fresh process on the same store file, as after a restart.
  void restart() {
    // The service must go first because it refers to the old store. The assignment below then
    // destroys that store before the new one opens the same file.
    _service.reset();
    _store = std::make_unique<KeyValueStore>();
    QVERIFY(_store->open(storePath()));
    auto player = std::make_unique<Player>();
    // The record has to be taken now, as the player is moved into the service on the next line.
    _player = player->record();
    _service = std::make_unique<ErrorSoundService>(*_store, std::move(player));
    _service->initialize();
  }

  // Sounding, as far as both the service and the player are concerned.
  bool sounding() const { return _service->isPlaying() && _player->sounding; }
  // Not the negation of sounding(): when service and player disagree, both return false, so a test
  // asserts the one it expects.
  bool silent() const { return !_service->isPlaying() && !_player->sounding; }

 private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    restart();
  }
  void cleanup() {
    _service.reset();
    _store.reset();
    _dir.reset();
  }

  void aSoundThatFailsToPlayIsRetriedAndNeverCountsAsPlaying() {
    auto reporting = std::make_unique<Player>(std::make_shared<Player::Record>(), Player::Playback::reported);
    const std::shared_ptr<Player::Record> player = reporting->record();
    // Two failed attempts and then a success, hence the three plays awaited below. The failures
    // emit no playingChanged, so the spy counts one signal, for the change to playing.
    player->failures = 2;
    _service->setPlayer(std::move(reporting));
    _service->setPlayRetryInterval(std::chrono::milliseconds(20));
    QSignalSpy playing(_service.get(), &ErrorSoundService::playingChanged);

    _service->updatePatientErrors({EnumErrorProtocol::lowBattery}, 1);
    // Asked for, not yet heard: not playing.
    QVERIFY(!_service->isPlaying());
    QTRY_COMPARE(player->plays, 3);
    QTRY_VERIFY(_service->isPlaying());
    QCOMPARE(playing.count(), 1);

    // A sound that stops by itself while the error lasts is started again.
    player->report(AlarmPlayback::stopped);
    QVERIFY(!_service->isPlaying());
    QTRY_VERIFY(_service->isPlaying());
    QCOMPARE(player->plays, 4);

    // Cleared: silent, and no retry follows.
    _service->clearPatientErrors(1);
    QVERIFY(!_service->isPlaying());
    // The wait matches the retry interval set above, so a retry left pending by the clearing would
    // show up as a fifth play.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(20)));
    QCOMPARE(player->plays, 4);
    QVERIFY(!_service->isPlaying());
  }

  void aRefusedStartIsRetried() {
    _service->setPlayRetryInterval(std::chrono::milliseconds(20));
    _player->refusePlay = true;
    _service->updatePatientErrors({EnumErrorProtocol::lowBattery}, 1);
    QVERIFY(silent());
    _player->refusePlay = false;
    // No further update is sent after the refusal is lifted, so the sound can come only from the
    // service's own retry.
    QTRY_VERIFY(sounding());
  }

  void theLinkAlarmSoundsApartFromCardsAndLiftsTheMuteOncePerSpell() {
    _service->mute();
    _service->setLinkAlarm(true);
    QVERIFY(!_service->isMuted());
    QVERIFY(sounding());
    // The link alarm adds one to the total although no card has an error.
    QCOMPARE(_service->totalAlarms(), 1);
    // Card sets cleared by the tick leave it alone.
    _service->clearStalePatientErrors({});
    QVERIFY(sounding());
    // Muted during the spell, it stays muted until the next one.
    _service->mute();
    // Raising an alarm that is already raised starts no new spell, so the mute holds. Only after
    // the false below does the next true lift it.
    _service->setLinkAlarm(true);
    QVERIFY(_service->isMuted());
    QVERIFY(silent());
    _service->setLinkAlarm(false);
    QCOMPARE(_service->totalAlarms(), 0);
    _service->setLinkAlarm(true);
    QVERIFY(!_service->isMuted());
    QVERIFY(sounding());
    _service->setLinkAlarm(false);
    QVERIFY(silent());
  }

  void initializeReadsMuteAndReadiesPlayer() {
    QVERIFY(!_service->isMuted());
    QVERIFY(!storedMute().has_value());
    QVERIFY(_player->looping);
    QCOMPARE(_player->volume, 1.0);

    // Written straight to the store, past the running service, so the muted state after restart()
    // can come only from initialize() reading it.
    QVERIFY(_store->defaultBox().put(kMutedKey, true));
    restart();
    QVERIFY(_service->isMuted());
  }

  // The mute is the doctor's who set it: the next doctor of the machine starts
  // with the alarm on, and the first finds their mute again.
  void muteBelongsToItsDoctor() {
    _service->setMuteOwner(QStringLiteral("doc-a"));
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    QVERIFY(sounding());
    _service->mute();
    QVERIFY(silent());
    _service->setMuteOwner(QString());
    QVERIFY(!_service->isMuted());
    _service->setMuteOwner(QStringLiteral("doc-b"));
    QVERIFY(!_service->isMuted());
    // Card 1 still has its error from the first doctor's turn, so the change of owner alone brings
    // the sound back, without another update.
    QVERIFY(sounding());
    _service->setMuteOwner(QStringLiteral("doc-a"));
    QVERIFY(_service->isMuted());
    QVERIFY(silent());
    // A mute set while an owner is named is kept apart from the plain key, which stays unwritten.
    QVERIFY(!storedMute().has_value());
  }

  void kindsThatNeverSound() {
    _service->updatePatientErrors({Kind::sessionPaused, Kind::patientNotStartedSession, Kind::tdcsEnded, Kind::noError,
                                   Kind::invalidError, Kind::timeout},
                                  1);
    QCOMPARE(_service->totalAlarms(), 0);
    QVERIFY(silent());
    QCOMPARE(_player->plays, 0);
    // A card with nothing but silent kinds gets no entry at all, not an empty one.
    QVERIFY(_service->cardKeys().isEmpty());
  }

  void startsWithNewErrorAndStopsWhenAllCleared() {
    QSignalSpy playing(_service.get(), &ErrorSoundService::playingChanged);
    // Three entries make one alarm: sessionPaused does not sound, and the repeated lowBattery is
    // held once in the set.
    _service->updatePatientErrors({Kind::sessionPaused, Kind::lowBattery, Kind::lowBattery}, 1);
    QVERIFY(sounding());
    QCOMPARE(_player->source, QStringLiteral("qrc:/sounds/alarm.wav"));
    QCOMPARE(_service->totalAlarms(), 1);
    QCOMPARE(_service->alarmKindsOf(1), ErrorSoundService::KindSet{Kind::lowBattery});

    // The tick repeats the same picture every second: one start, not one per second.
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    _service->updatePatientErrors({Kind::lowBattery, Kind::sessionExpired}, 1);
    QCOMPARE(_player->plays, 1);
    QCOMPARE(_service->totalAlarms(), 2);

    // Each update replaces the card's whole set. With only a silent kind left, both earlier alarms
    // go and the player is stopped once.
    _service->updatePatientErrors({Kind::sessionPaused}, 1);
    QVERIFY(silent());
    QCOMPARE(_player->stops, 1);
    QCOMPARE(_service->totalAlarms(), 0);
    QVERIFY(_service->alarmKindsOf(1).empty());
    QCOMPARE(playing.count(), 2);
  }

  void cardsCountSeparately() {
    _service->updatePatientErrors({Kind::patientAppOffline}, 1);
    _service->updatePatientErrors({Kind::patientAppOffline}, 2);
    // The total sums over cards, so the same kind on two cards counts as two.
    QCOMPARE(_service->totalAlarms(), 2);

    _service->clearPatientErrors(1);
    QVERIFY(sounding());
    QCOMPARE(_service->totalAlarms(), 1);
    QCOMPARE(_service->cardKeys(), QSet<int>{2});

    _service->clearPatientErrors(2);
    QVERIFY(silent());
  }

  void mutedStaysSilentForKnownKinds() {
    _service->updatePatientErrors({Kind::lowBattery, Kind::patientAppOffline}, 1);
    QVERIFY(sounding());

    _service->mute();
    QVERIFY(silent());
    QCOMPARE(storedMute(), std::optional<nlohmann::json>(true));

    // Same kinds, fewer kinds, and a kind another card already had: nothing new for the card.
    _service->updatePatientErrors({Kind::lowBattery, Kind::patientAppOffline}, 1);
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    QVERIFY(_service->isMuted());
    QVERIFY(silent());
    QCOMPARE(_player->plays, 1);
    QCOMPARE(storedMute(), std::optional<nlohmann::json>(true));
  }

  void newKindLiftsTheMute() {
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    _service->mute();
    QSignalSpy muted(_service.get(), &ErrorSoundService::mutedChanged);

    _service->updatePatientErrors({Kind::lowBattery, Kind::patientAppOffline}, 1);
    QVERIFY(!_service->isMuted());
    // Lifting the mute writes false over the stored true, so a restart from here would come up
    // unmuted.
    QCOMPARE(storedMute(), std::optional<nlohmann::json>(false));
    QVERIFY(sounding());
    QCOMPARE(muted.count(), 1);

    _service->updatePatientErrors({Kind::lowBattery, Kind::patientAppOffline}, 1);
    // One play from before the mute and one when it was lifted; the repeated update adds none.
    QCOMPARE(_player->plays, 2);
    QCOMPARE(muted.count(), 1);
  }

  void aKindBackAfterClearingIsNewAgain() {
    _service->updatePatientErrors({Kind::callAssistant}, 3);
    _service->mute();
    // An empty list makes the service forget the card's kinds but leaves the mute alone. That is
    // why callAssistant counts as new when it returns.
    _service->updatePatientErrors({}, 3);
    QVERIFY(_service->isMuted());
    _service->updatePatientErrors({Kind::callAssistant}, 3);
    QVERIFY(!_service->isMuted());
    QVERIFY(sounding());
  }

  void unmuteAndToggle() {
    _service->mute();
    _service->unmute();
    QVERIFY(!_service->isMuted());
    QCOMPARE(storedMute(), std::optional<nlohmann::json>(false));
    QVERIFY(silent());

    _service->updatePatientErrors({Kind::tdcsElectrodeOpen}, 1);
    _service->toggleMute();
    QVERIFY(_service->isMuted());
    QVERIFY(silent());
    _service->toggleMute();
    QVERIFY(!_service->isMuted());
    QVERIFY(sounding());
    QCOMPARE(storedMute(), std::optional<nlohmann::json>(false));
  }

  void muteSurvivesRestart() {
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    _service->mute();
    restart();

    QVERIFY(_service->isMuted());
    // A kind that does not sound cannot lift the mute, even on a card the restarted service has
    // not seen.
    _service->updatePatientErrors({Kind::sessionPaused}, 1);
    QVERIFY(silent());
    QVERIFY(_service->isMuted());

    // Nothing is remembered across the restart, so every alarm-worthy kind is new for its card.
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    QVERIFY(!_service->isMuted());
    QVERIFY(sounding());
    restart();
    QVERIFY(!_service->isMuted());
  }

  void clearAllStopsAndKeepsTheMute() {
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    _service->updatePatientErrors({Kind::batteryCriticalLow}, 2);
    _service->clearAllErrors();
    QVERIFY(silent());
    QCOMPARE(_service->totalAlarms(), 0);
    QVERIFY(_service->cardKeys().isEmpty());
    QVERIFY(!_service->isMuted());
    QVERIFY(!storedMute().has_value());

    _service->mute();
    _service->clearAllErrors();
    QVERIFY(_service->isMuted());
  }

  void setsOfVanishedCardsAreCleared() {
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    _service->updatePatientErrors({Kind::eegNotWorking, Kind::headbandDisconnected}, 2);
    _service->updatePatientErrors({Kind::patientNotActive}, 3);

    // The argument names the cards that still exist. Cards 1 and 3 lose their sets, card 2 keeps
    // its two kinds, and 7, which has no errors, gains no entry.
    _service->clearStalePatientErrors({2, 7});
    QCOMPARE(_service->cardKeys(), QSet<int>{2});
    QCOMPARE(_service->totalAlarms(), 2);
    QVERIFY(sounding());

    _service->clearStalePatientErrors({});
    QVERIFY(silent());
    QCOMPARE(_service->totalAlarms(), 0);
  }

  void playerThatFailsIsRetried() {
    _player->refusePlay = true;
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    QVERIFY(!_service->isPlaying());
    QCOMPARE(_service->totalAlarms(), 1);

    _player->refusePlay = false;
    // The kinds are unchanged, yet the update tries the player again because the alarm is wanted
    // and not playing.
    _service->updatePatientErrors({Kind::lowBattery}, 1);
    QVERIFY(sounding());

    _player->refuseStop = true;
    _service->updatePatientErrors({}, 1);
    // A refused stop leaves the service reporting that it plays, so the next update knows there is
    // still a sound to stop.
    QVERIFY(_service->isPlaying());
    _player->refuseStop = false;
    _service->updatePatientErrors({}, 1);
    QVERIFY(silent());
  }

  void withoutPlayerUntilOneIsGiven() {
    ErrorSoundService service(*_store);
    service.initialize();
    service.updatePatientErrors({Kind::lowBattery}, 1);
    QVERIFY(!service.isPlaying());

    auto player = std::make_unique<Player>();
    const std::shared_ptr<Player::Record> given = player->record();
    // Handing over the player sets its looping and volume and starts the alarm that was raised
    // while there was none.
    service.setPlayer(std::move(player));
    QVERIFY(given->looping);
    QCOMPARE(given->volume, 1.0);
    QVERIFY(service.isPlaying());
    QVERIFY(given->sounding);

    // A replacement carries on sounding.
    auto next = std::make_unique<Player>();
    const std::shared_ptr<Player::Record> replacement = next->record();
    service.setPlayer(std::move(next));
    QVERIFY(service.isPlaying());
    QVERIFY(replacement->sounding);
  }

  // The source the service plays is compiled in, as uncompressed PCM that the player can loop.
  void alarmSoundIsBuiltIn() {
    registerAssets();
    const QString path = QString::fromLatin1(ErrorSoundService::kAlarmSource);
    QVERIFY(path.startsWith(QStringLiteral("qrc:")));
    // Dropping the first three characters turns "qrc:/..." into ":/...", the form in which QFile
    // opens compiled-in resources.
    QFile sound(path.mid(3));
    QVERIFY2(sound.open(QIODevice::ReadOnly), qPrintable(sound.fileName()));
    const QByteArray bytes = sound.readAll();
    QVERIFY(bytes.size() > 1000);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 4), QByteArray("WAVE"));
    // Bytes 20 and 21 of a canonical WAV header hold the format tag, little-endian, where 1 means
    // PCM. The explicit length keeps the zero byte, which would otherwise end the string.
    QCOMPARE(bytes.mid(20, 2), QByteArray("\x01\x00", 2));
  }

  // The home tick's path: the card's errors, their kinds, the alarm.
  void alarmFollowsTheRules() {
    const QDateTime now(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC);
    PatientInformationData card = PatientInformationData::fromData(PatientDetailModel::Data{});
    card.patientKey = 5;
    card.sessionData.edit().patientStartedSession = true;
    // Milliseconds are kept in the text because the limit is tested to the millisecond: 5000 ms of
    // silence stays quiet, 5001 ms sounds.
    card.sessionData.edit().lastOnline = now.toString(Qt::ISODateWithMs);

    const auto tick = [&](qint64 msLater) {
      QList<EnumErrorProtocol> kinds;
      for (const SessionErrorModel& error : calculatePatientErrors(card, {}, now.addMSecs(msLater))) {
        kinds.append(error.protocol);
      }
      _service->updatePatientErrors(kinds, card.patientKey);
    };

    tick(5000);
    QVERIFY(silent());
    tick(5001);
    QVERIFY(sounding());
    // The patient is heard again at 6 s, so the tick at 6000 ms sees no silence and its empty
    // result stops the alarm.
    card.sessionData.edit().lastOnline = now.addSecs(6).toString(Qt::ISODateWithMs);
    tick(6000);
    QVERIFY(silent());
  }
};

QTEST_GUILESS_MAIN(TestErrorSoundService)
#include "tst_error_sound_service.moc"
