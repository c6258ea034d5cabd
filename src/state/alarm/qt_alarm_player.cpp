#include "state/alarm/qt_alarm_player.h"

#include <QUrl>
#include <QtMultimedia/QSoundEffect>

QtAlarmPlayer::QtAlarmPlayer() : _effect(std::make_unique<QSoundEffect>()) {
  // What the effect really does, not what was asked of it.
  QObject::connect(_effect.get(), &QSoundEffect::playingChanged, _effect.get(),
                   [this] { _tell(_effect->isPlaying() ? AlarmPlayback::playing : AlarmPlayback::stopped); });
  QObject::connect(_effect.get(), &QSoundEffect::statusChanged, _effect.get(), [this] {
    if (_effect->status() == QSoundEffect::Error) _tell(AlarmPlayback::failed);
  });
}

void QtAlarmPlayer::setPlaybackListener(PlaybackListener listener) { _listener = std::move(listener); }

void QtAlarmPlayer::_tell(AlarmPlayback playback) {
  if (_listener) _listener(playback);
}

QtAlarmPlayer::~QtAlarmPlayer() {
  _listener = nullptr;
  QObject::disconnect(_effect.get(), nullptr, _effect.get(), nullptr);
}

void QtAlarmPlayer::setLooping(bool looping) { _effect->setLoopCount(looping ? QSoundEffect::Infinite : 1); }

void QtAlarmPlayer::setVolume(double volume) { _effect->setVolume(static_cast<float>(volume)); }

bool QtAlarmPlayer::play(const QString& source) {
  const QUrl url(source);
  if (_effect->status() == QSoundEffect::Error) {
    // Load again, so that the caller's next attempt finds a fresh try under way.
    _effect->setSource(QUrl());
    _effect->setSource(url);
    return false;
  }
  if (_effect->source() != url) _effect->setSource(url);
  // While the file still loads the effect queues the start and plays once it is ready.
  _effect->play();
  return true;
}

bool QtAlarmPlayer::stop() {
  _effect->stop();
  return true;
}

// What the console calls once it has loaded this library (see LibraryAlarmPlayer).
extern "C" Q_DECL_EXPORT AlarmPlayer* ovraMakeAlarmPlayer() { return new QtAlarmPlayer(); }
