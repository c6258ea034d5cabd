/*
 * Checks which default folder the settings report and how launchURL answers good and bad
 * addresses. Before each test the registry is reset and one key-value store file is reopened and
 * emptied, so a stored folder is there only if the test puts it there. The link tests swap the URL
 * opener for a lambda and let a recording presenter collect the alerts, so an outcome is read from
 * two sides: whether the handler was called, and what the user was told.
 */
#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/services/key_value_store.h"
#include "core/utils/link_opener.h"
#include "core/utils/registry.h"
#include "state/setting_controller.h"
#include "support/recorders.h"

class TestSettingController : public QObject {
  Q_OBJECT
 private:
  // One directory serves the whole run, so each init() reopens the same database file.
  QTemporaryDir _dir;

 private slots:
  void init() {
    Registry::instance().reset();
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    // The file outlives a test. Without this, a folder stored by one data row would still be there
    // when the platform default is tested.
    KeyValueStore::instance().defaultBox().clear();
  }
  void cleanup() {
    Registry::instance().reset();
    KeyValueStore::instance().close();
    // The test openers capture locals by reference, so they must be gone before another test can
    // open a link.
    setUrlOpener({});
  }

  void storedFolderWinsEvenWhenEmpty_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("a folder") << "D:/Exports/";
    // Empty text counts as a stored choice and must not fall back to the downloads folder.
    QTest::newRow("empty text") << "";
  }
  void storedFolderWinsEvenWhenEmpty() {
    QFETCH(QString, stored);
    KeyValueStore::instance().defaultBox().put(QStringLiteral("appDefaultDirectory"), stored.toStdString());
    auto& settings = SettingController::to();
    QCOMPARE(settings.defaultDirectory(), stored);
    QVERIFY(settings.storage() != nullptr);
  }

  void withoutAStoredFolderThePlatformDownloadsFolderIsUsed() {
    const QString expected = SettingController::systemDownloadsPath();
    QCOMPARE(SettingController::to().defaultDirectory(), expected);
    // The expected path comes from the platform and may be empty, in which case there is no ending
    // to check.
    if (!expected.isEmpty()) {
      QVERIFY(expected.endsWith(QStringLiteral("OVRA") + QDir::separator()));
    }
    // The folder is only named, never created.
    QVERIFY(!KeyValueStore::instance().defaultBox().contains(QStringLiteral("appDefaultDirectory")));
  }

#ifdef Q_OS_WIN
  void profileDownloadsFolderOnWindows() {
    QTemporaryDir profile;
    QDir(profile.path()).mkdir(QStringLiteral("Downloads"));
    qputenv("USERPROFILE", QDir::toNativeSeparators(profile.path()).toUtf8());
    // Only Downloads is created; the OVRA part is appended to the path without having to exist.
    QCOMPARE(SettingController::systemDownloadsPath(),
             QDir::toNativeSeparators(profile.path()) + QStringLiteral("\\Downloads\\OVRA\\"));
  }
#endif

  void launchOpensWebAddresses() {
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    RecordingSnackPresenter snacks;
    QCoro::waitFor(launchURL(QStringLiteral("https://example.org/terms")));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/terms"))});
    QVERIFY(snacks.alerts.isEmpty());
  }

  void launchFailures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handlerAccepts");
    // Tells a refusal before the handler (false) from a handler that was asked and said no (true).
    QTest::addColumn<bool>("reachesHandler");
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("named");
    QTest::newRow("no handler") << "https://example.org/doc.pdf" << false << true << "Privacy Policy"
                                << "https://example.org/doc.pdf";
    QTest::newRow("local file") << "file:///etc/passwd" << true << false << "" << "file:///etc/passwd";
    QTest::newRow("script") << "javascript:alert(1)" << true << false << "" << "javascript:alert(1)";
    QTest::newRow("garbage") << "not an address" << true << false << "" << "not an address";
    QTest::newRow("empty") << "" << true << false << "" << "";
    // An unset address names the link instead, so the user knows which one failed.
    QTest::newRow("empty, named link") << "" << true << false << "Privacy Policy"
                                       << "Privacy Policy: no address is set";
  }
  void launchFailures() {
    QFETCH(QString, address);
    QFETCH(bool, handlerAccepts);
    QFETCH(bool, reachesHandler);
    QFETCH(QString, linkName);
    QFETCH(QString, named);
    int calls = 0;
    setUrlOpener([&calls, handlerAccepts](const QUrl&) {
      ++calls;
      return handlerAccepts;
    });
    RecordingSnackPresenter snacks;
    QCoro::waitFor(launchURL(address, linkName));
    // The rows that expect no call use a handler that would accept, so a count of 0 shows the
    // address itself was refused.
    QCOMPARE(calls, reachesHandler ? 1 : 0);
    QCOMPARE(snacks.alerts.size(), 1);
    QCOMPARE(snacks.alerts[0].first, QStringLiteral("Error Could not launch ") + named);
  }
};

QTEST_GUILESS_MAIN(TestSettingController)
#include "tst_setting_controller.moc"
