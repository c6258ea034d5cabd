/*
 * Builds documents from bytes in memory and creates the two viewing widgets, then exports a C
 * function through which the reader can be found by name.
 */
#include "features/resources/widgets/qt_pdf_reader.h"

#include <QBuffer>
#include <QPdfDocument>

#include "features/resources/widgets/qt_pdf_document_viewer.h"
#include "features/resources/widgets/qt_pdf_page_view.h"

std::unique_ptr<QPdfDocument> QtPdfReader::read(const QByteArray& bytes) {
  auto document = std::make_unique<QPdfDocument>();
  // The document is the buffer's parent, so the data source lives exactly as long as the document
  // that reads from it.
  auto* buffer = new QBuffer(document.get());
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  document->load(buffer);
  // Returned even when parsing failed; callers must look at its error.
  return document;
}

PdfDocumentViewer* QtPdfReader::makeDocumentViewer(QWidget* parent) { return new QtPdfDocumentViewer(parent); }

PdfPageView* QtPdfReader::makePageView(QWidget* parent) { return new QtPdfPageView(*this, parent); }

// What the console calls once it has opened this library (see PdfReader::shipped).
extern "C" Q_DECL_EXPORT PdfReader* ovraPdfReader() {
  static QtPdfReader reader;
  return &reader;
}
