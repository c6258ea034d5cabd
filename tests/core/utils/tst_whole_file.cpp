#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "core/utils/whole_file.h"
#include "support/full_disk.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name in the folder but the filler that keeps it full.
QStringList namesIn(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.removeAll(QStringLiteral(".filler"));
  return names;
}

}  // namespace

class TestWholeFile : public QObject {
  Q_OBJECT

 private slots:
  void writesAndReplacesWhole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    QVERIFY(WholeFile::write(path, "first"));
    QCOMPARE(readAll(path), QByteArray("first"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(WholeFile::write(path, "second, longer"));
    QCOMPARE(readAll(path), QByteArray("second, longer"));
    // The owner's rights as they were, and still none for anyone else.
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | others),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("out.bin")});
  }

  // The name written to first is longer than the target's: a target whose
  // name is as long as the file system allows must still be written.
  void aLongestNameIsWritten() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".csv"));
    QString error;
    QVERIFY2(WholeFile::write(path, "rows", &error), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("rows"));
    QCOMPARE(namesIn(dir.path()).size(), 1);
  }

  void cancelledLeavesTheTargetAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    QVERIFY(WholeFile::write(path, "kept"));
    {
      WholeFile file(path);
      QVERIFY(file.open());
      QVERIFY(file.write("never placed"));
      // Ends without a commit, as a download cut short does.
    }
    QCOMPARE(readAll(path), QByteArray("kept"));
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("out.bin")});
  }

  // QSaveFile's commit reported success here and left an empty file in place
  // of a good one: its last buffered bytes failed at the flush.
  void fullDiskFailsAndKeepsTheEarlierFile_data() {
    QTest::addColumn<qint64>("room");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("full, small file") << qint64(0) << 673 << false;
    QTest::newRow("full, small file over a good one") << qint64(0) << 673 << true;
    QTest::newRow("room for part of it") << qint64(8192) << 40000 << false;
    QTest::newRow("room for part of it, over a good one") << qint64(8192) << 40000 << true;
  }

  void fullDiskFailsAndKeepsTheEarlierFile() {
    QFETCH(qint64, room);
    QFETCH(int, size);
    QFETCH(bool, earlier);
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    const QString path = QDir(disk.path()).filePath(QStringLiteral("document.pdf"));
    const QByteArray good(673, 'g');
    if (earlier) QVERIFY(WholeFile::write(path, good));
    QVERIFY(disk.fill(room));

    QString error;
    QVERIFY(!WholeFile::write(path, QByteArray(size, 'n'), &error));
    QVERIFY2(error.contains(QStringLiteral("document.pdf")), qPrintable(error));
    QVERIFY2(error.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(error));
    QCOMPARE(namesIn(disk.path()), earlier ? QStringList{QStringLiteral("document.pdf")} : QStringList());
    if (earlier) QCOMPARE(readAll(path), good);
  }

  // Piece by piece, as a download arrives: the piece that meets the full disk fails.
  void fullDiskFailsThePieceThatMeetsIt() {
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    QVERIFY(disk.fill(8192));
    const QString path = QDir(disk.path()).filePath(QStringLiteral("installer.bin"));
    WholeFile file(path);
    QVERIFY(file.open());
    bool failed = false;
    for (int piece = 0; piece < 8 && !failed; ++piece) failed = !file.write(QByteArray(4096, 'p'));
    QVERIFY(failed);
    QVERIFY(!file.commit());
    QVERIFY(!file.errorString().isEmpty());
    QCOMPARE(namesIn(disk.path()), QStringList());
  }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_whole_file.moc"
