// Two consoles on one store, inside one process: the store's lock and the
// running console's listener are what a later start meets.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "platform/single_console.h"

#ifdef Q_OS_LINUX
namespace {
QString socketPathOf(const QString& store) {
  return QDir::tempPath() + QLatin1Char('/') + SingleConsole::serverNameFor(store);
}

sockaddr_un addressOf(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  std::memcpy(address.sun_path, encoded.constData(), qMin(size_t(encoded.size()), sizeof(address.sun_path) - 1));
  return address;
}

// A caller on the console's socket that is not a later start.
class Stray {
 public:
  // Non-blocking: the console it calls runs on this same thread.
  explicit Stray(const QString& store) : _fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const sockaddr_un address = addressOf(socketPathOf(store));
    if (_fd >= 0 && ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) leave();
  }
  ~Stray() { leave(); }
  Stray(const Stray&) = delete;
  Stray& operator=(const Stray&) = delete;

  bool connected() const { return _fd >= 0; }
  bool send(const QByteArray& bytes) {
    return ::send(_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
  }
  // The console has closed the connection.
  bool letGo() const {
    char byte = 0;
    const ssize_t count = ::recv(_fd, &byte, 1, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  void leave() {
    if (_fd >= 0) ::close(std::exchange(_fd, -1));
  }

 private:
  int _fd;
};

int openDescriptors() {
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  return int(descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

SingleConsole::HandOver handOverFrom(const QString& store) {
  SingleConsole later(store);
  if (later.claim() != SingleConsole::Claim::another) return SingleConsole::HandOver::unanswered;
  QSignalSpy ended(&later, &SingleConsole::handOverEnded);
  later.handOver(std::chrono::milliseconds(10000));
  if (!ended.wait(10000)) return SingleConsole::HandOver::unanswered;
  return ended.first().first().value<SingleConsole::HandOver>();
}
}  // namespace
#endif

class TestSingleConsole : public QObject {
  Q_OBJECT

 private slots:
  void aLaterStartHandsOverToTheRunningConsole() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    SingleConsole running(store);
    QCOMPARE(running.claim(), SingleConsole::Claim::sole);
    QSignalSpy asked(&running, &SingleConsole::forwardAsked);

    SingleConsole later(store);
    QCOMPARE(later.claim(), SingleConsole::Claim::another);
    QSignalSpy ended(&later, &SingleConsole::handOverEnded);
    later.handOver(std::chrono::milliseconds(10000));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ended.first().first().value<SingleConsole::HandOver>(), SingleConsole::HandOver::handed);
    QCOMPARE(asked.size(), 1);
  }

  // A console whose window has closed or gone cannot come forward: the later
  // start hears so, to wait for the store rather than leave with nothing shown.
  void anEndingConsoleSaysSoAndIsNotAskedForward() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    SingleConsole running(store);
    QCOMPARE(running.claim(), SingleConsole::Claim::sole);
    QSignalSpy asked(&running, &SingleConsole::forwardAsked);
    running.answerEnding();

    SingleConsole later(store);
    QCOMPARE(later.claim(), SingleConsole::Claim::another);
    QSignalSpy ended(&later, &SingleConsole::handOverEnded);
    later.handOver(std::chrono::milliseconds(10000));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ended.first().first().value<SingleConsole::HandOver>(), SingleConsole::HandOver::ending);
    QCOMPARE(asked.size(), 0);
  }

  // Another store is another console's business.
  void consolesOnOtherStoresDoNotMeet() {
    QTemporaryDir home;
    SingleConsole one(home.filePath(QStringLiteral("one/store.sqlite3")));
    SingleConsole other(home.filePath(QStringLiteral("other/store.sqlite3")));
    QCOMPARE(one.claim(), SingleConsole::Claim::sole);
    QCOMPARE(other.claim(), SingleConsole::Claim::sole);
  }

  // A console that holds the store and does not answer (hung, or still
  // starting) leaves the later start to go on by itself.
  void anUnansweringHolderEndsTheHandOverUnhanded() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    QLockFile held(store + QStringLiteral(".lock"));
    QVERIFY(held.tryLock(0));
    SingleConsole later(store);
    QCOMPARE(later.claim(), SingleConsole::Claim::another);
    QSignalSpy ended(&later, &SingleConsole::handOverEnded);
    later.handOver(std::chrono::milliseconds(200));
    // The caller waits on the loop for the end: an end before it would be lost.
    QCOMPARE(ended.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.first().first().value<SingleConsole::HandOver>(), SingleConsole::HandOver::unanswered);
  }

  // The console holding the store sets its listener up once its window is
  // up; a later start meanwhile keeps trying rather than go on beside it.
  void aLaterStartWaitsForTheHolderToListen() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    QLockFile starting(store + QStringLiteral(".lock"));
    QVERIFY(starting.tryLock(0));
    SingleConsole later(store);
    QCOMPARE(later.claim(), SingleConsole::Claim::another);
    QSignalSpy ended(&later, &SingleConsole::handOverEnded);
    later.handOver(std::chrono::milliseconds(10000));
    QTest::qWait(5 * SingleConsole::kListenerRetry.count());
    QCOMPARE(ended.size(), 0);

    // Handed straight on, within this turn: the later start cannot take the store in between.
    starting.unlock();
    SingleConsole running(store);
    QCOMPARE(running.claim(), SingleConsole::Claim::sole);
    QSignalSpy asked(&running, &SingleConsole::forwardAsked);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ended.first().first().value<SingleConsole::HandOver>(), SingleConsole::HandOver::handed);
    QCOMPARE(asked.size(), 1);
  }

  // A holder that ends while a later start waits for it leaves the store to
  // that start at once, not at the end of the wait.
  void aHolderEndingMeanwhileLeavesTheStoreToTheLaterStart() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    auto ending = std::make_unique<QLockFile>(store + QStringLiteral(".lock"));
    QVERIFY(ending->tryLock(0));
    SingleConsole later(store);
    QCOMPARE(later.claim(), SingleConsole::Claim::another);
    QSignalSpy ended(&later, &SingleConsole::handOverEnded);
    later.handOver(std::chrono::milliseconds(10000));
    ending.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
    QCOMPARE(ended.first().first().value<SingleConsole::HandOver>(), SingleConsole::HandOver::unanswered);
    QCOMPARE(later.claim(), SingleConsole::Claim::sole);
  }

  // The store of a console that ended (however it ended) is free again.
  void theStoreIsFreeOnceTheConsoleEnded() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    {
      SingleConsole ended(store);
      QCOMPARE(ended.claim(), SingleConsole::Claim::sole);
    }
    SingleConsole next(store);
    QCOMPARE(next.claim(), SingleConsole::Claim::sole);
  }

#ifdef Q_OS_LINUX
  // Whatever a caller sends, or does not, the console is not held up and
  // keeps nothing of it once it has gone: the next later start is answered.
  void aStrayCallerIsLetGoAndTheNextStartAnswered_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("a wrong line") << QByteArrayLiteral("hello\n") << false << true;
    QTest::newRow("a line without end") << QByteArray(4096, 'x') << false << true;
    QTest::newRow("nothing yet") << QByteArray() << false << false;
    QTest::newRow("the ask cut short, then gone") << QByteArrayLiteral("forw") << true << true;
    QTest::newRow("nothing, then gone") << QByteArray() << true << true;
  }
  void aStrayCallerIsLetGoAndTheNextStartAnswered() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, leaves);
    QFETCH(bool, dropped);
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    SingleConsole running(store);
    QCOMPARE(running.claim(), SingleConsole::Claim::sole);
    QSignalSpy asked(&running, &SingleConsole::forwardAsked);
    QTRY_VERIFY(QFileInfo::exists(socketPathOf(store)));
    const int before = openDescriptors();

    Stray stray(store);
    QVERIFY(stray.connected());
    if (!sent.isEmpty()) QVERIFY(stray.send(sent));
    if (leaves) stray.leave();

    QCOMPARE(handOverFrom(store), SingleConsole::HandOver::handed);
    QCOMPARE(asked.size(), 1);
    // Let go for what it sent, well before a silent caller would be.
    if (!leaves && dropped) QTRY_VERIFY_WITH_TIMEOUT(stray.letGo(), 2000);
    if (!leaves && !dropped) QVERIFY(!stray.letGo());
    stray.leave();
    QTRY_COMPARE(openDescriptors(), before);
  }

  // A caller that never asks does not hold its descriptor for good: hung
  // callers do not pile up in a console that runs for weeks.
  void aSilentCallerIsLetGoInTheEnd() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    SingleConsole running(store);
    QCOMPARE(running.claim(), SingleConsole::Claim::sole);
    QTRY_VERIFY(QFileInfo::exists(socketPathOf(store)));
    const int before = openDescriptors();
    Stray silent(store);
    QVERIFY(silent.connected());
    QTRY_VERIFY_WITH_TIMEOUT(silent.letGo(), 15000);
    silent.leave();
    QTRY_COMPARE(openDescriptors(), before);
  }

  // Another user cannot reach the console, and listening leaves nothing but
  // its socket behind, which goes with the console.
  void onlyThisUserReachesTheConsole() {
    QTemporaryDir home;
    const QString temp = home.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    const QByteArray previousTemp = qgetenv("TMPDIR");
    auto restoreTemp = qScopeGuard([&] {
      if (previousTemp.isNull()) {
        qunsetenv("TMPDIR");
      } else {
        qputenv("TMPDIR", previousTemp);
      }
    });
    qputenv("TMPDIR", QFile::encodeName(temp));
    QCOMPARE(QDir::tempPath(), QDir(temp).canonicalPath());
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    const auto left = [&temp] {
      return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    {
      SingleConsole running(store);
      QCOMPARE(running.claim(), SingleConsole::Claim::sole);
      QTRY_VERIFY(QFileInfo::exists(socketPathOf(store)));
      struct stat status {};
      QCOMPARE(::stat(QFile::encodeName(socketPathOf(store)).constData(), &status), 0);
      QVERIFY(S_ISSOCK(status.st_mode));
      QCOMPARE(status.st_uid, ::geteuid());
      QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), 0u);
      QCOMPARE(left(), QStringList{SingleConsole::serverNameFor(store)});
      QCOMPARE(handOverFrom(store), SingleConsole::HandOver::handed);
    }
    QCOMPARE(left(), QStringList());
  }

  // A console that crashed left its socket behind: the next one on the store
  // listens in its place.
  void theSocketOfACrashedConsoleGivesWay() {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("store.sqlite3"));
    const int crashed = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(socketPathOf(store));
    QCOMPARE(::bind(crashed, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(crashed);
    auto removeStale = qScopeGuard([&store] { QFile::remove(socketPathOf(store)); });
    QVERIFY(QFileInfo::exists(socketPathOf(store)));

    SingleConsole running(store);
    QCOMPARE(running.claim(), SingleConsole::Claim::sole);
    QSignalSpy asked(&running, &SingleConsole::forwardAsked);
    QCOMPARE(handOverFrom(store), SingleConsole::HandOver::handed);
    QCOMPARE(asked.size(), 1);
  }
#endif

  // No lock can be made where the store's folder cannot be: no telling.
  void noLockMeansNoTelling() {
    QTemporaryDir home;
    QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleConsole console(home.filePath(QStringLiteral("not-a-folder/store.sqlite3")));
    QCOMPARE(console.claim(), SingleConsole::Claim::unsure);
  }
};

QTEST_GUILESS_MAIN(TestSingleConsole)
#include "tst_single_console.moc"
