#pragma once

#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QTimer;

// The library's viewer: the pages one under another with a scrollbar that
// always shows; "Opening…" while the document is being read, "Error: " and
// the reason when it cannot be parsed. It never owns the document.
class PdfDocumentViewer final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDotStepMs = 200;
  // Quiet time after scrolling before the view settles on the nearest page.
  static constexpr int kSnapQuietMs = 250;

  explicit PdfDocumentViewer(QWidget* parent = nullptr);

  void setDocument(QPdfDocument* document);
  QPdfView* view() const { return _view; }
  // The text shown instead of the pages, or empty while the pages show.
  QString statusText() const;
  void applyScale(double scale);

  // "Invalid file format" and the like.
  static QString errorText(int error);

 private:
  void _refresh();
  void _snapToNearestPage();

  QPdfView* _view = nullptr;
  QLabel* _status = nullptr;
  QTimer* _dots = nullptr;
  QTimer* _snap = nullptr;
  int _dotCount = 0;
  bool _snapping = false;
};
