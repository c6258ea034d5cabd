/*
 * Decides when the alarm sounds, from the set of alarm-worthy error kinds kept for each patient
 * key. updatePatientErrors() replaces one patient's set, lifts the mute if a kind is new, and
 * starts or stops the player by the total over the patients. Changes that can add no kind, such as
 * dropping stale patients or swapping the player, go through _settle(), which does not touch the
 * mute. _isPlaying changes to true only once the player has confirmed the start, and the mute flag
 * is also kept in the store's default box.
 */
#include "core/services/error_sound_service.h"

#include <QLoggingCategory>
#include <QStringList>
#include <exception>
#include <numeric>

#include "core/services/key_value_store.h"
#include "core/utils/error_calculator.h"

namespace {

// Release builds stay quiet about the alarm, and do not even build the lines.
#ifndef QT_NO_DEBUG
constexpr bool kTraces = true;
Q_LOGGING_CATEGORY(lcAlarm, "alarm")
void trace(const QString& line) { qCDebug(lcAlarm).noquote() << line; }
#else
constexpr bool kTraces = false;
// The empty version is still needed: outside templates, the discarded branch of an "if constexpr"
// is compiled, so the name must exist.
void trace(const QString&) {}
#endif

template <class Kinds>
QString namesOf(const Kinds& kinds) {
  QStringList names;
  for (const EnumErrorProtocol kind : kinds) names.append(toWire(kind));
  return names.join(QLatin1Char(','));
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

ErrorSoundService::ErrorSoundService(KeyValueStore& store, std::unique_ptr<AlarmPlayer> player, QObject* parent)
    : QObject(parent), _store(store), _player(std::move(player)) {}

ErrorSoundService::~ErrorSoundService() = default;

ErrorSoundService& ErrorSoundService::instance() {
  static ErrorSoundService service(KeyValueStore::instance());
  return service;
}

void ErrorSoundService::setPlayer(std::unique_ptr<AlarmPlayer> player) {
  // The old player has to be stopped while it is still held, before the new one replaces it.
  _stopSound();
  if (_isPlaying) {
    // The old player would not stop; dropping it is the only way to silence it.
    _isPlaying = false;
    emit playingChanged();
  }
  _player = std::move(player);
  if (_player) {
    _player->setLooping(true);
    _player->setVolume(kAlarmVolume);
  }
  // Starts the sound on the new player at once if alarms are pending and the mute is off.
  _settle();
}

void ErrorSoundService::initialize() {
  try {
    const bool stored = _store.defaultBox().getBool(QString::fromLatin1(kMutedKey), false);
    // The flag is set directly and not through _setMuted(), which would write the value just read
    // back to the store.
    if (stored != _isMuted) {
      _isMuted = stored;
      emit mutedChanged();
    }
    // Covers a player handed to the constructor, which sets neither looping nor volume.
    if (_player) {
      _player->setLooping(true);
      _player->setVolume(kAlarmVolume);
    }
  } catch (const std::exception&) {
    // Without its settings the alarm still works, unmuted.
  }
  if constexpr (kTraces) trace(QStringLiteral("Initializing. isMuted=") + flag(_isMuted));
}

void ErrorSoundService::updatePatientErrors(const QList<EnumErrorProtocol>& kinds, int patientKey) {
  try {
    KindSet next;
    for (const EnumErrorProtocol kind : kinds) {
      if (isAlarmWorthy(kind)) next.insert(kind);
    }
    const auto found = _alarmKinds.find(patientKey);
    // A copy, because the stored set is erased or overwritten below before the function is done.
    const KindSet previous = found == _alarmKinds.end() ? KindSet{} : found->second;

    // Only kinds missing from the patient's last set count as new. Going from {A} to {A, B} adds B
    // and lifts a mute; going from {A, B} to {A} adds nothing and leaves the mute as it was. A
    // kind that went away and comes back is new again.
    KindSet added;
    for (const EnumErrorProtocol kind : next) {
      if (!previous.contains(kind)) added.insert(kind);
    }

    // Empty sets are not kept, so cardKeys() names just the patients that have an alarm.
    if (next.empty()) {
      _alarmKinds.erase(patientKey);
    } else {
      _alarmKinds[patientKey] = next;
    }
    const int total = _sumOfAlarms();

    // This has to come before the decision to play, so that a new kind is heard in the same call
    // even if the sound was muted.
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

    // Since _isPlaying reflects what the player confirmed, a start or stop that failed is tried
    // again on the next update.
    if (total >= 1 && !_isPlaying && !_isMuted) {
      _playSound();
    } else if (total == 0 && _isPlaying) {
      _stopSound();
    }
    _totalAlarms = total;
  } catch (const std::exception&) {
    // The next tick brings the whole picture again.
  }
}

// An empty list erases the patient's entry, and the sound stops if no other patient has an alarm.
void ErrorSoundService::clearPatientErrors(int patientKey) { updatePatientErrors({}, patientKey); }

void ErrorSoundService::clearStalePatientErrors(const QSet<int>& liveCardKeys) {
  // Patients whose cards are gone would otherwise keep the alarm running, as no further update
  // would arrive to clear them.
  std::erase_if(_alarmKinds, [&liveCardKeys](const auto& entry) { return !liveCardKeys.contains(entry.first); });
  _settle();
}

void ErrorSoundService::clearAllErrors() {
  _alarmKinds.clear();
  _totalAlarms = 0;
  _stopSound();
}

void ErrorSoundService::toggleMute() {
  if (_isMuted) {
    unmute();
  } else {
    mute();
  }
}

void ErrorSoundService::mute() {
  // The alarm sets and their total are left untouched, which is what lets unmute() resume the
  // sound.
  _setMuted(true);
  if (_isPlaying) _stopSound();
}

void ErrorSoundService::unmute() {
  _setMuted(false);
  if (_totalAlarms > 0 && !_isPlaying) _playSound();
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
  // Without a player the flag stays false, so setPlayer() can start the pending alarm later.
  if (_isPlaying || !_player) return;
  bool started = false;
  try {
    started = _player->play(QString::fromLatin1(kAlarmSource));
  } catch (const std::exception&) {
    started = false;
  }
  // An exception counts as a refusal to start. The flag and the signal are left alone, so
  // listeners are not told of a sound that is not there.
  if (!started) return;
  _isPlaying = true;
  emit playingChanged();
}

void ErrorSoundService::_stopSound() {
  if (!_isPlaying || !_player) return;
  bool stopped = false;
  try {
    stopped = _player->stop();
  } catch (const std::exception&) {
    stopped = false;
  }
  // If the player did not stop, _isPlaying stays true and a later call can try again.
  if (!stopped) return;
  _isPlaying = false;
  emit playingChanged();
}

void ErrorSoundService::_setMuted(bool muted) {
  // The flag follows the doctor's choice even when the store cannot keep it.
  _store.defaultBox().put(QString::fromLatin1(kMutedKey), muted);
  if (_isMuted == muted) return;
  _isMuted = muted;
  emit mutedChanged();
}

void ErrorSoundService::_settle() {
  _totalAlarms = _sumOfAlarms();
  if (_totalAlarms >= 1 && !_isPlaying && !_isMuted) {
    _playSound();
  } else if (_totalAlarms == 0 && _isPlaying) {
    _stopSound();
  }
}

int ErrorSoundService::_sumOfAlarms() const {
  // Counts kinds per patient, so the same kind on two patients counts twice: sets of 2 and 1 give
  // 3.
  return std::accumulate(_alarmKinds.begin(), _alarmKinds.end(), 0,
                         [](int sum, const auto& entry) { return sum + static_cast<int>(entry.second.size()); });
}
