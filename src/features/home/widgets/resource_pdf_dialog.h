#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class BusySpinner;
class HttpClient;
class PdfPageView;
class QLabel;
class QPdfDocument;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// A clinical document read afresh at each opening and shown a page at a time,
// turned sideways; it can be saved to the downloads folder. Only its close
// button closes it.
class ResourcePdfDialog final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 650;
  static constexpr double kHeight = 800;
  // The smallest it is read at, beside the live cards, in the same units.
  static constexpr double kMinWidth = 320;
  static constexpr double kMinHeight = 420;
  // The largest document it reads; tests lower it.
  static qint64 maxDocumentBytes;

  ResourcePdfDialog(QString title, QString address, QWidget* parent = nullptr);
  ~ResourcePdfDialog() override;

  // Opens the dialog over the window and starts reading the document.
  static ResourcePdfDialog* show(QWidget* window, const QString& title, const QString& address);
  // "tDCS-Protocols-2.pdf" of ".../doctor-blogs/tDCS-Protocols-2.pdf".
  static QString fileNameOf(const QString& address);

  bool isLoading() const { return _loading; }
  QString errorText() const { return _error; }
  // The document shown; nullptr until one was read.
  QPdfDocument* document() const;
  int currentPage() const;
  QToolButton* downloadButton() const { return _download; }
  QToolButton* closeButton() const { return _close; }

  void turnPage(int delta);
  void closeDialog();

 signals:
  void closed();
  void loadFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _load();
  void _refreshDownload();
  void _refreshBody();

  QString _title;
  QString _address;
  // Cleared when the dialog goes, before its children: a read ended by the
  // dialog's end resumes the load while the dialog is half torn down.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  QPointer<HttpClient> _client;
  bool _loading = true;
  QString _error;
  QLabel* _heading = nullptr;
  QToolButton* _download = nullptr;
  QToolButton* _close = nullptr;
  BusySpinner* _downloadSpinner = nullptr;
  QStackedWidget* _body = nullptr;
  QLabel* _errorLabel = nullptr;
  QVBoxLayout* _pagesColumn = nullptr;
  // Made once the document is read, by the PDF reader's library.
  PdfPageView* _view = nullptr;
  QLabel* _pageLabel = nullptr;
};
