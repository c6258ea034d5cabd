#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>

// Puts a file in place whole or not at all. The bytes go to a new file beside
// the target, written unbuffered (so a full disk fails the write that meets
// it rather than a flush whose error a buffered device may not report), synced,
// and measured on disk before a rename replaces the target. Any failure
// removes the new file: the target keeps what it held, or stays absent.
// QSaveFile is not enough: its commit reports success when the flush of its
// last buffered bytes failed, and puts an empty file in place.
class WholeFile final {
 public:
  explicit WholeFile(QString path);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Creates the new file beside the target; false when it could not.
  bool open();
  // false once any write failed; later writes then do nothing.
  bool write(QByteArrayView bytes);
  // Syncs, checks the size on disk and moves the file into place.
  bool commit();
  // Drops what was written; the target is untouched.
  void cancel();

  QString path() const { return _path; }
  // Why the last step failed, naming the file; empty after success.
  QString errorString() const { return _error; }

  // Open, write and commit in one step; error (if given) says why it failed.
  static bool write(const QString& path, QByteArrayView bytes, QString* error = nullptr);

 private:
  bool fail(const QString& what);

  QString _path;
  QString _partPath;
  std::unique_ptr<QFile> _part;
  qint64 _written = 0;
  bool _failed = false;
  QString _error;
};
