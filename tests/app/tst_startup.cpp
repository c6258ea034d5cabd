#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#if defined(__linux__)
#include <dlfcn.h>
#include <elf.h>
#endif

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "data/network/clarity_service.h"
#include "data/repositories/session_instance_repository.h"
#include "features/sessions/screens/session_chart_screens.h"
#include "state/api_client_controller.h"
#include "state/clarity_controller.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "state/network_controller.h"
#include "state/session_completion_service.h"
#include "state/session_report_controller.h"
#include "state/setting_controller.h"
#include "support/fake_analytics.h"

namespace {
// A screen that reads a controller while it is torn down, as an edit form
// clearing its leave guard does.
class ReadsHomeOnTeardown final : public QWidget {
 public:
  using QWidget::QWidget;
  ~ReadsHomeOnTeardown() override { HomeController::to(); }
};
#if defined(__linux__)
// The shared libraries that the library holding `address` asks the loader
// for (its DT_NEEDED entries), read from its file; empty when `address` is not
// in a shared library.
QStringList neededBy(const void* address) {
  Dl_info found{};
  if (dladdr(address, &found) == 0 || !QByteArray(found.dli_fname).contains(".so")) return {};
  QFile file(QString::fromLocal8Bit(found.dli_fname));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const uchar* image = file.map(0, file.size());
  if (image == nullptr) return {};
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image);
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image + header->e_shoff);
  QStringList needed;
  for (int section = 0; section < header->e_shnum; ++section) {
    if (sections[section].sh_type != SHT_DYNAMIC) continue;
    const char* names = reinterpret_cast<const char*>(image + sections[sections[section].sh_link].sh_offset);
    for (auto* entry = reinterpret_cast<const Elf64_Dyn*>(image + sections[section].sh_offset); entry->d_tag != DT_NULL;
         ++entry) {
      if (entry->d_tag == DT_NEEDED) needed << QString::fromLatin1(names + entry->d_un.d_val);
    }
  }
  return needed;
}
#endif

// A store as a doctor's console leaves it (a kept sign-in, an install id, recent
// diagnoses), then one of its data pages, not the header, overwritten with noise.
QByteArray storeWithADamagedDataPage() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("made.sqlite3"));
  {
    KeyValueStore store;
    if (!store.open(path)) return {};
    store.defaultBox().put(QStringLiteral("token"), nlohmann::json{{"vault", "keychain"}});
    store.defaultBox().put(QStringLiteral("install_id"), "made");
    Box* recent = store.openBox(QStringLiteral("recent_diagnosis"));
    for (int i = 0; recent != nullptr && i < 20; ++i) recent->put(QStringLiteral("dx%1").arg(i), "F32.1");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  // The page size, big-endian at offset 16 of the header; the default box's rows are on page 2.
  const int pageSize = (static_cast<uchar>(bytes[16]) << 8) | static_cast<uchar>(bytes[17]);
  if (bytes.size() < 3 * pageSize) return {};
  QRandomGenerator noise(68);
  for (int i = pageSize; i < 2 * pageSize; ++i) bytes[i] = static_cast<char>(noise.bounded(256));
  return bytes;
}
}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
 private slots:
  void storeOpensItsTwoBoxes() {
    QTemporaryDir dir;
    qputenv("OVRA_STORE_PATH", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
    QVERIFY(Startup::openStore());
    QVERIFY(KeyValueStore::instance().box(QStringLiteral("recent_diagnosis")) != nullptr);
    KeyValueStore::instance().close();
  }

  // A store file that is no database, or one with a damaged page, failed every
  // start, forgetting the sign-in, the tours and the install id each time: it
  // is kept aside as it was, untouched, and a fresh store made, once; start-up
  // tells the doctor.
  void anUnreadableStoreIsKeptAsideAndReplacedOnce_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("reset");
    QTest::newRow("another format") << QByteArray("PK\x03\x04 not a database at all, but long enough") << true;
    QTest::newRow("a damaged database") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff') << true;
    // Its header and schema read well: it opened, and every start forgot the sign-in in silence.
    QTest::newRow("a damaged data page") << storeWithADamagedDataPage() << true;
    QTest::newRow("empty: a new store") << QByteArray() << false;
  }
  void anUnreadableStoreIsKeptAsideAndReplacedOnce() {
    QFETCH(QByteArray, content);
    QFETCH(bool, reset);
    QVERIFY(!reset || !content.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
    qputenv("OVRA_STORE_PATH", path.toUtf8());
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    bool wasReset = false;
    QVERIFY(Startup::openStore(&wasReset));
    QCOMPARE(wasReset, reset);
    auto& store = KeyValueStore::instance();
    QVERIFY(store.defaultBox().put(QStringLiteral("install_id"), "fresh"));
    QVERIFY(store.box(QStringLiteral("recent_diagnosis")) != nullptr);
    QStringList kept = QDir(dir.path()).entryList({QStringLiteral("store.sqlite3.unreadable-*")}, QDir::Files);
    // Its journal went with it; nothing was written there either.
    for (const QString& journal : kept.filter(QRegularExpression(QStringLiteral("-(wal|shm)$")))) {
      if (journal.endsWith(QLatin1String("-wal"))) QCOMPARE(QFileInfo(dir.filePath(journal)).size(), 0);
      kept.removeOne(journal);
    }
    QCOMPARE(kept.size(), reset ? 1 : 0);
    if (reset) {
      QFile old(dir.filePath(kept.first()));
      QVERIFY(old.open(QIODevice::ReadOnly));
      QCOMPARE(old.readAll(), content);
    }
    store.close();
    // The next start opens the fresh store as it is, and says nothing.
    wasReset = false;
    QVERIFY(Startup::openStore(&wasReset));
    QVERIFY(!wasReset);
    QCOMPARE(KeyValueStore::instance().defaultBox().getString(QStringLiteral("install_id")), QStringLiteral("fresh"));
    KeyValueStore::instance().close();
    qunsetenv("OVRA_STORE_PATH");
  }

  void singletonsExistOnceAndSessionStartsBeforeTheDashboardName() {
    Registry::instance().reset();
    // Start-up makes the ClarityController itself, on the shared service; only
    // that service's recorder is swapped, so nothing is posted.
    FakeAnalyticsRecorder recorder;
    AnalyticsRecorder* shipped = ClarityService::shared().setRecorder(&recorder);
    QVERIFY(!Registry::instance().isRegistered<ClarityController>());
    Startup::registerSingletons();
    auto& registry = Registry::instance();
    QVERIFY(registry.isRegistered<GlobalController>());
    QVERIFY(registry.isRegistered<DashboardController>());
    QVERIFY(registry.isRegistered<SettingController>());
    QVERIFY(registry.isRegistered<ApiClientController>());
    QVERIFY(registry.isRegistered<DoctorController>());
    QVERIFY(registry.isRegistered<ClarityController>());
    QVERIFY(registry.isRegistered<SessionReportController>());
    // Kept for the whole run: an ordinary removal leaves it in place.
    SessionInstanceRepository* instances = registry.find<SessionInstanceRepository>();
    QVERIFY(instances != nullptr);
    QVERIFY(!registry.remove<SessionInstanceRepository>());
    QCOMPARE(registry.find<SessionInstanceRepository>(), instances);
    // Registered to be made on first use.
    QVERIFY(registry.isRegistered<SessionCompletionService>());
    QCOMPARE(&ClarityController::to().service(), &ClarityService::shared());
    QCOMPARE(recorder.journal, QStringList({"event session_started", "screen dashboard"}));
    Registry::instance().reset();
    ClarityService::shared().setRecorder(shipped);
  }

  // The window goes up before the store and the controllers are made; they
  // must still be there before the start screen's first step asks for them.
  void servicesComeAfterTheWindowAndBeforeTheStartScreensSteps() {
    QTemporaryDir dir;
    qputenv("OVRA_STORE_PATH", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
    qputenv("OVRA_REACHABILITY_HOST", "localhost");
    Registry::instance().reset();
    FakeAnalyticsRecorder recorder;
    AnalyticsRecorder* shipped = ClarityService::shared().setRecorder(&recorder);
    auto window = std::make_unique<OvraApp>();
    bool ran = false;
    bool windowShown = false;
    bool startScreenActed = false;
    Startup::runUserInterface(*window, [&] {
      ran = true;
      windowShown = window->isVisible();
      // The start screen's first step checks the network through this controller.
      startScreenActed = Registry::instance().isRegistered<NetworkController>();
      QVERIFY(Startup::openStore());
      Startup::registerSingletons();
    });
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
    QVERIFY(windowShown);
    QVERIFY(!startScreenActed);
    QVERIFY(Registry::instance().isRegistered<HomeController>());
    QTRY_VERIFY(Registry::instance().isRegistered<NetworkController>());
    Startup::shutDown(std::move(window));
    ClarityService::shared().setRecorder(shipped);
    KeyValueStore::instance().close();
  }

  // The charts' library is opened where the build puts it, and its screens are what the review pages get.
  void chartScreensComeFromTheirLibrary() {
    SessionChartScreens::setMakers({}, {});
    QVERIFY(SessionChartScreens::makeEeg(QStringLiteral("EEG"), std::make_shared<CsvTable>()) == nullptr);
    QVERIFY(Startup::installChartScreens());
    const std::unique_ptr<QWidget> eeg(SessionChartScreens::makeEeg(QStringLiteral("EEG"), std::make_shared<CsvTable>()));
    QVERIFY(eeg != nullptr);
    QCOMPARE(eeg->objectName(), QStringLiteral("eegChartScreen"));
    SessionChartScreens::setMakers({}, {});
  }

  // What the console's own libraries link is loaded before its first window;
  // what only a module needs (documents, sound, charts, the broker link with
  // its TLS library, the keychain, HTTP and the network checks) must stay
  // with the module, opened later.
  void theLibrariesLoadedBeforeTheWindowLeaveTheModulesOut() {
#if defined(__linux__)
    const QStringList base = neededBy(reinterpret_cast<const void*>(&KeyValueStore::instance));
    const QStringList lib = neededBy(reinterpret_cast<const void*>(&Startup::installChartScreens));
    if (base.isEmpty() || lib.isEmpty()) QSKIP("the console's libraries are linked statically");
    QVERIFY2(lib.contains(QStringLiteral("libconsole_base.so")), qPrintable(lib.join(' ')));
    for (const QString& needed : base + lib) {
      for (const char* moduleOnly : {"Pdf", "Multimedia", "QCustomPlot", "PrintSupport", "mosquitto", "libssl", "libcrypto",
                                     "keychain", "Network"}) {
        QVERIFY2(!needed.contains(QLatin1String(moduleOnly)), qPrintable(needed));
      }
    }
#else
    QSKIP("read from the libraries' ELF headers");
#endif
  }

  // Closing the window after a long session must not make controllers again
  // behind the registry's back: they would outlive the application object.
  void shuttingDownClosesTheWindowsBeforeTheControllers() {
    QTemporaryDir dir;
    QVERIFY(KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    FakeAnalyticsRecorder recorder;
    AnalyticsRecorder* shipped = ClarityService::shared().setRecorder(&recorder);
    Startup::registerSingletons();
    auto window = std::make_unique<OvraApp>();
    new ReadsHomeOnTeardown(window.get());
    // A window of its own, as a snack or a popup can be.
    QPointer<QWidget> alone = new ReadsHomeOnTeardown();
    alone->show();
    QVERIFY(Registry::instance().isRegistered<HomeController>());
    Startup::shutDown(std::move(window));
    QVERIFY(!alone);
    QVERIFY(!Registry::instance().isRegistered<HomeController>());
    QVERIFY(!Registry::instance().isRegistered<DoctorController>());
    ClarityService::shared().setRecorder(shipped);
    KeyValueStore::instance().close();
  }

  // A window destroyed by another program cannot be kept, whatever its close
  // handler answers: the close's steps run, and the console ends all the same.
  // (A close let through ends it by the quit rule, which the program's own
  // run shows: tst_console_exit.)
  void aLostWindowEndsTheConsoleEvenWhenItsCloseIsRefused() {
    int asked = 0;
    OvraApp::setCloseHandler([&asked] {
      ++asked;
      return false;
    });
    OvraApp window;
    window.show();
    int quits = 0;
    Startup::endWithoutWindow(window, [&quits] { ++quits; });
    OvraApp::setCloseHandler({});
    QCOMPARE(asked, 1);
    QVERIFY(!window.isVisible());
    QTRY_COMPARE(quits, 1);
  }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
