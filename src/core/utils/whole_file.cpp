#include "core/utils/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Of the target's name in the name written to first; at most 4 bytes a character.
constexpr qsizetype kNameKept = 48;

QString _systemError(int code) { return qt_error_string(code); }

// The sync that says whether the bytes reached the disk. A file system that
// cannot sync at all (some network and special ones) is not a failed write.
bool _sync(int handle, QString* error) {
#ifdef Q_OS_WIN
  if (::_commit(handle) == 0) return true;
  *error = _systemError(errno);
  return false;
#else
  if (::fsync(handle) == 0 || errno == EINVAL || errno == ENOTSUP) return true;
  *error = _systemError(errno);
  return false;
#endif
}

bool _replace(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
  if (::MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = _systemError(static_cast<int>(::GetLastError()));
  return false;
#else
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
    // The rename itself lasts only once its folder is synced; a failure here
    // leaves the new file in place, so it is not one of the write.
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  }
  *error = _systemError(errno);
  return false;
#endif
}

}  // namespace

WholeFile::WholeFile(QString path) : _path(std::move(path)) {}

WholeFile::~WholeFile() { cancel(); }

bool WholeFile::fail(const QString& what) {
  _failed = true;
  _error = QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(_path), what);
  // At once, so a full disk gets its room back before anything else is tried.
  cancel();
  return false;
}

bool WholeFile::open() {
  cancel();
  _failed = false;
  _error.clear();
  _written = 0;
  const QFileInfo target(_path);
  if (target.fileName().isEmpty()) return fail(QStringLiteral("no file name"));
  const QDir folder = target.absoluteDir();
  // Hidden and unmistakably unfinished while it is written; never the target's own name.
  auto part = std::make_unique<QFile>();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    // Cut, so that a target whose name is as long as the file system allows still has one.
    part->setFileName(folder.filePath(QLatin1Char('.') + target.fileName().left(kNameKept) + QLatin1Char('.') + suffix +
                                      QStringLiteral(".part")));
    if (part->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
    if (part->exists()) continue;
    const QString reason = part->errorString();
    return fail(reason);
  }
  if (!part->isOpen()) return fail(QStringLiteral("no free temporary name"));
  // A file replaced keeps who may read it.
  if (target.exists()) part->setPermissions(QFile::permissions(_path));
  _partPath = part->fileName();
  _part = std::move(part);
  return true;
}

bool WholeFile::write(QByteArrayView bytes) {
  if (_failed || !_part) return false;
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 step = _part->write(bytes.data() + done, bytes.size() - done);
    if (step <= 0) return fail(_part->errorString());
    done += step;
  }
  _written += done;
  return true;
}

bool WholeFile::commit() {
  if (_failed || !_part) {
    if (_error.isEmpty()) _error = QStringLiteral("Could not save %1: not open").arg(QDir::toNativeSeparators(_path));
    return false;
  }
  QString reason;
  if (!_part->flush()) return fail(_part->errorString());
  if (!_sync(_part->handle(), &reason)) return fail(reason);
  _part->close();
  if (_part->error() != QFileDevice::NoError) return fail(_part->errorString());
  // What the disk holds, not what the calls said: nothing short goes in place.
  const qint64 onDisk = QFileInfo(_partPath).size();
  if (onDisk != _written) {
    return fail(QStringLiteral("only %1 of %2 bytes reached the disk").arg(onDisk).arg(_written));
  }
  if (!_replace(_partPath, _path, &reason)) return fail(reason);
  _part.reset();
  _partPath.clear();
  return true;
}

void WholeFile::cancel() {
  if (!_part) return;
  _part->close();
  QFile::remove(_partPath);
  _part.reset();
  _partPath.clear();
}

bool WholeFile::write(const QString& path, QByteArrayView bytes, QString* error) {
  WholeFile file(path);
  const bool written = file.open() && file.write(bytes) && file.commit();
  if (!written && error != nullptr) *error = file.errorString();
  return written;
}
