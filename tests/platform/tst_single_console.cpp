// Two consoles on one store, inside one process: the store's lock and the
// running console's listener are what a later start meets.
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/single_console.h"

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
