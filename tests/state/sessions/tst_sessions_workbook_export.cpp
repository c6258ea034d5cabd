// The session-logs workbook, read back out of the file: one sheet, the
// headers, shared strings only; and where the file goes when a folder fails.
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "state/sessions/sessions_workbook.h"
#include "state/sessions/sessions_workbook_export.h"
#include "support/clinic_zones.h"
#include "support/full_disk.h"
#include "support/recorders.h"
#include "support/session_log_rows.h"
#include "support/workbook_reader.h"


// init() gives each test a new temporary folder and new recorders for messages and the loading
// overlay. environment() describes the folders and the clock to the export, runExport() drives the
// coroutine to its end, and the tests then judge the returned path, the recorders and the disk.
class TestSessionsWorkbookExport : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<RecordingSnackPresenter> _snacks;
  std::unique_ptr<RecordingOverlayPresenter> _overlay;
  QStringList _opened;
  // The fixed time of each export; it gives the 20240331_140509 in the expected file names.
  const QDateTime _at = QDateTime(QDate(2024, 3, 31), QTime(14, 5, 9));

  QString folder(const QString& name) const { return _dir->filePath(name); }
  // Only the profile folder varies between tests, and an empty one means there is none. The
  // lambdas hold this object, so an environment must not outlive it.
  SessionsExportEnvironment environment(const QString& profile) {
    SessionsExportEnvironment env;
    env.profileFolder = [profile] { return profile; };
    env.downloadsFolder = [this] { return folder(QStringLiteral("system/Downloads")); };
    env.documentsFolder = [this] { return folder(QStringLiteral("Documents")); };
    env.openFolder = [this](const QString& f) {
      _opened << f;
      return true;
    };
    env.now = [this] { return _at; };
    return env;
  }
  // The first row has UTC times with fractions and a completion time. The second has a time
  // without a zone, no completion time, and a name with <, > and &, which XML must escape.
  static QList<DoctorAllSessions::Datum> sessions() {
    return {sessionLogDatum(QStringLiteral("ava STONE"), QStringLiteral("P-1"), QStringLiteral("2024-03-30T09:15:02.123456Z"),
                            QStringLiteral("COMPLETED"), 2.0, 20, true, QStringLiteral("2024-03-30T09:35:00.5Z")),
            sessionLogDatum(QStringLiteral("Ben <Ortiz> & co"), QStringLiteral("P-2"), QStringLiteral("2024-03-29T08:00:00"),
                            QStringLiteral("inprogress"), 1.5, 15, false)};
  }
  // Waits in an event loop for the export's path, which is empty when nothing was written, and
  // checks that no overlay request is left pending either way.
  std::optional<QString> runExport(QList<DoctorAllSessions::Datum> rows, const SessionsExportEnvironment& env) {
    auto result = QCoro::waitFor(SessionsWorkbookExport::run(std::move(rows), env));
    // On failure QCOMPARE leaves with a bare return, which does not compile in a function that
    // returns a value, so the lambda gives it a void function to leave. The test is still marked
    // as failed.
    [&] { QCOMPARE(LoadingOverlay::pending(), 0); }();
    return result;
  }

 private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _snacks = std::make_unique<RecordingSnackPresenter>();
    _overlay = std::make_unique<RecordingOverlayPresenter>();
    _opened.clear();
  }
  // The recorders go in the reverse order of their creation. The folder stays until the next
  // init() replaces it or the test object goes.
  void cleanup() {
    _overlay.reset();
    _snacks.reset();
  }

  void workbookHoldsEveryValueAsText() {
    // The times are written in the clinic's zone, with its offset.
    const ClinicZones::Scope inZone("Pacific/Auckland");
    const QString profile = folder(QStringLiteral("profile"));
    const auto path = runExport(sessions(), environment(profile));
    QVERIFY(path);
    QCOMPARE(*path, QDir(profile).filePath(QStringLiteral("Downloads/sessions_data_20240331_140509.xlsx")));
    const auto book = readWorkbookFile(*path);
    QVERIFY(book);
    QCOMPARE(book->sheetNames, QStringList{"Sheet1"});
    QCOMPARE(book->rows.size(), 3);
    QCOMPARE(book->rows.at(0), SessionsWorkbook::headers());
    // The comparison above ties the file to headers(); this one spells the texts out, so a change
    // to headers() itself is noticed too.
    QCOMPARE(book->rows.at(0),
             (QStringList{"Patient Name", "Patient ID", "Status", "Completed On Date", "Resumed", "EEG Required",
                          "Current (mA)", "tDCS Duration (min)", "Created At"}));
    // Auckland is 13 hours ahead of UTC on this date, so 09:35:00.5Z becomes 22:35:00.500. The
    // fraction is filled up to three digits, while the six digits of the creation time are kept.
    QCOMPARE(book->rows.at(1), (QStringList{"ava STONE", "P-1", "COMPLETED", "2024-03-30T22:35:00.500+13:00", "No",
                                            "Yes", "2.0", "20", "2024-03-30T22:15:02.123456+13:00"}));
    // A time without a zone is neither shifted nor given an offset, and a missing completion time
    // reads N/A.
    QCOMPARE(book->rows.at(2), (QStringList{"Ben <Ortiz> & co", "P-2", "inprogress", "N/A", "No", "No", "1.5", "15",
                                            "2024-03-29T08:00:00.000"}));
    // Three rows of nine columns. As many shared strings as cells means that numbers such as 2.0
    // and 20 are stored as text too.
    QCOMPARE(book->cells, 27);
    QCOMPARE(book->sharedStringCells, book->cells);
    QCOMPARE(_snacks->lastText(), QStringLiteral("Success! File Downloaded"));
    QCOMPARE(_opened, QStringList{QDir(profile).filePath(QStringLiteral("Downloads"))});
    QCOMPARE(_overlay->timesShown(), 1);
    QVERIFY(!_overlay->visible());
  }

  // A whole value keeps one decimal, so 2 reads 2.0; the others show just the digits needed, 0.1
  // and not a long binary expansion.
  void decimalText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 2.0 << "2.0";
    QTest::newRow("half") << 1.5 << "1.5";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("shortest") << 0.1 << "0.1";
    QTest::newRow("long") << 1.2345678901 << "1.2345678901";
  }
  void decimalText() {
    QFETCH(double, value);
    QTEST(SessionsWorkbook::decimalText(value), "text");
  }

  // Both runs see the same time and arrive at the same name. The second has one session, so two
  // rows, the headers and one more, show that the earlier three were replaced.
  void theSameSecondReplacesTheFirstFile() {
    const QString profile = folder(QStringLiteral("profile"));
    const auto first = runExport(sessions(), environment(profile));
    const auto second = runExport(sessions().mid(0, 1), environment(profile));
    QVERIFY(first && second);
    QCOMPARE(*first, *second);
    QCOMPARE(readWorkbookFile(*second)->rows.size(), 2);
  }

  // The probe uses a name of its own: a user's file of the old probe name survives.
  void probeLeavesUserFilesAlone() {
    const QString downloads = folder(QStringLiteral("profile/Downloads"));
    QVERIFY(QDir().mkpath(downloads));
    QFile mine(QDir(downloads).filePath(QStringLiteral("test_write.tmp")));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    QVERIFY(runExport(sessions(), environment(folder(QStringLiteral("profile")))));
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("mine"));
    QCOMPARE(QDir(downloads).entryList(QDir::Files), (QStringList{"sessions_data_20240331_140509.xlsx", "test_write.tmp"}));
  }

  // Without a profile folder the workbook goes where CSV files and documents go, not to the documents folder.
  void noProfileFolderWritesToTheSystemDownloads() {
    const auto path = runExport(sessions(), environment(QString()));
    const QString downloads = folder(QStringLiteral("system/Downloads"));
    QCOMPARE(path.value_or(QString()), QDir(downloads).filePath(QStringLiteral("sessions_data_20240331_140509.xlsx")));
    QCOMPARE(_opened, QStringList{downloads});
  }

  void folderFallbacks_data() {
    QTest::addColumn<QString>("profile");
    QTest::newRow("Downloads cannot be made") << QStringLiteral("blocked");
  }
  void folderFallbacks() {
    // The row gives a bare name; the full path replaces it once a file stands there. That file
    // outlasts the QFile object, which only closes it.
    QFETCH(QString, profile);
    if (!profile.isEmpty()) {
      // A file where the profile folder should be: nothing can be made below it.
      QFile blocker(folder(profile));
      QVERIFY(blocker.open(QIODevice::WriteOnly));
      profile = blocker.fileName();
    }
    const auto path = runExport(sessions(), environment(profile));
    QVERIFY(path);
    // A folder that cannot be made changes the target but not the message, and the folder opened
    // is the one really used.
    QCOMPARE(*path, QDir(folder(QStringLiteral("Documents"))).filePath(QStringLiteral("sessions_data_20240331_140509.xlsx")));
    QCOMPARE(_snacks->lastText(), QStringLiteral("Success! File Downloaded"));
    QCOMPARE(_opened, QStringList{folder(QStringLiteral("Documents"))});
  }

  // The file itself cannot be written in Downloads: it goes to the documents folder, and the message says where.
  void unwritableFileFallsBackAndSaysWhere() {
    const QString downloads = folder(QStringLiteral("profile/Downloads"));
    // A folder with the workbook's own name blocks the file, while Downloads around it stays
    // writable. So the choice of folder succeeds and the write fails.
    QVERIFY(QDir().mkpath(QDir(downloads).filePath(QStringLiteral("sessions_data_20240331_140509.xlsx"))));
    const auto path = runExport(sessions(), environment(folder(QStringLiteral("profile"))));
    const QString expected = QDir(folder(QStringLiteral("Documents"))).filePath(QStringLiteral("sessions_data_20240331_140509.xlsx"));
    QCOMPARE(path.value_or(QString()), expected);
    QCOMPARE(_snacks->lastText(), QStringLiteral("Export Complete Excel file saved to: ") + expected);
    QVERIFY(_opened.isEmpty());
    QCOMPARE(readWorkbookFile(expected)->rows.size(), 3);
  }

  void nothingWritableReportsTheFailure() {
    // Files where both folders should be.
    for (const char* name : {"profile", "Documents"}) {
      // The blocker is closed at the end of its round, but the empty file stays on disk for the
      // export to meet.
      QFile blocker(folder(QString::fromLatin1(name)));
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QVERIFY(!runExport(sessions(), environment(folder(QStringLiteral("profile")))));
    QVERIFY(_snacks->lastText().startsWith(QStringLiteral("Error! Failed to export Excel file: ")));
    QVERIFY(_opened.isEmpty());
    QVERIFY(!_overlay->visible());
  }

  // The export said "File Downloaded" and left an empty workbook behind.
  void fullDiskReportsTheFailureAndKeepsTheEarlierFile_data() {
    QTest::addColumn<bool>("earlier");
    QTest::newRow("nothing there before") << false;
    QTest::newRow("a workbook of the same second there") << true;
  }

  void fullDiskReportsTheFailureAndKeepsTheEarlierFile() {
    QFETCH(bool, earlier);
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    const QString name = QStringLiteral("sessions_data_20240331_140509.xlsx");
    const QDir downloads(QDir(disk.path()).filePath(QStringLiteral("profile/Downloads")));
    const QDir documents(QDir(disk.path()).filePath(QStringLiteral("Documents")));
    QVERIFY(QDir().mkpath(downloads.path()) && QDir().mkpath(documents.path()));
    const QByteArray good("an earlier workbook");
    for (const QDir& place : {downloads, documents}) {
      QFile file(place.filePath(name));
      if (earlier) QVERIFY(file.open(QIODevice::WriteOnly) && file.write(good) == good.size());
    }
    // The disk is filled only now, because the folders and the earlier files above need room.
    QVERIFY(disk.fill());

    SessionsExportEnvironment env = environment(QDir(disk.path()).filePath(QStringLiteral("profile")));
    // environment() puts Documents below the temporary folder, off the full disk, where the
    // fallback could succeed.
    env.documentsFolder = [documents] { return documents.path(); };
    QVERIFY(!runExport(sessions(), env));
    QVERIFY2(_snacks->lastText().startsWith(QStringLiteral("Error! Failed to export Excel file: ")), qPrintable(_snacks->lastText()));
    QVERIFY(_opened.isEmpty());
    for (const QDir& place : {downloads, documents}) {
      // Hidden files are listed as well, so a half-written temporary file left behind would show
      // up here.
      QCOMPARE(place.entryList(QDir::Files | QDir::Hidden), earlier ? QStringList{name} : QStringList());
      if (!earlier) continue;
      QFile file(place.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), good);
    }
  }

  // An empty list ends the export before any folder is made: afterwards not even the profile
  // folder exists.
  void noSessionsWritesNothing() {
    QVERIFY(!runExport({}, environment(folder(QStringLiteral("profile")))));
    QCOMPARE(_snacks->lastText(), QStringLiteral("Error! No data to export"));
    QVERIFY(!QFileInfo::exists(folder(QStringLiteral("profile"))));
    QVERIFY(!_overlay->visible());
  }
};

QTEST_MAIN(TestSessionsWorkbookExport)
#include "tst_sessions_workbook_export.moc"
