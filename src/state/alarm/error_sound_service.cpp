/*
 * Decides whether the alarm should sound, from the alarm-worthy kinds held per card, the link
 * alarm and the mute. Changes to the kinds or the link bring _totalAlarms up to date first and
 * then lead to _playSound() or _stopSound(). With a player that reports its playback, an accepted
 * play() is only a request: _onPlayback() confirms it, and _retryTimer repeats a start that failed
 * or was never confirmed. The order matters throughout, since a player may report from inside
 * play() or stop() and _onPlayback() then reads the total and the mute.
 */
#include "state/alarm/error_sound_service.h"

#include <QLoggingCategory>
#include <QStringList>
#include <exception>
#include <numeric>

#include "core/services/key_value_store.h"
#include "data/models/error_calculator.h"

namespace {

Q_LOGGING_CATEGORY(lcAlarm, "alarm")

// Release builds stay quiet about the alarm, and do not even build the lines.
#ifndef QT_NO_DEBUG
constexpr bool kTraces = true;
void trace(const QString& line) { qCDebug(lcAlarm).noquote() << line; }
#else
constexpr bool kTraces = false;
// Still needed as a declaration: outside a template, the discarded branch of an if constexpr is
// compiled too.
[[maybe_unused]] void trace(const QString&) {}
#endif

template <class Kinds>
QString namesOf(const Kinds& kinds) {
  QStringList names;
  for (const EnumErrorProtocol kind : kinds) names.append(toWire(kind));
  return names.join(QLatin1Char(','));
}

[[maybe_unused]] QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

ErrorSoundService::ErrorSoundService(KeyValueStore& store, std::unique_ptr<AlarmPlayer> player, QObject* parent)
    : QObject(parent), _store(store), _player(std::move(player)) {
  _retryTimer.setSingleShot(true);
  connect(&_retryTimer, &QTimer::timeout, this, &ErrorSoundService::_retry);
  _listenTo(_player.get());
}

ErrorSoundService::~ErrorSoundService() {
  // _player is destroyed after the members declared below it, so a report during its destruction
  // would reach a timer and sets that are already gone.
  if (_player) _player->setPlaybackListener({});
}

void ErrorSoundService::_listenTo(AlarmPlayer* player) {
  if (player == nullptr) return;
  player->setPlaybackListener([this, player](AlarmPlayback playback) {
    // A replaced player's late reports change nothing.
    if (_player.get() == player) _onPlayback(playback);
  });
}

ErrorSoundService& ErrorSoundService::instance() {
  static ErrorSoundService service(KeyValueStore::instance());
  return service;
}

void ErrorSoundService::setPlayer(std::unique_ptr<AlarmPlayer> player) {
  _stopSound();
  // The alarm may still stand while the old player is stopped, so a stop reported at once can have
  // armed a retry; it is cancelled here.
  _retryTimer.stop();
  // _playSound() returns early while either flag is set, which would leave the new player silent.
  _requested = false;
  // The old player may not have stopped; dropping it is the only way to silence it.
  _setPlaying(false);
  if (_player) _player->setPlaybackListener({});
  _player = std::move(player);
  _listenTo(_player.get());
  if (_player) {
    _player->setLooping(true);
    _player->setVolume(kAlarmVolume);
  }
  // Starts the new player straight away if alarms are standing and not muted.
  _settle();
}

void ErrorSoundService::initialize() {
  try {
    const bool stored = _store.defaultBox().getBool(_muteKey(), false);
    if (stored != _isMuted) {
      _isMuted = stored;
      emit mutedChanged();
    }
    if (_player) {
      _player->setLooping(true);
      _player->setVolume(kAlarmVolume);
    }
  } catch (const std::exception&) {
    // Without its settings the alarm still works, unmuted.
  }
  if constexpr (kTraces) trace(QStringLiteral("Initializing. isMuted=") + flag(_isMuted));
}

// The whole set of the card is replaced, not added to. If the total is 5 and this card goes from 2
// kinds to 3, the new total is 5 - 2 + 3 = 6; a raised link alarm stays counted in it.
void ErrorSoundService::updatePatientErrors(const QList<EnumErrorProtocol>& kinds, int patientKey) {
  try {
    KindSet next;
    for (const EnumErrorProtocol kind : kinds) {
      if (isAlarmWorthy(kind)) next.insert(kind);
    }
    const auto found = _alarmKinds.find(patientKey);
    const KindSet previous = found == _alarmKinds.end() ? KindSet{} : found->second;
    // Every tick calls this for every card: the total moves by this card's change instead of
    // being summed over all the cards each time.
    const int total = _totalAlarms - static_cast<int>(previous.size()) + static_cast<int>(next.size());

    // Only kinds this card did not have before lift the mute, so an error that merely persists
    // leaves the doctor's mute alone.
    KindSet added;
    for (const EnumErrorProtocol kind : next) {
      if (!previous.contains(kind)) added.insert(kind);
    }

    // An empty set is erased rather than stored, which keeps cardKeys() to cards that have an
    // alarm.
    if (next.empty()) {
      _alarmKinds.erase(patientKey);
    } else if (next != previous) {
      _alarmKinds[patientKey] = next;
    }
    // Kept with the sets before anything below may throw.
    _totalAlarms = total;

    if (!added.empty() && _isMuted) {
      _setMuted(false);
      if constexpr (kTraces) trace(QStringLiteral("Auto-unmuted for new alarm-worthy error: ") + namesOf(added));
    }
    if constexpr (kTraces) {
      trace(QStringLiteral("patient=%1 all=%2 alarm-worthy=%3 totalAlarms=%4 isPlaying=%5 isMuted=%6 hasNewAlarm=%7")
                .arg(patientKey)
                .arg(namesOf(kinds), namesOf(next))
                .arg(total)
                .arg(flag(_isPlaying), flag(_isMuted), flag(!added.empty())));
    }

    // Repeating this on every tick does not restart a sound that is playing or requested, but does
    // try again after a refused start. Alarms under a mute need no call, as muting has already
    // stopped the sound.
    if (total >= 1 && !_isMuted) {
      _playSound();
    } else if (total == 0) {
      _stopSound();
    }
  } catch (const std::exception&) {
    // The next tick brings the whole picture again.
  }
}

void ErrorSoundService::clearPatientErrors(int patientKey) { updatePatientErrors({}, patientKey); }

void ErrorSoundService::clearStalePatientErrors(const QSet<int>& liveCardKeys) {
  // Several cards can go at once, so _settle() sums the total afresh instead of adjusting it.
  std::erase_if(_alarmKinds, [&liveCardKeys](const auto& entry) { return !liveCardKeys.contains(entry.first); });
  _settle();
}

void ErrorSoundService::clearAllErrors() {
  _alarmKinds.clear();
  // A link that is still down has to be raised again, and that counts as new and lifts the mute.
  _linkAlarm = false;
  _totalAlarms = 0;
  _stopSound();
}

void ErrorSoundService::setLinkAlarm(bool raised) {
  // Repeated reports of the same outage end here, so a doctor who mutes during it is not unmuted
  // again.
  if (_linkAlarm == raised) return;
  _linkAlarm = raised;
  if (raised && _isMuted) {
    _setMuted(false);
    if constexpr (kTraces) trace(QStringLiteral("Auto-unmuted: live monitoring interrupted"));
  }
  _settle();
}

void ErrorSoundService::toggleMute() {
  if (_isMuted) {
    unmute();
  } else {
    mute();
  }
}

void ErrorSoundService::mute() {
  // Muted before stopping: a stop reported from inside _stopSound() then finds that no sound is
  // wanted and arms no retry.
  _setMuted(true);
  _stopSound();
}

void ErrorSoundService::unmute() {
  _setMuted(false);
  if (_totalAlarms > 0) _playSound();
}

ErrorSoundService::KindSet ErrorSoundService::alarmKindsOf(int patientKey) const {
  const auto found = _alarmKinds.find(patientKey);
  return found == _alarmKinds.end() ? KindSet{} : found->second;
}

QSet<int> ErrorSoundService::cardKeys() const {
  QSet<int> keys;
  for (const auto& entry : _alarmKinds) keys.insert(entry.first);
  return keys;
}

void ErrorSoundService::_playSound() {
  // One start at a time: neither a sounding alarm nor an unconfirmed request is started again.
  if (_isPlaying || _requested || !_player) return;
  bool accepted = false;
  try {
    accepted = _player->play(QString::fromLatin1(kAlarmSource));
  } catch (const std::exception&) {
    accepted = false;
  }
  if (!accepted) {
    _retryLater(QStringLiteral("the alarm sound could not be started"));
    return;
  }
  // Without reports there is nothing to wait for, so acceptance counts as playing.
  if (!_player->reportsPlayback()) {
    _setPlaying(true);
    return;
  }
  // Playing once the player says so; a start that never comes is tried again.
  _requested = true;
  // A player may have reported the start from inside play(), and then no confirmation is awaited.
  if (!_isPlaying && _requested) _retryTimer.start(_retryInterval);
}

void ErrorSoundService::_stopSound() {
  // Comes before the early return, because a retry can be pending while nothing plays and would
  // start the sound later.
  _retryTimer.stop();
  if ((!_isPlaying && !_requested) || !_player) return;
  _requested = false;
  bool stopped = false;
  try {
    stopped = _player->stop();
  } catch (const std::exception&) {
    stopped = false;
  }
  // A sound that could not be stopped stays marked as playing, so the next _stopSound() tries
  // again.
  if (!stopped) return;
  _setPlaying(false);
}

void ErrorSoundService::_onPlayback(AlarmPlayback playback) {
  switch (playback) {
    case AlarmPlayback::playing:
      _requested = false;
      _retryTimer.stop();
      // The alarm can be cleared or muted between the request and the real start. The sound is
      // first recorded as playing, since _stopSound() does nothing when it is neither playing nor
      // requested.
      if (!_shouldSound()) {
        _setPlaying(true);
        _stopSound();
        return;
      }
      _setPlaying(true);
      return;
    case AlarmPlayback::stopped:
      _requested = false;
      _setPlaying(false);
      // A stop while the sound is still wanted was not asked for by a mute or a cleared alarm, so
      // it is started again after the interval.
      if (_shouldSound()) _retryLater(QStringLiteral("the alarm sound stopped by itself"));
      return;
    case AlarmPlayback::failed:
      _requested = false;
      _setPlaying(false);
      if (_shouldSound()) _retryLater(QStringLiteral("the alarm sound failed to load or play"));
      return;
  }
}

void ErrorSoundService::_retryLater(const QString& why) {
  qCWarning(lcAlarm).noquote() << why + QStringLiteral("; trying again in %1 ms").arg(_retryInterval.count());
  // Starting the single-shot timer again replaces a wait in progress, so at most one retry is
  // pending.
  _retryTimer.start(_retryInterval);
}

void ErrorSoundService::_retry() {
  // Mute, alarms and playback may all have changed during the wait.
  if (!_shouldSound() || _isPlaying) return;
  if (_requested) {
    // Accepted but never started: start over.
    qCWarning(lcAlarm).noquote() << QStringLiteral("the alarm sound did not start; trying again");
    // Cleared so that _playSound() below is not turned away. The result of stop() does not matter
    // here, as a fresh start follows either way.
    _requested = false;
    try {
      if (_player) _player->stop();
    } catch (const std::exception&) {
    }
  }
  _playSound();
}

void ErrorSoundService::_setPlaying(bool playing) {
  if (_isPlaying == playing) return;
  _isPlaying = playing;
  emit playingChanged();
}

QString ErrorSoundService::_muteKey() const {
  const QString key = QString::fromLatin1(kMutedKey);
  return _muteOwner.isEmpty() ? key : key + QLatin1Char(':') + _muteOwner;
}

// Loads the new owner's mute without going through _setMuted(), so switching doctors writes
// nothing. _muteOwner is set first because _muteKey() builds the key from it. The sound changes
// only if the two mutes differ.
void ErrorSoundService::setMuteOwner(const QString& ownerId) {
  if (ownerId == _muteOwner) return;
  _muteOwner = ownerId;
  bool stored = false;
  try {
    stored = _store.defaultBox().getBool(_muteKey(), false);
  } catch (const std::exception&) {
    // Without its settings the alarm sounds, unmuted.
  }
  if (stored == _isMuted) return;
  _isMuted = stored;
  emit mutedChanged();
  if (_isMuted) {
    _stopSound();
  } else if (_totalAlarms > 0) {
    _playSound();
  }
}

void ErrorSoundService::_setMuted(bool muted) {
  // The flag follows the doctor's choice even when the store cannot keep it.
  _store.defaultBox().put(_muteKey(), muted);
  if (_isMuted == muted) return;
  _isMuted = muted;
  emit mutedChanged();
}

void ErrorSoundService::_settle() {
  _totalAlarms = _sumOfAlarms();
  if (_totalAlarms >= 1 && !_isMuted) {
    _playSound();
  } else if (_totalAlarms == 0) {
    _stopSound();
  }
}

// A kind counts once for each card that has it: a raised link with cards of 2 and 1 kinds gives 1
// + 2 + 1 = 4.
int ErrorSoundService::_sumOfAlarms() const {
  return std::accumulate(_alarmKinds.begin(), _alarmKinds.end(), _linkAlarm ? 1 : 0,
                         [](int sum, const auto& entry) { return sum + static_cast<int>(entry.second.size()); });
}
