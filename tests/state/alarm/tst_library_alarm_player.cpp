// The alarm's player comes from a library of its own, loaded once the console
// has its window: it has to be found where the build puts it, and nothing the
// alarm asked for may be lost while the library is not there.
#include <QTest>

#include "state/alarm/library_alarm_player.h"
#include "support/recording_alarm_player.h"

class TestLibraryAlarmPlayer : public QObject {
  Q_OBJECT
 private slots:
  void theShippedLibraryIsFoundAndTellsWhenItPlays() {
    const LibraryAlarmPlayer player;
    QVERIFY(player.loaded());
    QVERIFY(player.reportsPlayback());
  }

  void whatWasAskedBeforeTheLibraryCameIsHandedOn() {
    const auto record = std::make_shared<RecordingAlarmPlayer::Record>();
    int attempts = 0;
    bool available = false;
    LibraryAlarmPlayer player([&]() -> std::unique_ptr<AlarmPlayer> {
      ++attempts;
      return available ? std::make_unique<RecordingAlarmPlayer>(record, RecordingAlarmPlayer::Playback::reported)
                       : nullptr;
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
    QVERIFY(record->calls.isEmpty());

    available = true;
    QVERIFY(player.play(QStringLiteral("qrc:/sounds/alarm.wav")));
    QCOMPARE(record->calls, QStringList({"listener", "looping 1", "volume 0.5", "play qrc:/sounds/alarm.wav"}));
    // The listener handed on is the alarm's own.
    record->report(AlarmPlayback::stopped);
    QCOMPARE(heard, QList<AlarmPlayback>({AlarmPlayback::stopped}));
    QVERIFY(player.play(QStringLiteral("qrc:/sounds/alarm.wav")));
    QCOMPARE(attempts, 3);
  }
};

QTEST_MAIN(TestLibraryAlarmPlayer)
#include "tst_library_alarm_player.moc"
