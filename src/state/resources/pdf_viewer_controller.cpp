/*
 * Runs the PDF resources panel: folders of documents, the one open document, and downloads to
 * disk. openPdf fetches a file into memory, has the installed reader turn it into a QPdfDocument
 * and publishes it through _setDocument; downloadPdf writes the bytes to a file and opens its
 * folder. Reads are numbered by _openGeneration, so that only the newest may change the view,
 * while _isDownloading limits downloads to one at a time. A reader must be set through
 * setDocumentReader before a document can open.
 */
#include "state/resources/pdf_viewer_controller.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>
// Its type only, to own documents: the PDF libraries are the installed reader's.
#include <QPdfDocument>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include "core/utils/app_logger.h"
#include "core/utils/file_names.h"
#include "core/utils/snackbar.h"
#include "core/utils/whole_file.h"
#include "data/network/http_client.h"

namespace {
const QString kTag = QStringLiteral("PDF");

// A function static, shared by the whole process, so a reader can be set before a controller
// exists. While it is empty, openPdf ends in its failure branch.
PdfViewerController::DocumentReader& documentReader() {
  static PdfViewerController::DocumentReader reader;
  return reader;
}

// A failure whose text the messages show as it is.
struct LibraryFailure {
  QString text;
};

LibraryFailure _exception(const QString& message) { return {QStringLiteral("Exception: ") + message}; }

QString _folderOpener() {
#ifdef Q_OS_WIN
  return QStringLiteral("explorer");
#else
  return QStringLiteral("xdg-open");
#endif
}
}  // namespace

QString documentTooLargeText(qint64 maxBytes) {
  // Integer division drops the fraction: 52428800 bytes give 50 MB, and 1572864 give 1 MB, not
  // 1.5.
  return QStringLiteral("The document is larger than %1 MB.").arg(maxBytes / (1024 * 1024));
}

PdfViewerEnvironment PdfViewerEnvironment::system() {
  PdfViewerEnvironment environment;
  environment.userProfile = [] { return qEnvironmentVariable("USERPROFILE"); };
  environment.platformDownloads = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
  environment.temporaryFolder = &QDir::tempPath;
  environment.startDetached = [](const QString& program, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    const bool started = process.startDetached();
    // The started program outlives this local QProcess, but the error text does not, so it is
    // copied out here.
    if (!started && error != nullptr) *error = process.errorString();
    return started;
  };
  return environment;
}

PdfViewerController::PdfViewerController(PdfViewerEnvironment environment, PdfTransferTimeouts timeouts, QObject* parent)
    : QObject(parent), _environment(std::move(environment)), _timeouts(timeouts) {
  const PdfViewerEnvironment defaults = PdfViewerEnvironment::system();
  // An environment may come with some functions left empty; each of those gets the system one, so
  // later calls need no check for an empty function.
  if (!_environment.userProfile) _environment.userProfile = defaults.userProfile;
  if (!_environment.platformDownloads) _environment.platformDownloads = defaults.platformDownloads;
  if (!_environment.temporaryFolder) _environment.temporaryFolder = defaults.temporaryFolder;
  if (!_environment.startDetached) _environment.startDetached = defaults.startDetached;
}

PdfViewerController::~PdfViewerController() = default;

PdfViewerController& PdfViewerController::to() { return Registry::instance().get<PdfViewerController>(); }

void PdfViewerController::onInit() { initializeCache(); }

void PdfViewerController::onClose() {
  clearCache();
  _downloadClient.reset();
  _setDocument(nullptr);
}

QString PdfViewerController::cacheFolder() const {
  return QDir(_environment.temporaryFolder()).filePath(QString::fromLatin1(kCacheFolderName));
}

void PdfViewerController::initializeCache() {
  const QString folder = cacheFolder();
  if (!QDir().mkpath(folder)) AppLogger::error(kTag, QStringLiteral("Could not create the cache folder ") + folder);
}

void PdfViewerController::clearCache() {
  QDir folder(cacheFolder());
  if (folder.exists()) folder.removeRecursively();
}

void PdfViewerController::setListExpanded(bool expanded) {
  if (_isListExpanded == expanded) return;
  _isListExpanded = expanded;
  emit isListExpandedChanged();
}

void PdfViewerController::toggleListExpanded() { setListExpanded(!_isListExpanded); }

void PdfViewerController::_setFolderView(bool on) {
  if (_isFolderView == on) return;
  _isFolderView = on;
  emit isFolderViewChanged();
}

void PdfViewerController::_setDownloading(bool on) {
  if (_isDownloading == on) return;
  _isDownloading = on;
  emit isDownloadingChanged();
}

void PdfViewerController::_setCurrentPdf(const QString& url, const QString& title) {
  if (_currentPdfUrl != url) {
    _currentPdfUrl = url;
    emit currentPdfUrlChanged();
  }
  if (_currentPdfTitle != title) {
    _currentPdfTitle = title;
    emit currentPdfTitleChanged();
  }
}

void PdfViewerController::_setCurrentFolder(const QString& key) {
  if (_currentFolder == key) return;
  _currentFolder = key;
  emit currentFolderChanged();
}

void PdfViewerController::_setLoading(bool on) {
  if (_isLoading == on) return;
  _isLoading = on;
  emit isLoadingChanged();
}

void PdfViewerController::_setDocument(std::unique_ptr<QPdfDocument> document) {
  if (!_currentDocument && !document) return;
  // The viewer lets go of the old document before it is disposed.
  std::unique_ptr<QPdfDocument> old = std::move(_currentDocument);
  // The new document is in place before the signal, so a listener that asks for the current one
  // gets the new, while the old still exists.
  _currentDocument = std::move(document);
  emit currentDocumentChanged();
  old.reset();
}

void PdfViewerController::openFolder(const QString& key, const QList<DoctorResourcesModel::Datum>& files) {
  _setFolderView(false);
  _setCurrentFolder(key);
  // The file list is set without a comparison, so opening a folder signals it each time, even with
  // the same files.
  _folderFiles = files;
  emit folderFilesChanged();
}

void PdfViewerController::_toFolderView() {
  // A read still running must not bring its document back.
  ++_openGeneration;
  _setDocument(nullptr);
  _setCurrentPdf({}, {});
  // Needed here because the overtaken openPdf returns at its generation test and leaves the
  // loading flag alone.
  _setLoading(false);
  _setFolderView(true);
  _setCurrentFolder({});
  if (!_folderFiles.isEmpty()) {
    _folderFiles.clear();
    emit folderFilesChanged();
  }
}

void PdfViewerController::backToFolders() { _toFolderView(); }

void PdfViewerController::resetState() { _toFolderView(); }

QString PdfViewerController::formatName(const QString& text) {
  // Hyphens become blanks, then each word is capitalised: "user-guide PDF" gives "User Guide Pdf".
  // Two separators in a row leave an empty piece, which is kept, so a double blank inside the text
  // survives.
  QStringList pieces = QString(text).replace(QLatin1Char('-'), QLatin1Char(' ')).split(QLatin1Char(' '));
  for (QString& piece : pieces) {
    if (piece.isEmpty()) continue;
    piece = piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return pieces.join(QLatin1Char(' ')).trimmed();
}

QList<ResourceFolder> PdfViewerController::foldersOf(const QList<DoctorResourcesModel::Datum>& resources) {
  QList<ResourceFolder> folders;
  for (const auto& resource : resources) {
    // Folders appear in the order in which their subType is first met: subtypes A, B, A give
    // folder A with two files, then B with one.
    auto found = std::find_if(folders.begin(), folders.end(),
                              [&](const ResourceFolder& folder) { return folder.key == resource.subType; });
    if (found == folders.end()) {
      folders.append(ResourceFolder{resource.subType, {resource}});
    } else {
      found->files.append(resource);
    }
  }
  return folders;
}

QString PdfViewerController::safeFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    const bool reserved = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                          c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') ||
                          c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|');
    // One character is replaced by one underscore, so the length stays: "a/b:c.pdf" gives
    // "a_b_c.pdf". Control characters such as tabs are replaced before the trimming, so at the
    // ends they stay as underscores.
    out.append(reserved || c.category() == QChar::Other_Control ? QLatin1Char('_') : c);
  }
  // "." and ".." would name a folder, not a file in it; the rest would be renamed or refused by Windows.
  out = FileNames::withoutTrailingDotsAndBlanks(out.trimmed());
  if (out.isEmpty()) out = QStringLiteral("document.pdf");
  if (FileNames::isReservedOnWindows(out)) out.prepend(QLatin1Char('_'));
  return out;
}

std::unique_ptr<HttpClient> PdfViewerController::_makeClient() const {
  // No base address, no interceptors: no authorisation header and no loading overlay.
  HttpOptions options;
  options.connectTimeoutMs = _timeouts.connectMs;
  options.receiveTimeoutMs = _timeouts.silenceMs;
  options.maxAnswerBytes = _timeouts.maxDocumentBytes;
  // Takes each status as a normal answer, so the callers can test statusCode and word the error
  // themselves.
  options.validateStatus = [](int) { return true; };
  return std::make_unique<HttpClient>(std::move(options));
}

QCoro::Task<void> PdfViewerController::openPdf(QString address, QString title) {
  QPointer<PdfViewerController> self(this);
  // Each call takes the next number. If a second call or _toFolderView raises it while the first
  // waits, the first finds 1 against 2 and stops without touching the newer state.
  const quint64 generation = ++_openGeneration;
  _setLoading(true);
  _setCurrentPdf(address, title);
  _setDocument(nullptr);

  std::optional<QString> failure;
  bool tooLarge = false;
  QByteArray body;
  // A child of the controller, so the read ends when the controller goes.
  std::unique_ptr<HttpClient> client = _makeClient();
  client->setParent(this);
  try {
    HttpRequest request;
    request.path = address;
    const HttpResponse response = co_await client->send(std::move(request));
    if (response.statusCode >= 400) {
      failure = QStringLiteral("Exception: Failed to load PDF: ") + QString::number(response.statusCode);
    } else {
      body = response.body;
    }
  } catch (const HttpException& e) {
    // A failure of the transfer itself lands here. Oversize is kept apart, because it decides
    // below whether a retry is offered.
    failure = e.message();
    tooLarge = e.isOversized();
  }
  if (!self) {
    // The controller took the client with it.
    (void)client.release();
    co_return;
  }
  client.reset();
  if (generation != _openGeneration) co_return;

  if (!failure) {
    // This text stands when no reader is set; a reader gets the chance to replace it with its own
    // reason.
    QString unread = QStringLiteral("no PDF reader is installed");
    std::unique_ptr<QPdfDocument> document = documentReader() ? documentReader()(body, &unread) : nullptr;
    if (document) {
      _setDocument(std::move(document));
    } else {
      failure = unread;
    }
  }
  if (failure) {
    AppLogger::error(kTag, QStringLiteral("Error loading PDF: ") + *failure);
    TitledSnackRequest snack;
    snack.title = QStringLiteral("Error");
    snack.durationMs = kOpenFailureSnackMs;
    if (tooLarge) {
      // Another try would fetch the same file again.
      snack.message = QStringLiteral("Failed to load PDF: ") + documentTooLargeText(_timeouts.maxDocumentBytes);
    } else {
      snack.message = QStringLiteral("Failed to load PDF: Please try again");
      snack.actionLabel = QStringLiteral("Retry");
      // The snackbar may outlast the controller, so the action holds the guarded pointer and its
      // own copies of address and title.
      snack.action = [self, address, title] {
        if (self) [[maybe_unused]] auto retry = self->openPdf(address, title);
      };
    }
    showTitledSnack(snack);
    _setCurrentPdf({}, {});
  }
  _setLoading(false);
}

void PdfViewerController::setDocumentReader(DocumentReader reader) { documentReader() = std::move(reader); }

QString PdfViewerController::downloadFolder() const {
  const QString profile = _environment.userProfile();
  if (!profile.isEmpty()) {
    // The Downloads folder under the user profile wins if it exists; otherwise the platform's
    // location is used, which may be empty, as downloadPdf checks.
    const QString downloads = QDir(profile).filePath(QStringLiteral("Downloads"));
    if (QFileInfo(downloads).isDir()) return downloads;
  }
  return _environment.platformDownloads();
}

QCoro::Task<void> PdfViewerController::downloadPdf(QString address, QString fileName) {
  if (_isDownloading) {
    showTitledSnack({QStringLiteral("Info"), QStringLiteral("A download is already in progress"), kInfoSnackMs, {}, {}});
    co_return;
  }
  QPointer<PdfViewerController> self(this);
  // Set before the first suspension, so a second call made during the transfer meets the test
  // above.
  _setDownloading(true);

  std::optional<LibraryFailure> failure;
  QString folder;
  try {
    folder = downloadFolder();
    // The folder and target are settled before the transfer, so a missing folder costs no
    // download.
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw _exception(QStringLiteral("Could not access download directory"));
    const QString target = QDir(folder).filePath(safeFileName(fileName));

    _downloadClient = _makeClient();
    HttpRequest request;
    request.path = address;
    const HttpResponse response = co_await _downloadClient->send(std::move(request));
    // _downloadClient went with the controller, so no member may be touched on this path.
    if (!self) co_return;
    // Stricter than openPdf, which takes whatever is below 400: a 204 fails here, for example.
    if (response.statusCode != 200) {
      throw _exception(QStringLiteral("Failed to download file: ") + QString::number(response.statusCode));
    }
    // Written beside the target and moved into place: a failure leaves no half-written document.
    QString error;
    if (!WholeFile::write(target, response.body, &error)) throw LibraryFailure{error};
    showSuccess(QStringLiteral("File Downloaded"));
  } catch (const LibraryFailure& e) {
    failure = e;
  } catch (const HttpException& e) {
    failure = LibraryFailure{e.isOversized() ? documentTooLargeText(_timeouts.maxDocumentBytes) : e.message()};
  }
  if (!self) co_return;
  // Success and the failures caught above both pass here, so the flag is cleared and the next
  // download can start.
  _downloadClient.reset();
  _setDownloading(false);
  if (failure) {
    showTitledSnack({QStringLiteral("Error"), QStringLiteral("Failed to download PDF: ") + failure->text, kInfoSnackMs, {}, {}});
    co_return;
  }
  _openDownloadFolder(folder);
}

void PdfViewerController::_openDownloadFolder(const QString& folder) {
  QString error;
  // A failure is logged without a message to the user, since the file has been stored by then and
  // the download itself succeeded.
  if (!_environment.startDetached(_folderOpener(), {QDir::toNativeSeparators(folder)}, &error)) {
    AppLogger::error(kTag, QStringLiteral("Error opening download folder: ") + error);
  }
}
