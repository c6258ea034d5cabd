/*
 * Shows one document a page at a time. load parses the bytes through the given reader and keeps
 * the result only if it has pages, so a failed load leaves the earlier document on show.
 */
#pragma once

#include <memory>

#include "features/resources/widgets/pdf_page_view.h"

class PdfReader;
class QPdfView;

// One whole page at a time on the PDF libraries' own view.
class QtPdfPageView final : public PdfPageView {
  Q_OBJECT
 public:
  explicit QtPdfPageView(PdfReader& reader, QWidget* parent = nullptr);
  ~QtPdfPageView() override;

  bool load(const QByteArray& bytes, QString* failure) override;
  QPdfDocument* document() const override { return _document.get(); }
  int pageCount() const override;
  int currentPage() const override;
  void showPage(int page) override;
  QWidget* pageArea() const override;

 private:
  // Held by reference, so the reader must outlive this view.
  PdfReader& _reader;
  std::unique_ptr<QPdfDocument> _document;
  QPdfView* _view = nullptr;
};
