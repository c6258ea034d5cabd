#include "platform/single_console.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>
#include <utility>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <QSocketNotifier>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#endif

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

#ifndef Q_OS_WIN
// The longest line either side takes: the ask and the answers are a word each.
constexpr qsizetype kLineLimit = 64;
// A later start asks the moment it has connected and waits a few seconds at
// most: a caller silent for longer is no later start, or a hung one.
constexpr std::chrono::milliseconds kCallerLimit{5000};
// Out of descriptors, the listener rests rather than spin on a caller it cannot take.
constexpr std::chrono::milliseconds kAcceptPause{1000};

#ifdef MSG_NOSIGNAL
// A peer gone meanwhile is a failed send, not a signal that ends the console.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Where a QLocalServer of that name listens: consoles of earlier builds meet this one there.
QByteArray localSocketPath(const QString& name) {
  return QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
}

std::optional<sockaddr_un> localAddress(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return address;
}

#ifndef SOCK_CLOEXEC
int withLocalFlags(int fd) {
  if (fd < 0) return fd;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#ifdef SO_NOSIGPIPE
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  return fd;
}
#endif

// Non-blocking, and not handed down to a program the console starts.
int openLocalSocket() {
#ifdef SOCK_CLOEXEC
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
#else
  return withLocalFlags(::socket(AF_UNIX, SOCK_STREAM, 0));
#endif
}

int acceptLocal(int listener) {
#ifdef SOCK_CLOEXEC
  return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
  return withLocalFlags(::accept(listener, nullptr, nullptr));
#endif
}

// A fresh connection takes a few bytes whole at once, or is gone.
bool sendWhole(int fd, const QByteArray& bytes) {
  ssize_t sent = -1;
  do {
    sent = ::send(fd, bytes.constData(), size_t(bytes.size()), kSendFlags);
  } while (sent < 0 && errno == EINTR);
  return sent == bytes.size();
}

// A listener at `path` that no other user can reach, or -1 with errno set.
int listenForThisUserOnly(const QByteArray& path) {
  const std::optional<sockaddr_un> address = localAddress(path);
  if (!address) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Bound in a folder of this user's alone and closed to others before it is
  // moved to its name: no other user ever finds it open. The move takes the
  // place of a socket a crashed console left there.
  QByteArray folder = path.left(path.lastIndexOf('/') + 1) + "ovra-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return -1;
  const QByteArray bound = folder + "/s";
  const std::optional<sockaddr_un> boundAddress = localAddress(bound);  // shorter than `path`
  int fd = boundAddress ? openLocalSocket() : -1;
  if (fd >= 0 && (::bind(fd, reinterpret_cast<const sockaddr*>(&*boundAddress), sizeof(sockaddr_un)) != 0 ||
                  ::listen(fd, SOMAXCONN) != 0 || ::chmod(bound.constData(), S_IRUSR | S_IWUSR) != 0 ||
                  ::rename(bound.constData(), path.constData()) != 0)) {
    const int error = errno;
    ::close(std::exchange(fd, -1));
    ::unlink(bound.constData());
    errno = error;
  }
  const int error = boundAddress ? errno : ENAMETOOLONG;
  ::rmdir(folder.constData());
  errno = error;
  return fd;
}
#endif
}  // namespace

#ifndef Q_OS_WIN
class SingleConsole::Peer final : public QObject {
 public:
  enum class Heard { nothingYet, line, ended };

  Peer(int descriptor, QObject* parent)
      : QObject(parent), readable(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)), _fd(descriptor) {}
  ~Peer() override { close(); }

  int fd() const { return _fd; }
  // Takes what the other end has sent, up to its first line. A line's worth
  // without its end, or the connection's end before a line, ends it.
  Heard hear() {
    for (;;) {
      if (_heard.contains('\n')) return Heard::line;
      if (_heard.size() >= kLineLimit) return Heard::ended;
      char bytes[kLineLimit];
      const ssize_t count = ::recv(_fd, bytes, size_t(kLineLimit - _heard.size()), 0);
      if (count > 0) {
        _heard.append(bytes, count);
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Heard::nothingYet : Heard::ended;
      }
    }
  }
  QByteArray line() const { return _heard.left(_heard.indexOf('\n') + 1); }
  void close() {
    if (_fd < 0) return;
    // Stopped before its descriptor goes: the number may come back as another socket's.
    readable->setEnabled(false);
    ::close(std::exchange(_fd, -1));
  }
  // Closed now and gone on a later turn: it may be what calls.
  void drop() {
    close();
    deleteLater();
  }

  QSocketNotifier* const readable;

 private:
  int _fd;
  QByteArray _heard;
};
#endif

SingleConsole::SingleConsole(QString storePath, QObject* parent) : QObject(parent), _storePath(std::move(storePath)) {}

SingleConsole::~SingleConsole() {
#ifndef Q_OS_WIN
  if (_listener >= 0) {
    delete _listening;
    ::close(_listener);
    // Gone while the lock is still held: the console that takes the store next puts its own there.
    ::unlink(_socketPath.constData());
  }
#endif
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

#ifdef Q_OS_WIN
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

#else
void SingleConsole::_listen() {
  const QByteArray path = localSocketPath(serverNameFor(_storePath));
  const int listener = listenForThisUserOnly(path);
  if (listener < 0) {
    const int error = errno;
    AppLogger::warn(QStringLiteral("STARTUP"),
                    QStringLiteral("a later start cannot reach this console: ") + qt_error_string(error));
    return;
  }
  _listener = listener;
  _socketPath = path;
  _listening = new QSocketNotifier(listener, QSocketNotifier::Read, this);
  connect(_listening, &QSocketNotifier::activated, this, &SingleConsole::_accept);
}

void SingleConsole::_accept() {
  for (;;) {
    const int fd = acceptLocal(_listener);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      AppLogger::warn(QStringLiteral("STARTUP"),
                      QStringLiteral("a later start could not be taken: ") + qt_error_string(error));
      // It waits in the queue meanwhile.
      _listening->setEnabled(false);
      QTimer::singleShot(kAcceptPause, _listening, [listening = _listening] { listening->setEnabled(true); });
      return;
    }
    auto* caller = new Peer(fd, this);
    connect(caller->readable, &QSocketNotifier::activated, this, [this, caller] { _answer(caller); });
    QTimer::singleShot(kCallerLimit, caller, [caller] { caller->drop(); });
  }
}

void SingleConsole::_answer(Peer* caller) {
  const Peer::Heard heard = caller->hear();
  if (heard == Peer::Heard::nothingYet) return;
  if (heard == Peer::Heard::ended || caller->line() != kForwardAsk) {
    caller->drop();
    return;
  }
  // A console whose window has closed would come forward only to vanish, or
  // not at all: the later start is to take its place once it has ended.
  // Out before this console may end: coming forward can be the last thing it does.
  sendWhole(caller->fd(), _ending ? kEndingAnswer : kForwardAnswer);
  caller->drop();
  if (!_ending) emit forwardAsked();
}
#endif

void SingleConsole::answerEnding() { _ending = true; }

#ifdef Q_OS_WIN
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

#else
void SingleConsole::handOver(std::chrono::milliseconds limit) {
  if (_handOverLimit != nullptr) return;
  _handOverLimit = new QTimer(this);
  _handOverLimit->setSingleShot(true);
  connect(_handOverLimit, &QTimer::timeout, this, [this] { _endHandOver(HandOver::unanswered); });
  _handOverLimit->start(limit);
  // From the event loop: a console found missing at once would end the hand-over before the caller waits on it.
  QTimer::singleShot(0, _handOverLimit, [this, handOver = _handOverLimit] {
    if (handOver == _handOverLimit) _ask();
  });
}

void SingleConsole::_ask() {
  const std::optional<sockaddr_un> address = localAddress(localSocketPath(serverNameFor(_storePath)));
  const int fd = address ? openLocalSocket() : -1;
  if (fd < 0) {
    _endHandOver(HandOver::unanswered);
    return;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    const int error = errno;
    ::close(fd);
    // A console that has just taken the store may not listen yet; a full queue refuses at once.
    if (error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR) {
      _askAgainSoon();
    } else {
      _endHandOver(HandOver::unanswered);
    }
    return;
  }
  _asking = new Peer(fd, this);
  connect(_asking->readable, &QSocketNotifier::activated, this, &SingleConsole::_hearAnswer);
  if (!sendWhole(fd, kForwardAsk)) _endHandOver(HandOver::unanswered);
}

void SingleConsole::_askAgainSoon() {
  QTimer::singleShot(kListenerRetry, _handOverLimit, [this, handOver = _handOverLimit] {
    if (handOver != _handOverLimit) return;
    // Or it has ended meanwhile, leaving the store to this start.
    if (claim() != Claim::another) {
      _endHandOver(HandOver::unanswered);
      return;
    }
    _ask();
  });
}

void SingleConsole::_hearAnswer() {
  // The running console closes once it has answered: the answer is taken before the end.
  switch (_asking->hear()) {
    case Peer::Heard::nothingYet:
      return;
    case Peer::Heard::line:
      _endHandOver(outcomeOf(_asking->line()));
      return;
    case Peer::Heard::ended:
      _endHandOver(HandOver::unanswered);
      return;
  }
}
#endif

void SingleConsole::_endHandOver(HandOver outcome) {
  if (_handOverLimit == nullptr) return;
#ifdef Q_OS_WIN
  QLocalSocket* asking = std::exchange(_asking, nullptr);
  asking->disconnect(this);
  asking->abort();
  asking->deleteLater();
#else
  if (_asking != nullptr) std::exchange(_asking, nullptr)->drop();
#endif
  _handOverLimit->stop();
  _handOverLimit->deleteLater();
  _handOverLimit = nullptr;
  emit handOverEnded(outcome);
}
