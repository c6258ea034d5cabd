/*
 * Declares the viewer that stacks a page view and a status label and shows one of them, according
 * to the state of a document it does not own.
 */
#pragma once

#include "features/resources/widgets/pdf_document_viewer.h"

class QLabel;
class QTimer;

// The library's viewer on the PDF libraries' own view.
class QtPdfDocumentViewer final : public PdfDocumentViewer {
  Q_OBJECT
 public:
  explicit QtPdfDocumentViewer(QWidget* parent = nullptr);

  void setDocument(QPdfDocument* document) override;
  QPdfView* view() const override { return _view; }
  QString statusText() const override;
  void applyScale(double scale) override;

 private:
  void _refresh();
  void _snapToNearestPage();

  QPdfView* _view = nullptr;
  QLabel* _status = nullptr;
  QTimer* _dots = nullptr;
  QTimer* _snap = nullptr;
  int _dotCount = 0;
  // True only while the snap moves the scrollbar, so that move starts no new snap.
  bool _snapping = false;
};
