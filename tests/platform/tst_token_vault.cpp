#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTest>
#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "platform/memory_token_vault.h"
#include "platform/token_vault.h"

#ifndef Q_OS_WIN
#include <qt6keychain/keychain.h>

#include "platform/keychain_job.h"
#include "platform/keychain_token_vault.h"
#include "support/secret_service_fixture.h"
#include "support/log_capture.h"
#endif

using nlohmann::json;

namespace {

// Set in the environment of the child that runs without any keychain; holds the store path.
constexpr char kNoKeychainStoreVariable[] = "TOKEN_VAULT_TEST_NO_KEYCHAIN_STORE";
constexpr char kNoKeychainSecretVariable[] = "TOKEN_VAULT_TEST_SECRET";
constexpr char kNoKeychainScenarioVariable[] = "TOKEN_VAULT_TEST_SCENARIO";
constexpr char kFallbackWarning[] = "keychain unavailable";

const QString kKey = QString::fromLatin1(TokenVault::kStoreKey);

// A random part makes every value unique, so no earlier run can make a search pass or fail.
QString randomToken(int length = 40) {
  QByteArray bytes(length, Qt::Uninitialized);
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), length / 4);
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Everything SQLite may have written for the store, as raw bytes.
QByteArray rawStoreBytes(const QString& path) {
  QByteArray bytes;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    QFile file(path + QLatin1String(suffix));
    if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
  }
  return bytes;
}

bool bytesHold(const QByteArray& haystack, const QString& text) {
  const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return haystack.contains(text.toUtf8()) || haystack.contains(utf16);
}

// A start whose keychain cannot be reached while the store says it keeps a
// sign-in there: nothing is read, nothing is forgotten. "sign in" then keeps a
// typed sign-in for the run; "sign out" clears.
int runStartWithKeptSignIn(KeyValueStore& store, const QString& scenario, const QString& secret,
                           const std::function<int(const char*)>& fail) {
  auto vault = TokenVault::createDefault(store);
  const json kept{{"vault", "keychain"}, {"entry", KeychainTokenVault::entryFor(store.filePath()).toStdString()}};
  if (store.defaultBox().get(kKey) != kept) return fail("no kept sign-in to start with");
  if (QCoro::waitFor(vault->load()).has_value()) return fail("load without keychain found a value");
  if (!vault->keptButUnreadable()) return fail("an unread sign-in reads as none kept");
  if (store.defaultBox().get(kKey) != kept) return fail("the marker went with the failed read");
  if (scenario == QLatin1String("kept, sign in")) {
    if (!QCoro::waitFor(vault->save(secret))) return fail("save");
    if (QCoro::waitFor(vault->load()) != secret) return fail("load after save");
    if (store.defaultBox().get(kKey) != kept) return fail("a sign-in for this run replaced the kept one");
    if (bytesHold(rawStoreBytes(store.filePath()), secret)) return fail("value in the store file");
  }
  if (scenario == QLatin1String("kept, sign out")) {
    QCoro::waitFor(vault->clear());
    if (store.defaultBox().contains(kKey)) return fail("marker left after clear");
    if (QCoro::waitFor(vault->load()).has_value() || vault->keptButUnreadable()) return fail("load after clear");
  }
  return 0;
}

// Runs in a child whose bus address leads nowhere: the keychain cannot answer.
int runWithoutKeychain(const QString& storePath) {
  const QString secret = qEnvironmentVariable(kNoKeychainSecretVariable);
  const QString scenario = qEnvironmentVariable(kNoKeychainScenarioVariable);
  QTextStream err(stderr);
  const auto fail = [&err](const char* what) {
    err << "child failed: " << what << Qt::endl;
    return 1;
  };

  if (scenario.startsWith(QLatin1String("kept"))) {
    KeyValueStore store;
    if (!store.open(storePath)) return fail("open store");
    return runStartWithKeptSignIn(store, scenario, secret, fail);
  }
  {
    KeyValueStore store;
    if (!store.open(storePath)) return fail("open store");
    auto vault = TokenVault::createDefault(store);
    if (scenario == QLatin1String("clear-first")) {
      // Sign-in screen without anything kept: no keychain job, no warning.
      QCoro::waitFor(vault->clear());
      if (!vault->persistent()) return fail("clearing nothing asked the keychain");
    }
    if (scenario == QLatin1String("load-first")) {
      // Nothing kept: no keychain job, and nothing unread.
      if (QCoro::waitFor(vault->load()).has_value() || vault->keptButUnreadable()) return fail("load of nothing");
      if (!vault->persistent()) return fail("loading nothing asked the keychain");
    }
    if (!QCoro::waitFor(vault->save(secret))) return fail("save");
    if (vault->persistent()) return fail("claims persistence after falling back");
    if (QCoro::waitFor(vault->load()) != secret) return fail("load after save");
    if (!QCoro::waitFor(vault->save(secret + QStringLiteral("-next")))) return fail("second save");
    if (QCoro::waitFor(vault->load()) != secret + QStringLiteral("-next")) return fail("load after second save");
    if (!store.defaultBox().contains(kKey)) return fail("no marker in the box while a value is held");
    if (bytesHold(rawStoreBytes(storePath), secret)) return fail("value in the store file");
    QCoro::waitFor(vault->clear());
    if (QCoro::waitFor(vault->load()).has_value()) return fail("load after clear");
    if (store.defaultBox().contains(kKey)) return fail("marker left after clear");
    if (!QCoro::waitFor(vault->save(secret))) return fail("save before restart");
  }
  // Restart: what memory held is gone, and the box must no longer claim otherwise.
  KeyValueStore store;
  if (!store.open(storePath)) return fail("reopen store");
  auto vault = TokenVault::createDefault(store);
  if (store.defaultBox().contains(kKey)) return fail("marker of a lost value survived the restart");
  if (QCoro::waitFor(vault->load()).has_value()) return fail("value survived the restart");
  return 0;
}

#ifndef Q_OS_WIN
struct RawEntry {
  QKeychain::Error error = QKeychain::OtherError;
  QString text;
};

// Straight to the keychain, past the vault, to see what it really holds.
RawEntry runRawJob(QKeychain::Job* job, const QString& entry) {
  std::unique_ptr<QKeychain::Job> owner(job);
  job->setAutoDelete(false);
  job->setKey(entry);
  QSignalSpy finished(job, &QKeychain::Job::finished);
  job->start();
  if (finished.isEmpty()) finished.wait(10000);
  RawEntry result;
  if (finished.isEmpty()) return result;
  result.error = job->error();
  if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) result.text = read->textData();
  return result;
}

const QString kService = QString::fromLatin1(KeychainTokenVault::kDefaultService);
RawEntry rawRead(const QString& entry) { return runRawJob(new QKeychain::ReadPasswordJob(kService), entry); }
RawEntry rawDelete(const QString& entry) { return runRawJob(new QKeychain::DeletePasswordJob(kService), entry); }
RawEntry rawWrite(const QString& entry, const QString& text) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  job->setTextData(text);
  return runRawJob(job, entry);
}
const QString kSharedEntry = QString::fromLatin1(KeychainTokenVault::kSharedEntry);

// The shared library that runs keychain jobs, the one the keychain's module is
// opened beside; empty when it is linked in statically, with the jobs.
QFileInfo sharedKeychainJobLibrary() {
#if defined(__linux__)
  Dl_info found{};
  if (dladdr(reinterpret_cast<const void*>(&runKeychainJob), &found) == 0 || found.dli_fname == nullptr) return {};
  const QFileInfo library(QString::fromLocal8Bit(found.dli_fname));
  if (library.fileName().contains(QLatin1String(".so"))) return library;
#endif
  return {};
}
#endif

}  // namespace

class TestTokenVault : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void valueSurvivesRestart_data();
  void valueSurvivesRestart();
  void storeFileNeverHoldsValue();
  void saveReplacesEarlierValue();
  void clearForgetsValue();
  void clearWithNothingKeptAsksNoKeychain();
  void keychainEntryRemovedElsewhereReadsAsAbsent();
  void memoryVaultForgetsAtRestart();
  void unavailableKeychainFallsBackToMemory_data();
  void unavailableKeychainFallsBackToMemory();
  void keptSignInOutlivesAStartWithoutKeychain_data();
  void keptSignInOutlivesAStartWithoutKeychain();
  void twoStoresKeepTheirOwnSignIn_data();
  void twoStoresKeepTheirOwnSignIn();
  void signInNotProvenThisStoresIsNotRead_data();
  void signInNotProvenThisStoresIsNotRead();

 private:
  // The secret part of a sign-in value; remembered so cleanup() can search the logs for it.
  QString newSecret();
  // Runs one scenario of runWithoutKeychain on the store in a child; its output.
  // The child's session bus leads nowhere, or, given `libraryFolder`, it finds
  // the console's libraries there first (the bus still leads to the keychain).
  QString runChildWithoutKeychain(const QString& scenario, const QString& secret, const QString& libraryFolder = {});
  void restartStore();
  Box& box() { return _store->defaultBox(); }
#ifndef Q_OS_WIN
  QString ownEntry() const { return KeychainTokenVault::entryFor(_storePath); }
  json ownMarker() const { return json{{"vault", "keychain"}, {"entry", ownEntry().toStdString()}}; }
  RawEntry rawRead() { return ::rawRead(ownEntry()); }
  RawEntry rawDelete() { return ::rawDelete(ownEntry()); }
#endif

#ifndef Q_OS_WIN
  SecretServiceFixture _secretService;
#endif
  std::unique_ptr<QTemporaryDir> _dir;
  QString _storePath;
  std::unique_ptr<KeyValueStore> _store;
  // Every Qt message of the process, to prove a secret never reaches any log.
  std::unique_ptr<LogCapture> _log;
  QStringList _secrets;
  // Paths of the further stores a test opened, whose entries cleanup() removes.
  QStringList _otherStores;
};

QString TestTokenVault::newSecret() {
  _secrets.append(randomToken());
  return _secrets.constLast();
}

void TestTokenVault::restartStore() {
  _store->close();
  _store = std::make_unique<KeyValueStore>();
  QVERIFY(_store->open(_storePath));
}

void TestTokenVault::initTestCase() {
  _log = std::make_unique<LogCapture>(nullptr, LogCapture::PassOn::yes);
#ifndef Q_OS_WIN
  QElapsedTimer clock;
  clock.start();
  QVERIFY2(_secretService.start(), qPrintable(_secretService.failure()));
  qInfo("Secret Service up in %lld ms", clock.elapsed());
#endif
}

void TestTokenVault::init() {
  _dir = std::make_unique<QTemporaryDir>();
  QVERIFY(_dir->isValid());
  _storePath = _dir->filePath(QStringLiteral("store.sqlite3"));
  _store = std::make_unique<KeyValueStore>();
  QVERIFY(_store->open(_storePath));
  _secrets.clear();
}

void TestTokenVault::cleanup() {
  const QStringList logged = AppLogger::recentLines() + _log->lines();
  for (const QString& secret : std::as_const(_secrets)) {
    for (const QString& line : logged) QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("secret logged")));
  }
#ifndef Q_OS_WIN
  // Tests share the keyring; each starts without an entry.
  rawDelete();
  ::rawDelete(kSharedEntry);
  for (const QString& other : std::as_const(_otherStores)) ::rawDelete(KeychainTokenVault::entryFor(other));
  _otherStores.clear();
#endif
  _store.reset();
  _dir.reset();
}

void TestTokenVault::valueSurvivesRestart_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("suffix");
  QTest::newRow("ascii") << QStringLiteral("Doctor ") << QString();
  QTest::newRow("non-ascii") << QStringLiteral("Doctor ñ-токен-✓-") << QStringLiteral("-🩺");
  QTest::newRow("long") << QStringLiteral("Doctor ") << randomToken(6000);
  QTest::newRow("newlines and quotes") << QStringLiteral("Doctor \"a\"\n") << QStringLiteral("\r\n\\'");
}

void TestTokenVault::valueSurvivesRestart() {
  QFETCH(QString, prefix);
  QFETCH(QString, suffix);
  const QString secret = newSecret();
  const QString value = prefix + secret + suffix;
  {
    auto vault = TokenVault::createDefault(*_store);
    QVERIFY(vault->persistent());
    QVERIFY(QCoro::waitFor(vault->save(value)));
    QVERIFY(vault->persistent());
  }
  const auto stored = box().get(kKey);
  QVERIFY(stored.has_value());
  QVERIFY(!QString::fromStdString(stored->dump()).contains(secret));
#ifndef Q_OS_WIN
  QCOMPARE(*stored, ownMarker());
  const RawEntry entry = rawRead();
  QCOMPARE(entry.error, QKeychain::NoError);
  QVERIFY(entry.text == value);
#else
  QVERIFY(stored->is_string());
#endif

  restartStore();
  auto restarted = TokenVault::createDefault(*_store);
  const std::optional<QString> loaded = QCoro::waitFor(restarted->load());
  QVERIFY(loaded.has_value());
  QVERIFY2(*loaded == value, "loaded value differs");
}

void TestTokenVault::storeFileNeverHoldsValue() {
  const QString secret = newSecret();
  auto vault = TokenVault::createDefault(*_store);
  QVERIFY(QCoro::waitFor(vault->save(QStringLiteral("Doctor ") + secret)));
  // The marker being in the bytes read proves they cover what the store wrote.
  const QByteArray marker = QByteArray::fromStdString(box().get(kKey)->dump());
  const QByteArray whileOpen = rawStoreBytes(_storePath);
  QVERIFY(whileOpen.contains(marker));
  QVERIFY(!bytesHold(whileOpen, secret));
  _store->close();
  const QByteArray afterClose = rawStoreBytes(_storePath);
  QVERIFY(afterClose.contains(marker));
  QVERIFY(!bytesHold(afterClose, secret));
}

void TestTokenVault::saveReplacesEarlierValue() {
  const QString first = QStringLiteral("Doctor ") + newSecret();
  const QString second = QStringLiteral("Doctor ") + newSecret();
  auto vault = TokenVault::createDefault(*_store);
  QVERIFY(QCoro::waitFor(vault->save(first)));
  QVERIFY(QCoro::waitFor(vault->save(second)));
  QVERIFY(QCoro::waitFor(vault->load()) == second);
  restartStore();
  QVERIFY(QCoro::waitFor(TokenVault::createDefault(*_store)->load()) == second);
}

void TestTokenVault::clearForgetsValue() {
  auto vault = TokenVault::createDefault(*_store);
  QVERIFY(QCoro::waitFor(vault->save(QStringLiteral("Doctor ") + newSecret())));
  QVERIFY(box().contains(kKey));
  QCoro::waitFor(vault->clear());
  QVERIFY(!box().contains(kKey));
  QVERIFY(!QCoro::waitFor(vault->load()).has_value());
#ifndef Q_OS_WIN
  // Not merely unlisted in the box: gone from the keychain too.
  QCOMPARE(rawRead().error, QKeychain::EntryNotFound);
#endif
  // Clearing again, with nothing saved, is harmless.
  QCoro::waitFor(vault->clear());
  QVERIFY(!box().contains(kKey));
  vault.reset();
  restartStore();
  QVERIFY(!QCoro::waitFor(TokenVault::createDefault(*_store)->load()).has_value());
}

void TestTokenVault::clearWithNothingKeptAsksNoKeychain() {
  // Every way to the sign-in screen clears the token; with nothing kept that
  // must not wait on the keychain (whose jobs may take up to a minute).
  auto vault = TokenVault::createDefault(*_store);
  const QStringList before = AppLogger::recentLines();
  auto cleared = vault->clear();
  QVERIFY(cleared.isReady());
  QCOMPARE(AppLogger::recentLines(), before);
}

void TestTokenVault::keychainEntryRemovedElsewhereReadsAsAbsent() {
#ifdef Q_OS_WIN
  QSKIP("no keychain on Windows");
#else
  auto vault = TokenVault::createDefault(*_store);
  QVERIFY(QCoro::waitFor(vault->save(QStringLiteral("Doctor ") + newSecret())));
  QCOMPARE(rawDelete().error, QKeychain::NoError);
  QVERIFY(!QCoro::waitFor(vault->load()).has_value());
  // The box stops claiming a value the keychain no longer has.
  QVERIFY(!box().contains(kKey));
#endif
}

void TestTokenVault::memoryVaultForgetsAtRestart() {
  const QString value = QStringLiteral("Doctor ") + newSecret();
  {
    MemoryTokenVault vault(_store.get());
    QVERIFY(!vault.persistent());
    QVERIFY(QCoro::waitFor(vault.save(value)));
    QVERIFY(QCoro::waitFor(vault.load()) == value);
    QVERIFY(box().contains(kKey));
    QVERIFY(!bytesHold(rawStoreBytes(_storePath), value));
  }
  restartStore();
  MemoryTokenVault restarted(_store.get());
  QVERIFY(!box().contains(kKey));
  QVERIFY(!QCoro::waitFor(restarted.load()).has_value());

  // Without a store nothing is written anywhere.
  MemoryTokenVault standalone;
  QVERIFY(QCoro::waitFor(standalone.save(value)));
  QVERIFY(QCoro::waitFor(standalone.load()) == value);
  QVERIFY(!box().contains(kKey));
  QCoro::waitFor(standalone.clear());
  QVERIFY(!QCoro::waitFor(standalone.load()).has_value());
}

void TestTokenVault::unavailableKeychainFallsBackToMemory_data() {
  QTest::addColumn<QString>("scenario");
  QTest::newRow("save first") << QStringLiteral("save-first");
  QTest::newRow("load first") << QStringLiteral("load-first");
  QTest::newRow("clear first") << QStringLiteral("clear-first");
}

QString TestTokenVault::runChildWithoutKeychain(const QString& scenario, const QString& secret,
                                                const QString& libraryFolder) {
  // A fresh process: the keychain library binds to the first bus it reaches.
  _store->close();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (libraryFolder.isEmpty()) {
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + _dir->filePath(QStringLiteral("no-bus")));
  } else {
    const QString searched = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       searched.isEmpty() ? libraryFolder : libraryFolder + QLatin1Char(':') + searched);
  }
  environment.insert(QString::fromLatin1(kNoKeychainStoreVariable), _storePath);
  environment.insert(QString::fromLatin1(kNoKeychainSecretVariable), QStringLiteral("Doctor ") + secret);
  environment.insert(QString::fromLatin1(kNoKeychainScenarioVariable), scenario);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), QStringList());
  if (!child.waitForFinished(60000)) return QStringLiteral("child did not finish");
  const QString output = QString::fromUtf8(child.readAll());
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return QStringLiteral("failed: ") + output;
  return output;
}

void TestTokenVault::unavailableKeychainFallsBackToMemory() {
#ifdef Q_OS_WIN
  QSKIP("no keychain on Windows");
#else
  QFETCH(QString, scenario);
  const QString secret = newSecret();
  const QString output = runChildWithoutKeychain(scenario, secret);
  QVERIFY2(!output.startsWith(QLatin1String("failed")) && !output.startsWith(QLatin1String("child")), qPrintable(output));
  QCOMPARE(output.count(QLatin1String(kFallbackWarning)), 1);
  QVERIFY2(!output.contains(QLatin1String("could not be removed")), qPrintable(output));
  QVERIFY2(!output.contains(secret), "secret in the child's output");
#endif
}

// A start that cannot reach the keychain forgot the kept sign-in: it dropped
// the marker and left the entry in the keychain, so the next start with the
// keychain back showed the sign-in screen too. Now the sign-in stays kept
// through that start (signed in again meanwhile or not) and is read back
// once the keychain answers; a sign-out during it removes the entry then.
// A start whose keychain module cannot be opened is such a start too.
void TestTokenVault::keptSignInOutlivesAStartWithoutKeychain_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<bool>("withoutModule");
  for (const bool withoutModule : {false, true}) {
    const char* away = withoutModule ? ", keychain module missing" : "";
    QTest::addRow("nothing done%s", away) << QStringLiteral("kept") << withoutModule;
    QTest::addRow("signed in again meanwhile%s", away) << QStringLiteral("kept, sign in") << withoutModule;
    QTest::addRow("signed out meanwhile%s", away) << QStringLiteral("kept, sign out") << withoutModule;
  }
}

void TestTokenVault::keptSignInOutlivesAStartWithoutKeychain() {
#ifdef Q_OS_WIN
  QSKIP("no keychain on Windows");
#else
  QFETCH(QString, scenario);
  QFETCH(bool, withoutModule);
  QString libraryFolder;
  if (withoutModule) {
    const QFileInfo library = sharedKeychainJobLibrary();
    if (library.fileName().isEmpty()) QSKIP("the keychain's jobs are linked in: no module to miss");
    // The library (a link to it) without the module beside it, found first by the child.
    libraryFolder = _dir->filePath(QStringLiteral("without-keychain-module"));
    QVERIFY(QDir().mkpath(libraryFolder));
    QVERIFY(QFile::link(library.absoluteFilePath(), QDir(libraryFolder).filePath(library.fileName())));
  }
  const QString kept = QStringLiteral("Doctor ") + newSecret();
  QVERIFY(QCoro::waitFor(TokenVault::createDefault(*_store)->save(kept)));

  const QString meanwhile = newSecret();
  const QString output = runChildWithoutKeychain(scenario, meanwhile, libraryFolder);
  QVERIFY2(!output.startsWith(QLatin1String("failed")) && !output.startsWith(QLatin1String("child")), qPrintable(output));
  QCOMPARE(output.count(QLatin1String(kFallbackWarning)), 1);
  // The reason reaches the log, and proves the module (not the bus) was what was missing.
  if (withoutModule) QVERIFY2(output.contains(QLatin1String("library could not be opened")), qPrintable(output));
  QVERIFY2(!output.contains(meanwhile) && !output.contains(kept), "secret in the child's output");
  // The keychain was out of reach: whatever the child did, the entry is as it was.
  QVERIFY(rawRead().text == kept);

  // The next start, with the keychain back.
  restartStore();
  auto vault = TokenVault::createDefault(*_store);
  const std::optional<QString> loaded = QCoro::waitFor(vault->load());
  QVERIFY(!vault->keptButUnreadable());
  QVERIFY(vault->persistent());
  if (scenario == QLatin1String("kept, sign out")) {
    QVERIFY(!loaded.has_value());
    QCOMPARE(rawRead().error, QKeychain::EntryNotFound);
    QVERIFY(box().keys().isEmpty());
    return;
  }
  QVERIFY2(loaded == kept, "the kept sign-in was not read back");
  QCOMPARE(*box().get(kKey), ownMarker());
#endif
}

// The keychain entry was one for every store while the marker was per store:
// a second store's sign-in replaced the first's, which then opened as the
// other doctor, and a sign-out in either removed both.
void TestTokenVault::twoStoresKeepTheirOwnSignIn_data() {
  QTest::addColumn<bool>("otherFirst");
  QTest::addColumn<bool>("signOutOther");
  QTest::newRow("this store first") << false << false;
  QTest::newRow("other store first") << true << false;
  QTest::newRow("this store first, other signs out") << false << true;
  QTest::newRow("other store first, other signs out") << true << true;
}

void TestTokenVault::twoStoresKeepTheirOwnSignIn() {
#ifdef Q_OS_WIN
  QSKIP("no keychain on Windows");
#else
  QFETCH(bool, otherFirst);
  QFETCH(bool, signOutOther);
  const QString otherPath = _dir->filePath(QStringLiteral("other/store.sqlite3"));
  QVERIFY(QDir().mkpath(QFileInfo(otherPath).absolutePath()));
  _otherStores.append(otherPath);
  auto other = std::make_unique<KeyValueStore>();
  QVERIFY(other->open(otherPath));
  const QString mine = QStringLiteral("Doctor ") + newSecret();
  const QString theirs = QStringLiteral("Doctor ") + newSecret();
  auto ownVault = TokenVault::createDefault(*_store);
  auto otherVault = TokenVault::createDefault(*other);
  if (otherFirst) QVERIFY(QCoro::waitFor(otherVault->save(theirs)));
  QVERIFY(QCoro::waitFor(ownVault->save(mine)));
  if (!otherFirst) QVERIFY(QCoro::waitFor(otherVault->save(theirs)));
  if (signOutOther) QCoro::waitFor(otherVault->clear());
  ownVault.reset();
  otherVault.reset();

  // Both closed, then each started again.
  other->close();
  restartStore();
  other = std::make_unique<KeyValueStore>();
  QVERIFY(other->open(otherPath));
  const std::optional<QString> ownLoaded = QCoro::waitFor(TokenVault::createDefault(*_store)->load());
  const std::optional<QString> otherLoaded = QCoro::waitFor(TokenVault::createDefault(*other)->load());
  QVERIFY2(ownLoaded == mine, "this store did not open as its own doctor");
  if (signOutOther) {
    QVERIFY(!otherLoaded.has_value());
    QVERIFY(!other->defaultBox().contains(kKey));
    QCOMPARE(::rawRead(KeychainTokenVault::entryFor(otherPath)).error, QKeychain::EntryNotFound);
  } else {
    QVERIFY2(otherLoaded == theirs, "the other store did not open as its own doctor");
  }
  QVERIFY(rawRead().text == mine);
  // Nothing under the one entry every store once shared.
  QCOMPARE(::rawRead(kSharedEntry).error, QKeychain::EntryNotFound);
#endif
}

// A marker that does not name this store's own entry: the shared entry of
// earlier versions, which any store may have written last, or a store file
// copied from another path. Neither is read: the doctor signs in again rather
// than opening as whoever wrote it.
void TestTokenVault::signInNotProvenThisStoresIsNotRead_data() {
  QTest::addColumn<QString>("origin");
  QTest::newRow("shared entry of earlier versions") << QStringLiteral("shared");
  QTest::newRow("shared entry, a removal noted then") << QStringLiteral("shared, noted");
  QTest::newRow("store copied from another path") << QStringLiteral("copied");
}

void TestTokenVault::signInNotProvenThisStoresIsNotRead() {
#ifdef Q_OS_WIN
  QSKIP("no keychain on Windows");
#else
  QFETCH(QString, origin);
  const QString someone = QStringLiteral("Doctor ") + newSecret();
  QString sourcePath;
  if (origin.startsWith(QLatin1String("shared"))) {
    QCOMPARE(rawWrite(kSharedEntry, someone).error, QKeychain::NoError);
    QVERIFY(box().put(kKey, json{{"vault", "keychain"}}));
    if (origin.endsWith(QLatin1String("noted"))) QVERIFY(box().put(QString::fromLatin1(KeychainTokenVault::kRemovalKey), true));
  } else {
    sourcePath = _dir->filePath(QStringLiteral("source/store.sqlite3"));
    QVERIFY(QDir().mkpath(QFileInfo(sourcePath).absolutePath()));
    _otherStores.append(sourcePath);
    {
      KeyValueStore source;
      QVERIFY(source.open(sourcePath));
      QVERIFY(QCoro::waitFor(TokenVault::createDefault(source)->save(someone)));
      source.close();
    }
    _store->close();
    for (const char* suffix : {"", "-wal", "-shm"}) {
      QFile::remove(_storePath + QLatin1String(suffix));
      if (QFile::exists(sourcePath + QLatin1String(suffix))) {
        QVERIFY(QFile::copy(sourcePath + QLatin1String(suffix), _storePath + QLatin1String(suffix)));
      }
    }
  }
  restartStore();

  auto vault = TokenVault::createDefault(*_store);
  QVERIFY(!QCoro::waitFor(vault->load()).has_value());
  QVERIFY(!vault->keptButUnreadable());
  QVERIFY(!box().contains(kKey));
  QVERIFY(!box().contains(QString::fromLatin1(KeychainTokenVault::kRemovalKey)));
  if (origin.startsWith(QLatin1String("shared"))) {
    // No store can claim it any more: it does not linger in the keychain.
    QCOMPARE(::rawRead(kSharedEntry).error, QKeychain::EntryNotFound);
  } else {
    // The store it came from still opens as its doctor.
    KeyValueStore source;
    QVERIFY(source.open(sourcePath));
    QVERIFY(QCoro::waitFor(TokenVault::createDefault(source)->load()) == someone);
  }
  // A sign-in now is kept as this store's own.
  const QString mine = QStringLiteral("Doctor ") + newSecret();
  QVERIFY(QCoro::waitFor(vault->save(mine)));
  restartStore();
  QVERIFY(QCoro::waitFor(TokenVault::createDefault(*_store)->load()) == mine);
#endif
}

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QString noKeychainStore = qEnvironmentVariable(kNoKeychainStoreVariable);
  if (!noKeychainStore.isEmpty()) return runWithoutKeychain(noKeychainStore);
  TestTokenVault test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_token_vault.moc"
