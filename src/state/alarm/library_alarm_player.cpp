/*
 * Forwards alarm calls to a player obtained from a loader, and keeps the last listener, loop flag
 * and volume so that settings made while no player exists are not lost. play() goes through
 * _load(), which tries the loader again and replays those settings before the sound starts. The
 * setters and stop() do not try to load.
 */
#include "state/alarm/library_alarm_player.h"

#include "core/utils/app_logger.h"

#ifdef OVRA_ALARM_LIBRARY
#include <dlfcn.h>

#include "platform/sibling_library.h"
#else
#include "state/alarm/qt_alarm_player.h"
#endif

namespace {
const QString kTag = QStringLiteral("ALARM");
}  // namespace

LibraryAlarmPlayer::LibraryAlarmPlayer(Loader loader) : _loader(std::move(loader)) { _load(); }

std::unique_ptr<AlarmPlayer> LibraryAlarmPlayer::loadShipped() {
#ifdef OVRA_ALARM_LIBRARY
  // Static, so a library once opened serves later calls, while a failed attempt leaves it null and
  // the next call tries again.
  static void* library = nullptr;
  QString failure;
  if (library == nullptr) library = openSiblingLibrary(OVRA_ALARM_LIBRARY, &failure);
  if (library == nullptr) {
    AppLogger::error(kTag, QStringLiteral("the alarm sound's library could not be loaded: ") + failure);
    return nullptr;
  }
  using Make = AlarmPlayer* (*)();
  const auto make = reinterpret_cast<Make>(dlsym(library, "ovraMakeAlarmPlayer"));
  if (make == nullptr) {
    AppLogger::error(kTag, QStringLiteral("the alarm sound's library has no player"));
    return nullptr;
  }
  return std::unique_ptr<AlarmPlayer>(make());
#else
  return std::make_unique<QtAlarmPlayer>();
#endif
}

bool LibraryAlarmPlayer::_load() {
  if (_player) return true;
  _player = _loader ? _loader() : nullptr;
  if (!_player) return false;
  // Hands on just what was asked for: after setVolume(0.5) without a player, the new one gets 0.5
  // but keeps its own loop mode.
  if (_listener) _player->setPlaybackListener(_listener);
  if (_looping) _player->setLooping(*_looping);
  if (_volume) _player->setVolume(*_volume);
  return true;
}

void LibraryAlarmPlayer::setPlaybackListener(PlaybackListener listener) {
  _listener = std::move(listener);
  if (_player) _player->setPlaybackListener(_listener);
}

void LibraryAlarmPlayer::setLooping(bool looping) {
  _looping = looping;
  if (_player) _player->setLooping(looping);
}

void LibraryAlarmPlayer::setVolume(double volume) {
  _volume = volume;
  if (_player) _player->setVolume(volume);
}

bool LibraryAlarmPlayer::play(const QString& source) { return _load() && _player->play(source); }

// Without a player nothing can be sounding.
bool LibraryAlarmPlayer::stop() { return !_player || _player->stop(); }
