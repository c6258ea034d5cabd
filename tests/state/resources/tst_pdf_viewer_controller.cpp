// The library's controller against a stand-in document server: folders and
// names, reading documents, downloads into a folder of the test's own.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "core/utils/registry.h"
#include "state/resources/pdf_viewer_controller.h"
#include "support/full_disk.h"
#include "support/demo_files.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"

using Datum = DoctorResourcesModel::Datum;

namespace {
// The title serves as id and file name too, which lets a test tell documents apart by a single
// letter.
Datum _datum(const QString& title, const QString& subType) {
  Datum datum;
  datum.id = title;
  datum.title = title;
  datum.url = QStringLiteral("https://docs.test/") + title + QStringLiteral(".pdf");
  datum.subType = subType;
  return datum;
}

// A document that arrives after delayMs.
StandInBackend::Answer _slowDocument(const QString& name, int delayMs) {
  StandInBackend::Answer answer = StandInBackend::raw(200, DemoFiles::pdf(name, {}), "application/pdf");
  answer.delayMs = delayMs;
  return answer;
}
}  // namespace

class TestPdfViewerController : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<StandInBackend> _server;
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<RecordingSnackPresenter> _snacks;
  QString _profile;
  QString _platformDownloads;
  // Programs the controller asked to start, with their arguments. Nothing is really started.
  QList<QPair<QString, QStringList>> _opened;
  bool _openerStarts = true;

  QString url(const QString& name) const { return _server->baseUrl() + QStringLiteral("/doc/") + name; }

  // The functions read the fields when they are called, not when the controller is made, so a test
  // steers the controller by changing a field. They hold this, so a controller must not outlive
  // the test object.
  std::unique_ptr<PdfViewerController> makeController(PdfTransferTimeouts timeouts = {}) {
    PdfViewerEnvironment environment;
    environment.userProfile = [this] { return _profile; };
    environment.platformDownloads = [this] { return _platformDownloads; };
    environment.temporaryFolder = [this] { return _dir->filePath(QStringLiteral("tmp")); };
    environment.startDetached = [this](const QString& program, const QStringList& arguments, QString* error) {
      _opened.append({program, arguments});
      // The caller may pass no place for the error text, hence the check before writing.
      if (!_openerStarts && error != nullptr) *error = QStringLiteral("no such program");
      return _openerStarts;
    };
    return std::make_unique<PdfViewerController>(std::move(environment), timeouts);
  }

  // The text of the first page, or an empty string when no document is shown, so a test can ask
  // without checking first.
  QString pageText(const PdfViewerController& library) {
    QPdfDocument* document = library.currentDocument();
    return document != nullptr ? document->getAllText(0).text() : QString();
  }

 private slots:
  // The console's document reader, as start-up installs it.
  void initTestCase() { Startup::installPresenters(); }
  void init() {
    _server = std::make_unique<StandInBackend>();
    QVERIFY(_server->start());
    // Answers every name with a document that has this name in its text, which shows later which
    // one was loaded. An answer set with script() goes before this route until it is used up or
    // cleared.
    _server->route("GET", QStringLiteral("/doc/:name"), [](const StandInBackend::Request& r) {
      const QString name = r.params.value(QStringLiteral("name"));
      return StandInBackend::raw(200, DemoFiles::pdf(name, {QStringLiteral("Body of ") + name}), "application/pdf");
    });
    _dir = std::make_unique<QTemporaryDir>();
    _profile = _dir->filePath(QStringLiteral("profile"));
    // The Downloads folder must exist: it decides that files go to the profile. The platform's
    // folder is only named below, not made, because the controller has to make it when needed.
    QVERIFY(QDir().mkpath(_profile + QStringLiteral("/Downloads")));
    _platformDownloads = _dir->filePath(QStringLiteral("platform-downloads"));
    _snacks = std::make_unique<RecordingSnackPresenter>();
    _opened.clear();
    _openerStarts = true;
  }
  void cleanup() {
    _snacks.reset();
    _server.reset();
    _dir.reset();
    // Drops what a test has registered, so the next one starts without a library left over.
    Registry::instance().reset();
  }

  // Names that Windows would refuse, or quietly save under another name.
  void safeFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Guide.pdf" << "Guide.pdf";
    // Each character is replaced by one underscore: the slash, backslash, colon, asterisk and
    // question mark give five.
    QTest::newRow("separators and reserved characters") << "a/b\\c:d*e?.pdf" << "a_b_c_d_e_.pdf";
    QTest::newRow("trailing dots and blanks") << "Guide.pdf. . " << "Guide.pdf";
    QTest::newRow("reserved device name") << "CON" << "_CON";
    // The part before the extension decides, whatever its case. It has to match as a whole, which
    // is why CONSENT in the next row stays as it is.
    QTest::newRow("reserved with an extension") << "lpt1.pdf" << "_lpt1.pdf";
    QTest::newRow("a longer name is not reserved") << "CONSENT.pdf" << "CONSENT.pdf";
    // Taking away the trailing dots leaves nothing, and an empty name gets the same replacement as
    // the row below.
    QTest::newRow("only dots") << ".." << "document.pdf";
    QTest::newRow("empty") << "" << "document.pdf";
  }
  void safeFileName() {
    QFETCH(QString, name);
    // QTEST fetches the expected value from the named column itself.
    QTEST(PdfViewerController::safeFileName(name), "safe");
  }

  void formatNameWritesFolderKeysAsWords_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("dashes") << "clinical-guidelines" << "Clinical Guidelines";
    // Only the first letter of a word stays a capital, so an abbreviation loses its others.
    QTest::newRow("capitals lowered") << "EEG-basics" << "Eeg Basics";
    QTest::newRow("double dash keeps two spaces") << "a--b" << "A  B";
    QTest::newRow("underscores left alone") << "safety_guidelines" << "Safety_guidelines";
    // The dashes at the ends first become blanks and are then trimmed away.
    QTest::newRow("ends trimmed") << "-guides-" << "Guides";
    QTest::newRow("empty") << "" << "";
  }
  void formatNameWritesFolderKeysAsWords() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(PdfViewerController::formatName(key), name);
  }

  // Five documents make four folders: a and d share x-ray-guides, which stays in front because a
  // came first. Within a folder the files keep the order of the list.
  void foldersKeepTheOrderOfTheirFirstDocument() {
    const QList<Datum> list{_datum("a", "x-ray-guides"), _datum("b", "EEG-basics"), _datum("c", "guides"),
                            _datum("d", "x-ray-guides"), _datum("e", "Guides")};
    const QList<ResourceFolder> folders = PdfViewerController::foldersOf(list);
    QStringList names;
    for (const auto& folder : folders) names << PdfViewerController::formatName(folder.key);
    // Keys compare exactly: "guides" and "Guides" are two folders.
    QCOMPARE(names, (QStringList{"X Ray Guides", "Eeg Basics", "Guides", "Guides"}));
    QCOMPARE(folders[0].files.size(), 2);
    QCOMPARE(folders[0].files[1].title, QStringLiteral("d"));
    QVERIFY(PdfViewerController::foldersOf({}).isEmpty());
  }

  void backToFoldersClearsTheDocumentButNotTheListOrDownloadFlags() {
    auto library = makeController();
    library->openFolder(QStringLiteral("guides"), {_datum("a", "guides")});
    QVERIFY(!library->isFolderView());
    QCOMPARE(library->currentFolder(), QStringLiteral("guides"));
    QCoro::waitFor(library->openPdf(url(QStringLiteral("a")), QStringLiteral("a")));
    QVERIFY(library->currentDocument());
    // Set to the value that is not the starting one, so the last check shows that the reset leaves
    // it alone.
    library->setListExpanded(false);

    library->resetState();
    QVERIFY(library->isFolderView());
    QVERIFY(!library->currentDocument());
    QVERIFY(library->currentPdfUrl().isEmpty());
    QVERIFY(library->currentFolder().isEmpty());
    QVERIFY(library->folderFiles().isEmpty());
    QVERIFY(!library->isListExpanded());
  }

  void theNewestOpenIsTheOneShown() {
    _server->script("GET", QStringLiteral("/doc/slow"),
                    _slowDocument(QStringLiteral("slow"), 400), 1);
    auto library = makeController();
    // The task runs up to its first wait right away, so the slow read is under way before the
    // quick one is asked for.
    auto first = library->openPdf(url(QStringLiteral("slow")), QStringLiteral("Slow"));
    QCoro::waitFor(library->openPdf(url(QStringLiteral("quick")), QStringLiteral("Quick")));
    // Lets the slow answer arrive before anything is checked. It must find that a newer open has
    // taken over and leave address, title and document alone.
    QCoro::waitFor(std::move(first));
    QCOMPARE(library->currentPdfUrl(), url(QStringLiteral("quick")));
    QCOMPARE(library->currentPdfTitle(), QStringLiteral("Quick"));
    QVERIFY(pageText(*library).contains(QStringLiteral("quick")));
    QVERIFY(!library->isLoading());

    // Nor does a read finishing after the view was reset bring its document back.
    _server->script("GET", QStringLiteral("/doc/slow"),
                    _slowDocument(QStringLiteral("slow"), 300), 1);
    auto late = library->openPdf(url(QStringLiteral("slow")), QStringLiteral("Slow"));
    // Called while the read is still waiting. Going back to the folders must make the pending
    // answer out of date just as a newer open does.
    library->backToFolders();
    QCoro::waitFor(std::move(late));
    QVERIFY(!library->currentDocument());
    QVERIFY(library->currentPdfUrl().isEmpty());
  }

  void aFailedOpenOffersRetryAndClearsTheSelection_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("not found") << "missing";
    QTest::newRow("not a web address") << "file:///etc/hostname";
  }
  void aFailedOpenOffersRetryAndClearsTheSelection() {
    QFETCH(QString, address);
    const QString target = address.contains(QLatin1Char(':')) ? address : url(address);
    if (!address.contains(QLatin1Char(':'))) _server->script("GET", QStringLiteral("/doc/missing"), StandInBackend::raw(404, "gone"));
    auto library = makeController();
    QCoro::waitFor(library->openPdf(target, QStringLiteral("Missing")));
    QVERIFY(library->currentPdfUrl().isEmpty());
    QVERIFY(library->currentPdfTitle().isEmpty());
    QVERIFY(!library->isLoading());
    QVERIFY(!library->currentDocument());
    // One failure gives one message, although address, title and document are all cleared as well.
    QCOMPARE(_snacks->titled.size(), 1);
    const TitledSnackRequest& snack = _snacks->titled.first();
    QCOMPARE(snack.title, QStringLiteral("Error"));
    QCOMPARE(snack.message, QStringLiteral("Failed to load PDF: Please try again"));
    QCOMPARE(snack.durationMs, 4000);
    QCOMPARE(snack.actionLabel, QStringLiteral("Retry"));

    // Retry reads the same address again: now it answers, or it fails as before.
    _server->clearScripts();
    _server->clearRequests();
    snack.action();
    // The action hands back no task to await, so the end of loading is waited for instead.
    QTRY_VERIFY(!library->isLoading());
    if (address.contains(QLatin1Char(':'))) {
      QCOMPARE(_snacks->titled.size(), 2);
      // An address that is not a web address fails again without a single request.
      QVERIFY(_server->requests().isEmpty());
    } else {
      QVERIFY(library->currentDocument());
      QCOMPARE(library->currentPdfTitle(), QStringLiteral("Missing"));
      QCOMPARE(_server->requestsTo("GET", QStringLiteral("/doc/missing")).size(), 1);
    }
  }

  void aDownloadLandsInTheProfileDownloadsFolderAndOpensIt() {
    auto library = makeController();
    const QString folder = _profile + QStringLiteral("/Downloads");
    // An older file under the same name, which the download must replace completely and without
    // asking.
    QFile old(folder + QStringLiteral("/Guide.pdf"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older copy");
    old.close();

    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("guide")), QStringLiteral("Guide.pdf")));
    QFile saved(folder + QStringLiteral("/Guide.pdf"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), DemoFiles::pdf(QStringLiteral("guide"), {QStringLiteral("Body of guide")}));
    QCOMPARE(_snacks->lastText(), QStringLiteral("Success! File Downloaded"));
    QCOMPARE(_opened.size(), 1);
    // The folder is opened, not the document, with its path in the platform's own separators. The
    // program is left unchecked.
    QCOMPARE(_opened.first().second, QStringList{QDir::toNativeSeparators(folder)});
    QVERIFY(!library->isDownloading());
    // Nothing but the document is left in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Guide.pdf"});
    // No authorisation goes to a document's address.
    QVERIFY(!_server->requests().last().header("authorization"));
  }

  void theFileNameStaysInsideTheChosenFolder() {
    // A profile that exists but has no Downloads folder, the case in which the platform's folder
    // is used.
    _profile = _dir->filePath(QStringLiteral("profile-without-downloads"));
    QVERIFY(QDir().mkpath(_profile));
    auto library = makeController();
    // Both slashes become underscores, so no part of the name can lead out of the folder. The
    // leading dots stay, as only trailing ones are cut, and the six characters after the c give
    // six underscores.
    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("guide")), QStringLiteral("../a/b:c*?\"<>|.pdf")));
    // No Downloads under the profile: the platform's downloads folder, made when missing.
    QCOMPARE(QDir(_platformDownloads).entryList(QDir::Files | QDir::Hidden), QStringList{".._a_b_c______.pdf"});
    QVERIFY(_snacks->titled.isEmpty());
  }

  // Without a reader the document cannot be shown: the doctor is told, as for any failed open.
  void withoutAReaderAnOpenFailsVisibly() {
    // The reader belongs to the class and not to one controller, so it has to be put back for the
    // tests that follow. The guard does that even when a check ends the test early.
    PdfViewerController::setDocumentReader({});
    const auto restore = qScopeGuard([] { Startup::installPresenters(); });
    auto library = makeController();
    QCoro::waitFor(library->openPdf(url(QStringLiteral("guide")), QStringLiteral("Guide")));
    QVERIFY(!library->currentDocument());
    QVERIFY(library->currentPdfUrl().isEmpty());
    QVERIFY(!library->isLoading());
    QCOMPARE(_snacks->titled.size(), 1);
    QCOMPARE(_snacks->titled.first().message, QStringLiteral("Failed to load PDF: Please try again"));
  }

  void aFailedOpenerIsOnlyLogged() {
    // The document is already saved when the folder is opened, so a failure there must not turn
    // the success message into an error.
    _openerStarts = false;
    auto library = makeController();
    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("guide")), QStringLiteral("Guide.pdf")));
    QCOMPARE(_snacks->lastText(), QStringLiteral("Success! File Downloaded"));
    QVERIFY(_snacks->titled.isEmpty());
  }

  void aDownloadThatIsNotOkWritesNothing_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    // A success code too, but one without a document: only a 200 may lead to a file.
    QTest::newRow("204") << 204;
    QTest::newRow("500") << 500;
  }
  void aDownloadThatIsNotOkWritesNothing() {
    QFETCH(int, status);
    _server->script("GET", QStringLiteral("/doc/guide"), StandInBackend::raw(status, status == 204 ? QByteArray() : "no"));
    auto library = makeController();
    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("guide")), QStringLiteral("Guide.pdf")));
    QCOMPARE(_snacks->titled.size(), 1);
    QCOMPARE(_snacks->titled.first().title, QStringLiteral("Error"));
    QCOMPARE(_snacks->titled.first().message,
             QStringLiteral("Failed to download PDF: Exception: Failed to download file: %1").arg(status));
    QCOMPARE(_snacks->titled.first().durationMs, 3000);
    // The status is judged before anything is written, so not even an empty file may appear.
    QVERIFY(QDir(_profile + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
    QVERIFY(_opened.isEmpty());
    QVERIFY(!library->isDownloading());
  }

  // "File Downloaded" over an empty document, even where a good copy had been.
  void aFullDiskFailsTheDownloadAndKeepsTheEarlierCopy_data() {
    QTest::addColumn<bool>("earlier");
    QTest::newRow("nothing there before") << false;
    QTest::newRow("a good copy there") << true;
  }
  void aFullDiskFailsTheDownloadAndKeepsTheEarlierCopy() {
    QFETCH(bool, earlier);
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    // Moves the profile onto the small disk, so that the download goes there.
    _profile = disk.path();
    const QString folder = _profile + QStringLiteral("/Downloads");
    QVERIFY(QDir().mkpath(folder));
    // The content of the earlier copy, kept in memory to be compared byte for byte at the end.
    const QByteArray good(673, 'g');
    if (earlier) {
      QFile copy(folder + QStringLiteral("/Guide.pdf"));
      QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(good) == good.size());
    }
    // Has to come after the folder and the earlier copy are made, as there is no room for them
    // afterwards.
    QVERIFY(disk.fill());
    auto library = makeController();
    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("guide")), QStringLiteral("Guide.pdf")));
    QCOMPARE(_snacks->titled.size(), 1);
    QCOMPARE(_snacks->titled.first().title, QStringLiteral("Error"));
    const QString message = _snacks->titled.first().message;
    QVERIFY2(message.startsWith(QStringLiteral("Failed to download PDF: Could not save ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Guide.pdf")), qPrintable(message));
    QVERIFY(!_snacks->lastText().startsWith(QStringLiteral("Success")));
    QVERIFY(_opened.isEmpty());
    // Hidden files are listed too, so that a half-written file left behind under another name
    // would be noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), earlier ? QStringList{"Guide.pdf"} : QStringList());
    if (earlier) {
      QFile copy(folder + QStringLiteral("/Guide.pdf"));
      QVERIFY(copy.open(QIODevice::ReadOnly));
      // The old content can only survive if the new document does not overwrite it before it is
      // completely written.
      QCOMPARE(copy.readAll(), good);
    }
    QVERIFY(!library->isDownloading());
  }

  void onlyWebAddressesAreDownloaded() {
    auto library = makeController();
    QCoro::waitFor(library->downloadPdf(QStringLiteral("file:///etc/hostname"), QStringLiteral("hostname.pdf")));
    QCOMPARE(_snacks->titled.size(), 1);
    // Only the start of the message is fixed here; the reason after it may change.
    QVERIFY(_snacks->titled.first().message.startsWith(QStringLiteral("Failed to download PDF: ")));
    QVERIFY(QDir(_profile + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
    QVERIFY(!library->isDownloading());
  }

  // A second download is turned away, not queued. The first goes on undisturbed, and the server
  // never hears of the second.
  void aSecondDownloadWaitsForNone() {
    _server->script("GET", QStringLiteral("/doc/first"),
                    _slowDocument(QStringLiteral("first"), 300), 1);
    auto library = makeController();
    auto first = library->downloadPdf(url(QStringLiteral("first")), QStringLiteral("First.pdf"));
    // The flag is set before the first wait. Were it set later, the second call could slip in.
    QVERIFY(library->isDownloading());
    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("second")), QStringLiteral("Second.pdf")));
    QCOMPARE(_snacks->titled.size(), 1);
    QCOMPARE(_snacks->titled.first().title, QStringLiteral("Info"));
    QCOMPARE(_snacks->titled.first().message, QStringLiteral("A download is already in progress"));
    QCOMPARE(_snacks->titled.first().durationMs, 3000);
    // The first download must finish before the folder is read, otherwise its file would not be
    // there yet.
    QCoro::waitFor(std::move(first));
    QCOMPARE(QDir(_profile + QStringLiteral("/Downloads")).entryList(QDir::Files), QStringList{"First.pdf"});
    QVERIFY(_server->requestsTo("GET", QStringLiteral("/doc/second")).isEmpty());
  }

  void aStalledServerEndsInATimeOutAndFreesTheNextDownload() {
    StandInBackend::Answer stall;
    stall.stall = true;
    _server->script("GET", QStringLiteral("/doc/stalled"), stall);
    // Short limits, so that the stalled answer fails soon instead of holding up the test.
    auto library = makeController(PdfTransferTimeouts{500, 300});
    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("stalled")), QStringLiteral("Stalled.pdf")));
    QCOMPARE(_snacks->titled.size(), 1);
    QCOMPARE(_snacks->titled.first().message, QStringLiteral("Failed to download PDF: The answer did not arrive in time"));
    QVERIFY(!library->isDownloading());

    QCoro::waitFor(library->downloadPdf(url(QStringLiteral("guide")), QStringLiteral("Guide.pdf")));
    // Still the one message from the time-out: the second download on the same controller added no
    // error.
    QCOMPARE(_snacks->titled.size(), 1);
    QCOMPARE(QDir(_profile + QStringLiteral("/Downloads")).entryList(QDir::Files), QStringList{"Guide.pdf"});
  }

  // A document past the limit is stopped as it streams in, said plainly, and never written or offered again.
  void anOversizedDocumentIsRefused_data() {
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("announced");
    // With an announced length the size is known before the body arrives. Without one, only
    // counting the bytes as they come in can find it, so both ways are tried for opening and for
    // downloading.
    QTest::newRow("open, length announced") << false << true;
    QTest::newRow("open, length unannounced") << false << false;
    QTest::newRow("download, length announced") << true << true;
    QTest::newRow("download, length unannounced") << true << false;
  }
  void anOversizedDocumentIsRefused() {
    QFETCH(bool, download);
    QFETCH(bool, announced);
    constexpr qint64 kLimit = 1024 * 1024;
    // Three times the limit, 3 MiB against 1 MiB, so the limit is passed well before the end. The
    // content is no PDF, which does not matter, as it must be refused before anyone reads it.
    StandInBackend::Answer huge = StandInBackend::raw(200, QByteArray(3 * kLimit, 'x'), "application/pdf");
    huge.announceLength = announced;
    _server->script("GET", QStringLiteral("/doc/huge"), huge);
    PdfTransferTimeouts limits;
    limits.maxDocumentBytes = kLimit;
    auto library = makeController(limits);
    if (download) {
      QCoro::waitFor(library->downloadPdf(url(QStringLiteral("huge")), QStringLiteral("Huge.pdf")));
    } else {
      QCoro::waitFor(library->openPdf(url(QStringLiteral("huge")), QStringLiteral("Huge")));
    }
    QCOMPARE(_snacks->titled.size(), 1);
    const TitledSnackRequest& snack = _snacks->titled.first();
    QCOMPARE(snack.message, download ? QStringLiteral("Failed to download PDF: The document is larger than 1 MB.")
                                     : QStringLiteral("Failed to load PDF: The document is larger than 1 MB."));
    // No Retry, unlike after other failed opens: the same document would only run into the same
    // limit again.
    QVERIFY(snack.actionLabel.isEmpty());
    QVERIFY(!library->currentDocument());
    QVERIFY(!library->isLoading());
    QVERIFY(!library->isDownloading());
    QVERIFY(QDir(_profile + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
    QVERIFY(_opened.isEmpty());
  }

  void theCacheFolderLivesAsLongAsTheRegistration() {
    // The registry takes over the controller and hands back a plain pointer, valid only until the
    // removal below.
    auto* library = Registry::instance().put(makeController());
    // A copy of the path, since it is needed after the controller is gone.
    const QString folder = library->cacheFolder();
    QCOMPARE(folder, _dir->filePath(QStringLiteral("tmp/pdf_cache")));
    QVERIFY(QFileInfo(folder).isDir());
    // A file the controller knows nothing about, so the folder has to be removed with whatever is
    // in it, not only when empty.
    QFile stray(folder + QStringLiteral("/left.bin"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    // Removing the registration destroys the controller, and its folder goes with it. The pointer
    // must not be used from here on.
    QVERIFY(Registry::instance().remove<PdfViewerController>(true));
    QVERIFY(!QFileInfo::exists(folder));
  }
};

QTEST_MAIN(TestPdfViewerController)
#include "tst_pdf_viewer_controller.moc"
