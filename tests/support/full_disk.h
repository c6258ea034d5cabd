#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A small file system of its own (a tmpfs mounted on a fresh folder), to be
// filled up: writes there fail as on a full disk, with ENOSPC from the kernel,
// at open, write or flush, wherever the room runs out. Mounting needs root; a
// test that cannot have one skips (see failure()).
class FullDisk final {
 public:
  explicit FullDisk(qint64 bytes = 256 * 1024);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Empty when the file system is mounted; else why not.
  QString failure() const { return _failure; }
  QString path() const;
  // Fills it up, leaving about `room` bytes free (whole pages); false on failure.
  bool fill(qint64 room = 0);

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  bool _mounted = false;
  QString _failure;
};

// Skips the test unless a full disk could be prepared.
#define OVRA_REQUIRE_FULL_DISK(disk)                                                        \
  do {                                                                                      \
    if (!(disk).failure().isEmpty()) QSKIP(qPrintable(QStringLiteral("no small file system: ") + (disk).failure())); \
  } while (false)
