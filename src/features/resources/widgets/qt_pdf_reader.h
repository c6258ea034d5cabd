#pragma once

#include "features/resources/widgets/pdf_reader.h"

// The reader on the PDF libraries; the only code that links them.
class QtPdfReader final : public PdfReader {
 public:
  std::unique_ptr<QPdfDocument> read(const QByteArray& bytes) override;
  PdfDocumentViewer* makeDocumentViewer(QWidget* parent) override;
  PdfPageView* makePageView(QWidget* parent) override;
};
