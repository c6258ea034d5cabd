// The alarm's player comes from a library of its own, loaded once the console
// has its window: it has to be found where the build puts it, and nothing the
// alarm asked for may be lost while the library is not there.
#include <QTest>

#include "state/alarm/library_alarm_player.h"

namespace {
class RecordingPlayer final : public AlarmPlayer {
 public:
  explicit RecordingPlayer(QStringList& log) : _log(log) {}
  bool reportsPlayback() const override { return true; }
  void setPlaybackListener(PlaybackListener listener) override {
    _log << QStringLiteral("listener");
    listener(AlarmPlayback::stopped);
  }
  void setLooping(bool looping) override { _log << QStringLiteral("looping %1").arg(looping); }
  void setVolume(double volume) override { _log << QStringLiteral("volume %1").arg(volume); }
  bool play(const QString& source) override {
    _log << QStringLiteral("play ") + source;
    return true;
  }
  bool stop() override {
    _log << QStringLiteral("stop");
    return true;
  }

 private:
  QStringList& _log;
};
}  // namespace

class TestLibraryAlarmPlayer : public QObject {
  Q_OBJECT
 private slots:
  void theShippedLibraryIsFoundAndTellsWhenItPlays() {
    const LibraryAlarmPlayer player;
    QVERIFY(player.loaded());
    QVERIFY(player.reportsPlayback());
  }

  void whatWasAskedBeforeTheLibraryCameIsHandedOn() {
    QStringList log;
    int attempts = 0;
    bool available = false;
    LibraryAlarmPlayer player([&]() -> std::unique_ptr<AlarmPlayer> {
      ++attempts;
      return available ? std::make_unique<RecordingPlayer>(log) : nullptr;
    });
    QCOMPARE(attempts, 1);
    QVERIFY(!player.loaded());
    QList<AlarmPlayback> heard;
    player.setPlaybackListener([&heard](AlarmPlayback playback) { heard << playback; });
    player.setLooping(true);
    player.setVolume(0.5);
    // A play that fails is what makes the alarm try again later.
    QVERIFY(!player.play(QStringLiteral("qrc:/sounds/alarm.wav")));
    QCOMPARE(attempts, 2);
    QVERIFY(player.stop());
    QVERIFY(log.isEmpty());

    available = true;
    QVERIFY(player.play(QStringLiteral("qrc:/sounds/alarm.wav")));
    QCOMPARE(log, QStringList({"listener", "looping 1", "volume 0.5", "play qrc:/sounds/alarm.wav"}));
    QCOMPARE(heard, QList<AlarmPlayback>({AlarmPlayback::stopped}));
    QVERIFY(player.play(QStringLiteral("qrc:/sounds/alarm.wav")));
    QCOMPARE(attempts, 3);
  }
};

QTEST_MAIN(TestLibraryAlarmPlayer)
#include "tst_library_alarm_player.moc"
