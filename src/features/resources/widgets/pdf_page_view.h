#pragma once

#include <QByteArray>
#include <QWidget>

class QPdfDocument;

// A document shown one whole page at a time, fitted into the view. It owns
// the document it reads. Made by the PDF reader (PdfReader::makePageView),
// whose library draws it.
class PdfPageView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // Reads the document and shows its first page; false, with failure set,
  // when it cannot be parsed or has no pages.
  virtual bool load(const QByteArray& bytes, QString* failure) = 0;
  // The document shown; nullptr before one was read.
  virtual QPdfDocument* document() const = 0;
  virtual int pageCount() const = 0;
  virtual int currentPage() const = 0;
  // Shows page (from 0) at the zoom the view has.
  virtual void showPage(int page) = 0;
  // The area the pages are drawn in, which takes the wheel.
  virtual QWidget* pageArea() const = 0;
};
