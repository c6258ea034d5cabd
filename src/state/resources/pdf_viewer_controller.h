#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/utils/registry.h"
#include "data/models/doctor_resources_model.h"

class HttpClient;
class QPdfDocument;

// What the library takes from the machine; tests give their own.
struct PdfViewerEnvironment {
  // The USERPROFILE variable, empty when unset.
  std::function<QString()> userProfile;
  // The platform's downloads folder, empty when there is none.
  std::function<QString()> platformDownloads;
  std::function<QString()> temporaryFolder;
  // Starts program with arguments without waiting for it; false when it could not be started.
  std::function<bool(const QString& program, const QStringList& arguments, QString* error)> startDetached;

  static PdfViewerEnvironment system();
};

// Clinical documents run to a few megabytes; a reader holds the whole file in memory, so an answer
// past this is refused as it streams in rather than read to the end.
inline constexpr qint64 kMaxDocumentBytes = 100LL * 1024 * 1024;

// Says why a document past the limit was not read.
QString documentTooLargeText(qint64 maxBytes);

// How long a document read may wait to connect, and for the next data, and how large it may be.
struct PdfTransferTimeouts {
  int connectMs = 15000;
  int silenceMs = 30000;
  qint64 maxDocumentBytes = kMaxDocumentBytes;
};

// One folder of the library: a sub-type and its documents in list order.
struct ResourceFolder {
  QString key;
  QList<DoctorResourcesModel::Datum> files;
};

// The clinical document library's view state: folder or document view, the
// document shown (owned here) and the running download.
class PdfViewerController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(bool isListExpanded READ isListExpanded WRITE setListExpanded NOTIFY isListExpandedChanged)
  Q_PROPERTY(bool isFolderView READ isFolderView NOTIFY isFolderViewChanged)
  Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
  Q_PROPERTY(QString currentPdfUrl READ currentPdfUrl NOTIFY currentPdfUrlChanged)
  Q_PROPERTY(QString currentPdfTitle READ currentPdfTitle NOTIFY currentPdfTitleChanged)
  Q_PROPERTY(QString currentFolder READ currentFolder NOTIFY currentFolderChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
 public:
  static constexpr const char* kCacheFolderName = "pdf_cache";
  static constexpr int kOpenFailureSnackMs = 4000;
  static constexpr int kInfoSnackMs = 3000;

  explicit PdfViewerController(PdfViewerEnvironment environment = PdfViewerEnvironment::system(),
                               PdfTransferTimeouts timeouts = {}, QObject* parent = nullptr);
  ~PdfViewerController() override;

  // The registered instance; there must be one.
  static PdfViewerController& to();

  // Parses a document's bytes; nullptr, with failure set, when no reader can be had. The PDF
  // libraries live in a module of the widget layer, which the console installs at start-up.
  using DocumentReader = std::function<std::unique_ptr<QPdfDocument>(const QByteArray& bytes, QString* failure)>;
  static void setDocumentReader(DocumentReader reader);

  void onInit() override;
  void onClose() override;

  bool isListExpanded() const { return _isListExpanded; }
  void setListExpanded(bool expanded);
  bool isFolderView() const { return _isFolderView; }
  bool isDownloading() const { return _isDownloading; }
  QString currentPdfUrl() const { return _currentPdfUrl; }
  QString currentPdfTitle() const { return _currentPdfTitle; }
  QString currentFolder() const { return _currentFolder; }
  const QList<DoctorResourcesModel::Datum>& folderFiles() const { return _folderFiles; }
  QPdfDocument* currentDocument() const { return _currentDocument.get(); }
  bool isLoading() const { return _isLoading; }

  void openFolder(const QString& key, const QList<DoctorResourcesModel::Datum>& files);
  void backToFolders();
  void resetState();
  void toggleListExpanded();

  // "clinical-guidelines" -> "Clinical Guidelines".
  static QString formatName(const QString& text);
  // Distinct sub-types in the order of their first document, each with its documents.
  static QList<ResourceFolder> foldersOf(const QList<DoctorResourcesModel::Datum>& resources);
  // The name as a plain file name inside one folder: no separators or reserved characters.
  static QString safeFileName(const QString& name);

  QCoro::Task<void> openPdf(QString address, QString title);
  QCoro::Task<void> downloadPdf(QString address, QString fileName);

  // The "pdf_cache" folder in the temporary folder.
  QString cacheFolder() const;
  // Where downloads go now; empty when there is no folder to use.
  QString downloadFolder() const;

 signals:
  void isListExpandedChanged();
  void isFolderViewChanged();
  void isDownloadingChanged();
  void currentPdfUrlChanged();
  void currentPdfTitleChanged();
  void currentFolderChanged();
  void folderFilesChanged();
  void currentDocumentChanged();
  void isLoadingChanged();

 private:
  void initializeCache();
  void clearCache();
  void _setFolderView(bool on);
  void _setDownloading(bool on);
  void _setCurrentPdf(const QString& url, const QString& title);
  void _setCurrentFolder(const QString& key);
  void _setLoading(bool on);
  void _setDocument(std::unique_ptr<QPdfDocument> document);
  void _toFolderView();
  void _openDownloadFolder(const QString& folder);
  std::unique_ptr<HttpClient> _makeClient() const;

  PdfViewerEnvironment _environment;
  PdfTransferTimeouts _timeouts;
  bool _isListExpanded = true;
  bool _isFolderView = true;
  bool _isDownloading = false;
  QString _currentPdfUrl;
  QString _currentPdfTitle;
  QString _currentFolder;
  QList<DoctorResourcesModel::Datum> _folderFiles;
  std::unique_ptr<QPdfDocument> _currentDocument;
  bool _isLoading = false;
  std::unique_ptr<HttpClient> _downloadClient;
  // Bumped by every open and reset: only the newest open may install its document.
  quint64 _openGeneration = 0;
};
