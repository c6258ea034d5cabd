#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class PdfDocumentViewer;
class PdfPageView;
class QPdfDocument;
class QWidget;

// Reads PDF documents and makes the widgets that show them. It lives in a
// library of its own, the only one that links the PDF libraries, whose loading
// held up the first window: the library is opened the first time a document
// is read.
class PdfReader {
 public:
  virtual ~PdfReader() = default;

  // The shipped reader; nullptr, with failure set and logged, when its
  // library cannot be opened (tried again at the next call).
  static PdfReader* shipped(QString* failure = nullptr);

  // The document in bytes; its status and error tell whether it could be parsed.
  virtual std::unique_ptr<QPdfDocument> read(const QByteArray& bytes) = 0;
  // The library's viewer: every page, one under another.
  virtual PdfDocumentViewer* makeDocumentViewer(QWidget* parent) = 0;
  // One whole page at a time.
  virtual PdfPageView* makePageView(QWidget* parent) = 0;
};
