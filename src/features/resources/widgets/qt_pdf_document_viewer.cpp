/*
 * Shows a PDF as a continuous column of pages, or a status label in its place. The document's
 * status drives everything: setDocument listens for its changes, and _refresh picks which of the
 * two stacked widgets is on top. Two timers work beside that, one adding dots to the "Opening"
 * text and one settling the scroll position on a page top once scrolling has stopped.
 */
#include "features/resources/widgets/qt_pdf_document_viewer.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

#include "core/constants/guidance_theme.h"

QtPdfDocumentViewer::QtPdfDocumentViewer(QWidget* parent) : PdfDocumentViewer(parent) {
  setObjectName(QStringLiteral("pdf_document_viewer"));
  auto* stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  _view = new QPdfView(this);
  _view->setObjectName(QStringLiteral("pdf_view"));
  _view->setPageMode(QPdfView::PageMode::MultiPage);
  _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _view->setFrameShape(QFrame::NoFrame);
  QPalette palette = _view->palette();
  palette.setColor(QPalette::Dark, QColor::fromRgba(AppColors::kLibraryViewerBackground));
  _view->setPalette(palette);
  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("pdf_viewer_status"));
  _status->setAlignment(Qt::AlignCenter);
  _status->setWordWrap(true);
  _status->setTextFormat(Qt::PlainText);
  stack->addWidget(_view);
  stack->addWidget(_status);

  _dots = new QTimer(this);
  _dots->setInterval(kDotStepMs);
  connect(_dots, &QTimer::timeout, this, [this] {
    // Runs through 0, 1, 2, 3 and back to 0, so the text grows from "Opening" to "Opening..." and
    // starts again.
    _dotCount = (_dotCount + 1) % 4;
    _refresh();
  });
  _snap = new QTimer(this);
  _snap->setSingleShot(true);
  _snap->setInterval(kSnapQuietMs);
  connect(_snap, &QTimer::timeout, this, &QtPdfDocumentViewer::_snapToNearestPage);
  connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    // Each change restarts the single-shot timer, so it fires only after a quiet spell. Changes
    // made by the snap itself, or while the handle is held, do not start it; letting go of the
    // handle does.
    if (!_snapping && !_view->verticalScrollBar()->isSliderDown()) _snap->start();
  });
  connect(_view->verticalScrollBar(), &QScrollBar::sliderReleased, _snap, qOverload<>(&QTimer::start));
  // Comes last because _refresh uses the layout, both stacked widgets and the dot timer.
  _refresh();
}

void QtPdfDocumentViewer::setDocument(QPdfDocument* document) {
  // Without this a replaced document would go on calling _refresh here.
  if (QPdfDocument* old = _view->document()) disconnect(old, nullptr, this, nullptr);
  _view->setDocument(document);
  _dotCount = 0;
  if (document != nullptr) connect(document, &QPdfDocument::statusChanged, this, &QtPdfDocumentViewer::_refresh);
  // The document may already be Ready or in Error, in which case no further signal need come.
  _refresh();
}

QString QtPdfDocumentViewer::statusText() const {
  auto* stack = static_cast<QStackedLayout*>(layout());
  return stack->currentWidget() == _status ? _status->text() : QString();
}

void QtPdfDocumentViewer::applyScale(double scale) {
  QFont font = _status->font();
  font.setPixelSize(qMax(8, qRound(16 * scale)));
  _status->setFont(font);
  // The scrollbar stays 8 units thick.
  _view->verticalScrollBar()->setFixedWidth(qMax(4, qRound(8 * scale)));
}

void QtPdfDocumentViewer::_refresh() {
  auto* stack = static_cast<QStackedLayout*>(layout());
  QPdfDocument* document = _view->document();
  const QPdfDocument::Status status = document != nullptr ? document->status() : QPdfDocument::Status::Null;
  if (status == QPdfDocument::Status::Ready) {
    _dots->stop();
    stack->setCurrentWidget(_view);
    return;
  }
  if (status == QPdfDocument::Status::Error) {
    _dots->stop();
    _status->setText(QStringLiteral("Error: ") + errorText(static_cast<int>(document->error())));
    stack->setCurrentWidget(_status);
    return;
  }
  // Every other status lands here, as does having no document at all, so an empty viewer also
  // reads "Opening".
  _status->setText(QStringLiteral("Opening") + QString(_dotCount, QLatin1Char('.')));
  stack->setCurrentWidget(_status);
  if (!_dots->isActive()) _dots->start();
}

void QtPdfDocumentViewer::_snapToNearestPage() {
  QPdfDocument* document = _view->document();
  if (document == nullptr || document->status() != QPdfDocument::Status::Ready || document->pageCount() < 2) return;
  // Fit to width: every page is scaled by the width the widest one gets.
  const QMargins margins = _view->documentMargins();
  double widest = 0;
  for (int page = 0; page < document->pageCount(); ++page) widest = qMax(widest, document->pagePointSize(page).width());
  if (widest <= 0) return;
  const double factor = (_view->viewport()->width() - margins.left() - margins.right()) / widest;
  QScrollBar* bar = _view->verticalScrollBar();
  double top = margins.top();
  // The first page snaps to 0 rather than to its own top, which keeps the margin above it in
  // sight: its distance equals the starting one, and only a smaller distance replaces best.
  int best = 0;
  double bestDistance = std::abs(bar->value() - top);
  for (int page = 0; page < document->pageCount(); ++page) {
    const double distance = std::abs(bar->value() - top);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = qRound(top);
    }
    // With a top margin of 6, scaled pages 800 high and a spacing of 3, the tops are 6, 809 and
    // 1612. A bar at 1000 is 191 from the second, the nearest, and moves to 809.
    top += document->pagePointSize(page).height() * factor + _view->pageSpacing();
  }
  _snapping = true;
  // The last page's top can lie beyond the end of the scroll range, hence the limit.
  bar->setValue(qMin(best, bar->maximum()));
  _snapping = false;
}
