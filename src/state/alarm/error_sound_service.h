#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/utils/enums.h"

class KeyValueStore;

// What really happened to the sound after play() or stop().
enum class AlarmPlayback { playing, stopped, failed };

// Whatever makes the alarm audible. The service drives it and never asks it
// for its state, so a stand-in needs no sound card.
class AlarmPlayer {
 public:
  using PlaybackListener = std::function<void(AlarmPlayback)>;

  virtual ~AlarmPlayer() = default;
  // A player that reports its playback tells the listener when the sound
  // really starts, stops or fails; the alarm counts as playing only then.
  // One that does not counts as playing once play() has accepted.
  virtual bool reportsPlayback() const { return false; }
  virtual void setPlaybackListener(PlaybackListener listener) { Q_UNUSED(listener); }
  // Every later play() repeats the sound until stop().
  virtual void setLooping(bool looping) = 0;
  // 0.0 silent to 1.0 full.
  virtual void setVolume(double volume) = 0;
  // Starts the sound at source; false when it could not be started.
  virtual bool play(const QString& source) = 0;
  // False when it could not be stopped.
  virtual bool stop() = 0;
};

// The looping alarm of the home page: it sounds while any session card has an
// alarm-worthy error, unless the doctor muted it. A kind that is new for a
// card lifts the mute, so a muted console still hears of a new problem. The
// mute belongs to the doctor who set it: it is kept in the default box under
// "error_sound_muted:" + that doctor's id ("error_sound_muted" while nobody
// is signed in), so the next doctor of the machine starts with the alarm on.
//
// Every call completes before it returns: with nothing to wait for, a tick,
// a removal and a toggle can never interleave halfway through an update.
class ErrorSoundService final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool muted READ isMuted NOTIFY mutedChanged)
  Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)

 public:
  static constexpr char kMutedKey[] = "error_sound_muted";
  static constexpr char kAlarmSource[] = "qrc:/sounds/alarm.wav";
  static constexpr double kAlarmVolume = 1.0;
  // Wait before a failed or unconfirmed start of the sound is tried again.
  static constexpr std::chrono::milliseconds kPlayRetryInterval{2000};

  using KindSet = std::set<EnumErrorProtocol>;

  // player: may be none, and then the alarm stays silent until setPlayer().
  explicit ErrorSoundService(KeyValueStore& store, std::unique_ptr<AlarmPlayer> player = nullptr,
                             QObject* parent = nullptr);
  ~ErrorSoundService() override;

  // The one instance of the process, on the application's store; silent
  // until the application hands it a player.
  static ErrorSoundService& instance();

  // Stops the old player if it was playing and carries the alarm on with the new one.
  void setPlayer(std::unique_ptr<AlarmPlayer> player);

  // Reads the stored mute (missing: not muted) and readies the player.
  void initialize();
  // Replaces the card's alarm-worthy kinds with those among kinds; may lift
  // the mute; starts or stops the sound.
  void updatePatientErrors(const QList<EnumErrorProtocol>& kinds, int patientKey);
  void clearPatientErrors(int patientKey);
  // Drops the sets of every card whose key is not among liveCardKeys, so the
  // alarm never outlives the cards it was raised for.
  void clearStalePatientErrors(const QSet<int>& liveCardKeys);
  // Forgets every card and stops the sound; the mute stays as it is.
  void clearAllErrors();
  // The console cannot hear its patients: counts as one alarm of its own,
  // apart from every card. Raising it anew lifts the mute, as a new kind does.
  void setLinkAlarm(bool raised);
  bool isLinkAlarmRaised() const { return _linkAlarm; }
  void setPlayRetryInterval(std::chrono::milliseconds interval) { _retryInterval = interval; }
  // The signed-in doctor's id, empty while nobody is: the mute becomes that doctor's own.
  void setMuteOwner(const QString& ownerId);
  void toggleMute();
  void mute();
  void unmute();

  bool isMuted() const { return _isMuted; }
  bool isPlaying() const { return _isPlaying; }
  int totalAlarms() const { return _totalAlarms; }
  // The card's alarm-worthy kinds now; empty for a card without any.
  KindSet alarmKindsOf(int patientKey) const;
  // Keys of the cards that hold at least one alarm-worthy kind.
  QSet<int> cardKeys() const;

 signals:
  void mutedChanged();
  void playingChanged();

 private:
  void _playSound();
  void _stopSound();
  void _onPlayback(AlarmPlayback playback);
  void _setPlaying(bool playing);
  bool _shouldSound() const { return _totalAlarms >= 1 && !_isMuted; }
  void _retryLater(const QString& why);
  void _retry();
  void _listenTo(AlarmPlayer* player);
  void _setMuted(bool muted);
  QString _muteKey() const;
  // After the sets changed without a new kind: silence when none is left.
  void _settle();
  int _sumOfAlarms() const;

  KeyValueStore& _store;
  std::unique_ptr<AlarmPlayer> _player;
  bool _isPlaying = false;
  // play() accepted; the player has not yet said whether the sound started.
  bool _requested = false;
  bool _linkAlarm = false;
  bool _isMuted = false;
  QString _muteOwner;
  QTimer _retryTimer;
  std::chrono::milliseconds _retryInterval = kPlayRetryInterval;
  // The link alarm plus the sizes of all the sets; every change of either keeps it so.
  int _totalAlarms = 0;
  std::map<int, KindSet> _alarmKinds;
};
