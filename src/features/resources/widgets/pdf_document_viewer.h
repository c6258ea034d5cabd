#pragma once

#include <QWidget>

class QPdfDocument;
class QPdfView;

// The library's viewer: the pages one under another with a scrollbar that
// always shows; "Opening…" while the document is being read, "Error: " and
// the reason when it cannot be parsed. It never owns the document. Made by
// the PDF reader (PdfReader::makeDocumentViewer), whose library draws it.
class PdfDocumentViewer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDotStepMs = 200;
  // Quiet time after scrolling before the view settles on the nearest page.
  static constexpr int kSnapQuietMs = 250;

  using QWidget::QWidget;

  virtual void setDocument(QPdfDocument* document) = 0;
  virtual QPdfView* view() const = 0;
  // The text shown instead of the pages, or empty while the pages show.
  virtual QString statusText() const = 0;
  virtual void applyScale(double scale) = 0;

  // "Invalid file format" and the like.
  static QString errorText(int error);
};
