#pragma once

#include <memory>

#include "state/alarm/error_sound_service.h"

class QSoundEffect;

// The alarm through the machine's sound output. Uncompressed WAV only, which
// keeps the start of the sound immediate.
class QtAlarmPlayer final : public AlarmPlayer {
 public:
  QtAlarmPlayer();
  ~QtAlarmPlayer() override;

  void setLooping(bool looping) override;
  void setVolume(double volume) override;
  bool play(const QString& source) override;
  bool stop() override;
  bool reportsPlayback() const override { return true; }
  void setPlaybackListener(PlaybackListener listener) override;

 private:
  void _tell(AlarmPlayback playback);

  std::unique_ptr<QSoundEffect> _effect;
  PlaybackListener _listener;
};
