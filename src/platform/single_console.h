#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLockFile;
class QTimer;
#ifdef Q_OS_WIN
class QLocalServer;
class QLocalSocket;
#else
class QSocketNotifier;
#endif

// One console per local store. The store is the user's, and its install id
// names the console to the broker: two consoles on one store would take the
// broker connection from each other in turn. The first start holds the
// store's lock and, from its event loop's first turn, listens; a later start
// asks it to come forward and leaves.
class SingleConsole final : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    sole,     // this console holds the store and listens for later starts
    another,  // a running console holds the store
    unsure,   // the lock could not be taken or read: no telling
  };
  enum class HandOver {
    handed,      // the running console comes forward
    ending,      // the running console is ending: the store comes free once it has
    unanswered,  // it could not be reached, or did not answer in time
  };
  Q_ENUM(HandOver)

  explicit SingleConsole(QString storePath, QObject* parent = nullptr);
  ~SingleConsole() override;

  Claim claim();
  // Asks the console holding the store to come forward. Ends with
  // handOverEnded() once it has answered, or could not be reached or did not
  // answer within `limit`; always from the event loop. A console not yet
  // listening is tried again every kListenerRetry meanwhile.
  void handOver(std::chrono::milliseconds limit);
  static constexpr std::chrono::milliseconds kListenerRetry{20};
  // From now on a later start is told that this console is ending, rather
  // than that it comes forward: its window is closed or gone.
  void answerEnding();

  static QString serverNameFor(const QString& storePath);

 signals:
  // A later start asked this console to come forward.
  void forwardAsked();
  void handOverEnded(SingleConsole::HandOver outcome);

 private:
  void _listenSoon();
  void _listen();
  void _endHandOver(HandOver outcome);
#ifdef Q_OS_WIN
  void _answer(QLocalSocket* socket);
#else
  // One end of a connection on the store's local socket.
  class Peer;
  void _accept();
  void _answer(Peer* caller);
  void _ask();
  void _askAgainSoon();
  void _hearAnswer();
#endif

  QString _storePath;
  // The store's lock: a descriptor holding the system's lock where there is one.
  int _lockHandle = -1;
  std::unique_ptr<QLockFile> _lock;
#ifdef Q_OS_WIN
  QLocalServer* _server = nullptr;
  QLocalSocket* _asking = nullptr;
#else
  int _listener = -1;
  QSocketNotifier* _listening = nullptr;
  // Where the listener is found; it goes with the listener.
  QByteArray _socketPath;
  Peer* _asking = nullptr;
#endif
  QTimer* _handOverLimit = nullptr;
  bool _ending = false;
};
