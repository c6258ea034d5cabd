#include "platform/single_console.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "core/services/store_location.h"
#include "core/utils/app_logger.h"

namespace {
const QByteArray kForwardAsk = QByteArrayLiteral("forward\n");
const QByteArray kForwardAnswer = QByteArrayLiteral("coming\n");
const QByteArray kEndingAnswer = QByteArrayLiteral("ending\n");

SingleConsole::HandOver outcomeOf(const QByteArray& answer) {
  if (answer == kForwardAnswer) return SingleConsole::HandOver::handed;
  if (answer == kEndingAnswer) return SingleConsole::HandOver::ending;
  return SingleConsole::HandOver::unanswered;
}
}  // namespace

SingleConsole::SingleConsole(QString storePath, QObject* parent) : QObject(parent), _storePath(std::move(storePath)) {}

SingleConsole::~SingleConsole() {
#ifdef Q_OS_UNIX
  if (_lockHandle >= 0) ::close(_lockHandle);
#endif
}

QString SingleConsole::serverNameFor(const QString& storePath) {
  // A socket path has a short limit; the store's path, hashed, keeps consoles of other users and stores apart.
  const QByteArray digest =
      QCryptographicHash::hash(QFileInfo(storePath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("ovra-console-") + QString::fromLatin1(digest.toHex().left(24));
}

SingleConsole::Claim SingleConsole::claim() {
#ifdef Q_OS_UNIX
  if (_lockHandle >= 0) return Claim::sole;
  QDir().mkpath(QFileInfo(_storePath).absolutePath());
  // The system's own lock on the file ends with the process, however it ends:
  // no stale lock to recognise, and nothing to write through to the disk while
  // the first window waits (a lock file that records its holder is synced,
  // twice when a killed console left one behind: milliseconds each on a busy disk).
  const QByteArray path = QFile::encodeName(storeLockFilePath(_storePath));
  const int handle = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (handle >= 0) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
      _lockHandle = handle;
      _listenSoon();
      return Claim::sole;
    }
    const int error = errno;
    ::close(handle);
    if (error == EWOULDBLOCK) return Claim::another;
  }
#else
  if (_lock && _lock->isLocked()) return Claim::sole;
  QDir().mkpath(QFileInfo(_storePath).absolutePath());
  _lock = std::make_unique<QLockFile>(storeLockFilePath(_storePath));
  // Only a lock whose process is gone is stale; a console may run for weeks.
  _lock->setStaleLockTime(0);
  if (_lock->tryLock(0)) {
    _listenSoon();
    return Claim::sole;
  }
  const QLockFile::LockError error = _lock->error();
  _lock.reset();
  if (error == QLockFile::LockFailedError) return Claim::another;
#endif
  AppLogger::warn(QStringLiteral("STARTUP"), QStringLiteral("the store's lock could not be taken"));
  return Claim::unsure;
}

void SingleConsole::_listenSoon() {
  // Setting up the listener (and loading the code behind it) is a good part
  // of a millisecond that would hold the first window back; a later start
  // meanwhile finds no listener yet and tries again.
  QTimer::singleShot(0, this, &SingleConsole::_listen);
}

void SingleConsole::_listen() {
  const QString name = serverNameFor(_storePath);
  // The lock is ours: a socket of that name is a crashed console's.
  QLocalServer::removeServer(name);
  _server = new QLocalServer(this);
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _answer(socket); });
      if (socket->canReadLine()) _answer(socket);
    }
  });
  if (!_server->listen(name)) {
    AppLogger::warn(QStringLiteral("STARTUP"), QStringLiteral("a later start cannot reach this console: ") +
                                                   _server->errorString());
  }
}

void SingleConsole::_answer(QLocalSocket* socket) {
  if (!socket->canReadLine()) return;
  if (socket->readLine() != kForwardAsk) {
    socket->abort();
    return;
  }
  // A console whose window has closed would come forward only to vanish, or
  // not at all: the later start is to take its place once it has ended.
  socket->write(_ending ? kEndingAnswer : kForwardAnswer);
  // Out before this console may end: coming forward can be the last thing it does.
  socket->flush();
  socket->disconnectFromServer();
  if (!_ending) emit forwardAsked();
}

void SingleConsole::answerEnding() { _ending = true; }

void SingleConsole::handOver(std::chrono::milliseconds limit) {
  if (_asking != nullptr) return;
  _asking = new QLocalSocket(this);
  _handOverLimit = new QTimer(this);
  _handOverLimit->setSingleShot(true);
  connect(_handOverLimit, &QTimer::timeout, this, [this] { _endHandOver(HandOver::unanswered); });
  connect(_asking, &QLocalSocket::connected, this, [this] { _asking->write(kForwardAsk); });
  connect(_asking, &QLocalSocket::readyRead, this, [this] {
    if (_asking->canReadLine()) _endHandOver(outcomeOf(_asking->readLine()));
  });
  connect(_asking, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
    // A console that has just taken the store may not listen yet.
    if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
      QTimer::singleShot(kListenerRetry, _asking, [this, asking = _asking] {
        if (asking != _asking) return;
        // Or it has ended meanwhile, leaving the store to this start.
        if (claim() != Claim::another) {
          _endHandOver(HandOver::unanswered);
          return;
        }
        asking->connectToServer(serverNameFor(_storePath));
      });
      return;
    }
    // The running console closes once it has answered; the answer may still be unread.
    _endHandOver(_asking->canReadLine() ? outcomeOf(_asking->readLine()) : HandOver::unanswered);
  });
  _handOverLimit->start(limit);
  // From the event loop: a console found missing at once would end the hand-over before the caller waits on it.
  QMetaObject::invokeMethod(
      _asking, [asking = _asking, name = serverNameFor(_storePath)] { asking->connectToServer(name); },
      Qt::QueuedConnection);
}

void SingleConsole::_endHandOver(HandOver outcome) {
  if (_asking == nullptr) return;
  QLocalSocket* asking = std::exchange(_asking, nullptr);
  asking->disconnect(this);
  asking->abort();
  asking->deleteLater();
  _handOverLimit->stop();
  _handOverLimit->deleteLater();
  _handOverLimit = nullptr;
  emit handOverEnded(outcome);
}
