#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "state/alarm/error_sound_service.h"

// Stands in for the sound card: keeps what the alarm asked of it, can refuse,
// and, when asked to, tells a turn after play() what really happened, as a
// sound card does. What it keeps is shared, so a test still reads it once the
// alarm owns the player, or has let it go.
class RecordingAlarmPlayer final : public AlarmPlayer {
 public:
  struct Record {
    bool looping = false;
    double volume = 0;
    bool sounding = false;
    int plays = 0;
    int stops = 0;
    QString source;
    // Every call in order: "listener", "looping 1", "volume 0.5", "play <source>", "stop".
    QStringList calls;
    bool refusePlay = false;
    bool refuseStop = false;
    // With reported playback: how many of the next plays fail.
    int failures = 0;
    PlaybackListener listener;
    // As the sound card would: the sound stopped, started or failed by itself.
    void report(AlarmPlayback playback) {
      if (listener) listener(playback);
    }
  };

  enum class Playback { assumed, reported };

  explicit RecordingAlarmPlayer(std::shared_ptr<Record> record = std::make_shared<Record>(),
                                Playback playback = Playback::assumed)
      : _record(std::move(record)), _reported(playback == Playback::reported) {}

  // The player's record, before it is handed to the alarm.
  std::shared_ptr<Record> record() const { return _record; }

  bool reportsPlayback() const override { return _reported; }
  void setPlaybackListener(PlaybackListener listener) override {
    _record->calls << QStringLiteral("listener");
    _record->listener = std::move(listener);
  }
  void setLooping(bool looping) override {
    _record->looping = looping;
    _record->calls << QStringLiteral("looping %1").arg(looping);
  }
  void setVolume(double volume) override {
    _record->volume = volume;
    _record->calls << QStringLiteral("volume %1").arg(volume);
  }
  bool play(const QString& source) override {
    ++_record->plays;
    _record->calls << QStringLiteral("play ") + source;
    if (_record->refusePlay) return false;
    _record->source = source;
    const bool fails = _reported && _record->failures > 0;
    if (fails) --_record->failures;
    _record->sounding = !fails;
    if (_reported) {
      QTimer::singleShot(0, &_context, [record = _record, fails] {
        record->report(fails ? AlarmPlayback::failed : AlarmPlayback::playing);
      });
    }
    return true;
  }
  bool stop() override {
    ++_record->stops;
    _record->calls << QStringLiteral("stop");
    if (_record->refuseStop) return false;
    _record->sounding = false;
    if (_reported) _record->report(AlarmPlayback::stopped);
    return true;
  }

 private:
  std::shared_ptr<Record> _record;
  bool _reported;
  QObject _context;
};
