#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "core/constants/build_settings.h"
#include "data/network/crash_reporter.h"
#include "data/network/http_client.h"
#include "support/stand_in_backend.h"

namespace {

const QString kCrashPath = QStringLiteral("/crash-reports");

// A file that cannot be opened gives empty text, which then fails the caller's content checks.
QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

class TestCrashReporter : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> _folder;
  std::unique_ptr<StandInBackend> _backend;
  // Read by the route handler at each request, so a test can change the service's answer halfway
  // through.
  int _serviceStatus = 200;

  // The helper program is expected in the same folder as the test executable.
  QString _child() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/ovra-crash-child"); }

  // Runs the child to its end with the reports folder and service of this test.
  std::unique_ptr<QProcess> _runChild(const QString& mode, const QString& serviceUrl = {}, const QStringList& more = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CrashReporter::kFolderVariable), _folder->path());
    // Replaces any address inherited from the system environment. With no address given it becomes
    // empty, so a crash run does not pick up a service configured on the machine.
    environment.insert(QStringLiteral("OVRA_CRASH_REPORT_URL"), serviceUrl);
    environment.insert(QStringLiteral("OVRA_CRASH_REPORT_KEY"), QStringLiteral("project-key-1"));
    process->setProcessEnvironment(environment);
    process->start(_child(), QStringList{mode} + more);
    if (!process->waitForStarted()) return process;
    // The event loop keeps running, so the stand-in can answer the child.
    // The callers check how it ended; a child still running fails there.
    [[maybe_unused]] const bool ended =
        QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 20000);
    return process;
  }

  void _keepReport(const QString& name, const QByteArray& text) {
    QFile file(QDir(_folder->path()).filePath(name));
    // A failure here marks the test as failed but returns only from this helper; the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when it goes out of scope, so the text is on disk before the caller
    // starts sending.
    file.write(text);
  }

  // QDir sorts by name unless told otherwise, so callers can compare the list in a fixed order.
  // Hidden files are left out.
  QStringList _reportsOnDisk() const { return QDir(_folder->path()).entryList(QDir::Files); }

 private slots:
  void init() {
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
    // Needed for the tests that call CrashReporter in this process; the helper program gets the
    // variable through its own environment.
    qputenv(CrashReporter::kFolderVariable, _folder->path().toUtf8());
    _serviceStatus = 200;
    // A new server for each test means the request counts start at zero.
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    _backend->route("POST", kCrashPath, [this](const StandInBackend::Request&) {
      return StandInBackend::raw(_serviceStatus, "{}");
    });
  }

  void cleanup() {
    // One test has already dropped the server itself; resetting an empty pointer does nothing.
    _backend.reset();
    _folder.reset();
    qunsetenv(CrashReporter::kFolderVariable);
  }

  // Qt runs init and cleanup around each row, so every kind of crash starts with an empty folder.
  void crashLeavesReport_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("segmentation fault") << "segv" << "reason: signal 11 (SIGSEGV)";
    QTest::newRow("abort") << "abort" << "reason: signal 6 (SIGABRT)";
    QTest::newRow("uncaught exception")
        << "terminate" << "reason: std::terminate after an uncaught exception: boom from the child";
    QTest::newRow("qFatal") << "fatal" << "reason: qFatal: fatal text from the child";
  }

  void crashLeavesReport() {
#ifdef Q_OS_WIN
    QSKIP("signal numbers and stack traces differ on Windows");
#endif
    QFETCH(QString, mode);
    QFETCH(QString, reason);
    QVERIFY2(QFile::exists(_child()), qPrintable(_child()));

    const auto process = _runChild(mode);

    // The process must really die from the signal. A handler that wrote the report and then called
    // exit would show up as a normal exit.
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);
    const QStringList reports = _reportsOnDisk();
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.first().startsWith(QStringLiteral("crash-")));
    QVERIFY(reports.first().endsWith(QStringLiteral(".txt")));
    const QString text = readAll(QDir(_folder->path()).filePath(reports.first()));
    QVERIFY2(text.contains(QStringLiteral("version: ") + BuildSettings::appVersion() + QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(text.contains(reason + QLatin1Char('\n')), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("architecture: ") + QSysInfo::currentCpuArchitecture()));
    QVERIFY(text.contains(QStringLiteral("\nprocess: ")));
    QVERIFY2(text.contains(QStringLiteral("[CHILD         ] last words before the crash")), qPrintable(text));
    // One report per crash: the abort that ends terminate and qFatal adds none.
    QCOMPARE(text.count(QStringLiteral("reason: ")), 1);
    // Takes what follows the heading. Without the heading the result is empty and the line count
    // below is 0.
    const QString stack = text.section(QStringLiteral("--- stack trace ---\n"), 1);
    QVERIFY2(stack.count(QLatin1Char('\n')) >= 3, qPrintable(text));
  }

  // A report cut short by a full disk is no report: it is neither kept nor
  // sent with its end missing.
  void crashOnAFullDiskLeavesNoReport_data() {
    // A negative value selects the fixed limit of 64 bytes. A positive one is the number of bytes
    // by which the limit falls short of a whole report.
    QTest::addColumn<qint64>("shortBy");
    QTest::newRow("cut in the header") << qint64(-1);
    QTest::newRow("cut at the end") << qint64(24);
  }

  void crashOnAFullDiskLeavesNoReport() {
#ifdef Q_OS_WIN
    QSKIP("no file size limit on Windows");
#endif
    QFETCH(qint64, shortBy);
    qint64 limit = 64;
    if (shortBy > 0) {
      // A first run without a limit measures a complete report. If that were 3000 bytes, a shortBy
      // of 24 would give a limit of 2976, so only the last part fails to fit.
      QCOMPARE(_runChild(QStringLiteral("segv"))->exitStatus(), QProcess::CrashExit);
      const QStringList whole = _reportsOnDisk();
      QCOMPARE(whole.size(), 1);
      const QString path = QDir(_folder->path()).filePath(whole.first());
      limit = QFileInfo(path).size() - shortBy;
      // The measured report has to go, or the final check for an empty folder would find it.
      QVERIFY(QFile::remove(path));
    }
    // The extra argument is the file size limit in bytes, which stands in for a full disk.
    const auto process = _runChild(QStringLiteral("segv"), {}, {QString::number(limit)});
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);
    // Hidden files are listed here too, so a leftover under a dotted name would also be noticed.
    QCOMPARE(QDir(_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }

  void nextStartSendsReportAndRemovesIt() {
#ifdef Q_OS_WIN
    QSKIP("the child crashes through POSIX signals");
#endif
    const auto crashed = _runChild(QStringLiteral("segv"));
    QCOMPARE(_reportsOnDisk().size(), 1);
    // Read now because a successful send deletes the file.
    const QString kept = readAll(QDir(_folder->path()).filePath(_reportsOnDisk().first()));

    const auto started = _runChild(QStringLiteral("start"), _backend->baseUrl() + kCrashPath);

    QCOMPARE(started->exitStatus(), QProcess::NormalExit);
    QCOMPARE(started->exitCode(), 1);
    const auto received = _backend->requestsTo("POST", kCrashPath);
    QCOMPARE(received.size(), 1);
    QVERIFY(received.first().header("x-crash-report-key") == QByteArray("project-key-1"));
    const nlohmann::json body = received.first().json();
    QCOMPARE(QString::fromStdString(body.at("report").get<std::string>()), kept);
    QVERIFY(body.at("environment") == "production");
    QCOMPARE(QString::fromStdString(body.at("release").get<std::string>()), BuildSettings::appVersion());
    QVERIFY(_reportsOnDisk().isEmpty());
  }

  // Both a fault in the service and a plain refusal must leave the reports for a later try.
  void failedSendKeepsReport_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("service error") << 500;
    QTest::newRow("refused") << 403;
  }

  void failedSendKeepsReport() {
    QFETCH(int, status);
    _serviceStatus = status;
    _keepReport(QStringLiteral("crash-1.txt"), "first");
    _keepReport(QStringLiteral("crash-2.txt"), "second");
    HttpClient client{HttpOptions{}};

    const int sent = QCoro::waitFor(CrashReporter::sendPending(client, _backend->baseUrl() + kCrashPath));

    QCOMPARE(sent, 0);
    // Two requests show that the failure of the first report does not stop the second from being
    // tried.
    QCOMPARE(_backend->requestsTo("POST", kCrashPath).size(), 2);
    QCOMPARE(_reportsOnDisk(), (QStringList{"crash-1.txt", "crash-2.txt"}));

    _serviceStatus = 200;
    // The result counts the reports accepted, and the same two files now go through and are
    // removed.
    QCOMPARE(QCoro::waitFor(CrashReporter::sendPending(client, _backend->baseUrl() + kCrashPath)), 2);
    QVERIFY(_reportsOnDisk().isEmpty());
  }

  void unreachableServiceKeepsReport() {
    _keepReport(QStringLiteral("crash-1.txt"), "first");
    // The address must be taken while the server exists. Once it is gone nothing listens on that
    // port, and the send fails at the connection instead of with a status.
    const QString address = _backend->baseUrl() + kCrashPath;
    _backend.reset();
    HttpClient client{HttpOptions{}};

    QCOMPARE(QCoro::waitFor(CrashReporter::sendPending(client, address)), 0);
    QCOMPARE(_reportsOnDisk(), QStringList{"crash-1.txt"});
  }

  void withoutAddressReportsAreOnlyKept() {
    _keepReport(QStringLiteral("crash-1.txt"), "first");
    HttpClient client{HttpOptions{}};

    // An empty address gives 0, and the report stays for a start that has an address.
    QCOMPARE(QCoro::waitFor(CrashReporter::sendPending(client, QString())), 0);

    QVERIFY(_backend->requestsTo("POST", kCrashPath).isEmpty());
    QCOMPARE(_reportsOnDisk(), QStringList{"crash-1.txt"});
  }

  void unfinishedAndForeignFilesAreNotSent() {
    // Each name meets half of the pattern: the first has the crash- prefix but not the .txt
    // ending, the second the ending but not the prefix.
    _keepReport(QStringLiteral("crash-1.txt.part"), "cut off");
    _keepReport(QStringLiteral("notes.txt"), "not a report");
    HttpClient client{HttpOptions{}};

    QCOMPARE(QCoro::waitFor(CrashReporter::sendPending(client, _backend->baseUrl() + kCrashPath)), 0);

    QVERIFY(_backend->requestsTo("POST", kCrashPath).isEmpty());
    // Files that are passed over are not deleted either.
    QCOMPARE(_reportsOnDisk().size(), 2);
  }

  void reportWithBytesThatAreNotUtf8IsStillSent() {
    // The bytes 0xff and 0xfe never occur in valid UTF-8, and the JSON library by default throws
    // when it writes such a string. The text must therefore be converted before it goes into the
    // body.
    _keepReport(QStringLiteral("crash-1.txt"), QByteArray("log \xff\xfe line"));
    HttpClient client{HttpOptions{}};

    QCOMPARE(QCoro::waitFor(CrashReporter::sendPending(client, _backend->baseUrl() + kCrashPath)), 1);

    const auto received = _backend->requestsTo("POST", kCrashPath);
    QCOMPARE(received.size(), 1);
    // Only the readable start is compared, so the test does not fix what replaces the bad bytes.
    QVERIFY(QString::fromStdString(received.first().json().at("report").get<std::string>()).startsWith("log "));
  }

  void defaultFolderIsPerUserLocalData() {
    // init has set the variable, and it would override the default folder under test.
    qunsetenv(CrashReporter::kFolderVariable);
    QCOMPARE(CrashReporter::reportsFolder(),
             QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/crash-reports"));
  }
};

// Creates the application object that applicationDirPath and the event loops in these tests depend
// on.
QTEST_MAIN(TestCrashReporter)
#include "tst_crash_reporter.moc"
