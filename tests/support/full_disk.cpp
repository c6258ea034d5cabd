/*
 * Mounts a tmpfs of a given size on a temporary folder and uses it up with one filler file. The
 * constructor keeps the reason when a step fails, and only a completed mount sets the flag that
 * fill() and the destructor act on. Off Linux nothing is mounted and fill() returns false.
 */
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

FullDisk::FullDisk(qint64 bytes) : _dir(std::make_unique<QTemporaryDir>()) {
#ifdef Q_OS_LINUX
  if (!_dir->isValid()) {
    _failure = QStringLiteral("no temporary folder");
    return;
  }
  if (::geteuid() != 0) {
    _failure = QStringLiteral("mounting needs root");
    return;
  }
  const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
  if (::mount("ovra-full-disk", QFile::encodeName(_dir->path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData()) != 0) {
    _failure = QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  _mounted = true;
#else
  Q_UNUSED(bytes);
  _failure = QStringLiteral("only on Linux");
#endif
}

// The body unmounts before the _dir member goes, so the folder is a plain one again by then.
FullDisk::~FullDisk() {
#ifdef Q_OS_LINUX
  // Detached, so a file a test left open cannot keep the mount.
  if (_mounted) ::umount2(QFile::encodeName(_dir->path()).constData(), MNT_DETACH);
#endif
}

QString FullDisk::path() const { return _dir->path(); }

bool FullDisk::fill(qint64 room) {
#ifdef Q_OS_LINUX
  if (!_mounted) return false;
  const QByteArray filler = QFile::encodeName(QDir(path()).filePath(QStringLiteral(".filler")));
  const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const QByteArray block(4096, 'f');
  // A second call appends to the same filler, so counting starts at its present length.
  qint64 size = ::lseek(fd, 0, SEEK_END);
  for (;;) {
    const ssize_t step = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) break;
    size += step;
  }
  const bool full = errno == ENOSPC;
  // Cutting the filler's tail gives the room back: 262144 bytes written and a room of 8192 leave
  // 253952.
  const bool made = !full || room <= 0 || ::ftruncate(fd, size > room ? size - room : 0) == 0;
  ::close(fd);
  return full && made;
#else
  Q_UNUSED(room);
  return false;
#endif
}
