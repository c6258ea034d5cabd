#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "state/alarm/error_sound_service.h"

// The alarm's sound output, from the library of its own that carries it: only
// that library links the multimedia framework, whose loading (with the sound
// server's client and its codecs) would otherwise hold up the first window.
// The library is loaded when this player is made. One that cannot be loaded
// is tried again at each play(), which fails meanwhile, so the alarm retries
// as it does for any sound output that does not start.
class LibraryAlarmPlayer final : public AlarmPlayer {
 public:
  using Loader = std::function<std::unique_ptr<AlarmPlayer>()>;

  explicit LibraryAlarmPlayer(Loader loader = &LibraryAlarmPlayer::loadShipped);

  // The shipped player; nullptr when its library cannot be loaded.
  static std::unique_ptr<AlarmPlayer> loadShipped();

  bool loaded() const { return _player != nullptr; }

  bool reportsPlayback() const override { return _player != nullptr && _player->reportsPlayback(); }
  void setPlaybackListener(PlaybackListener listener) override;
  void setLooping(bool looping) override;
  void setVolume(double volume) override;
  bool play(const QString& source) override;
  bool stop() override;

 private:
  bool _load();

  Loader _loader;
  std::unique_ptr<AlarmPlayer> _player;
  // What was asked before the player was there, handed on when it comes.
  PlaybackListener _listener;
  std::optional<bool> _looping;
  std::optional<double> _volume;
};
