#include "features/resources/widgets/qt_pdf_page_view.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QVBoxLayout>

#include "features/resources/widgets/pdf_reader.h"

QtPdfPageView::QtPdfPageView(PdfReader& reader, QWidget* parent) : PdfPageView(parent), _reader(reader) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _view = new QPdfView(this);
  _view->setObjectName(QStringLiteral("resource_pdf_pages"));
  // One whole page at a time: a sideways turn always lands on a page.
  _view->setPageMode(QPdfView::PageMode::SinglePage);
  _view->setZoomMode(QPdfView::ZoomMode::FitInView);
  // A whole page shows, so there is nothing for keys to scroll: Tab goes on
  // to the page buttons rather than stopping on the page unseen.
  _view->setFocusPolicy(Qt::NoFocus);
  column->addWidget(_view);
}

QtPdfPageView::~QtPdfPageView() {
  // The view must let go of the document before it goes.
  _view->setDocument(nullptr);
}

bool QtPdfPageView::load(const QByteArray& bytes, QString* failure) {
  std::unique_ptr<QPdfDocument> document = _reader.read(bytes);
  const QPdfDocument::Error error = document->error();
  if (error != QPdfDocument::Error::None || document->pageCount() <= 0) {
    if (failure != nullptr) {
      *failure = error == QPdfDocument::Error::None ? QStringLiteral("the document has no pages")
                                                    : QStringLiteral("not a readable PDF document");
    }
    return false;
  }
  _view->setDocument(document.get());
  _document = std::move(document);
  return true;
}

int QtPdfPageView::pageCount() const { return _document ? _document->pageCount() : 0; }

int QtPdfPageView::currentPage() const { return _view->pageNavigator()->currentPage(); }

void QtPdfPageView::showPage(int page) {
  _view->pageNavigator()->jump(page, {}, _view->pageNavigator()->currentZoom());
}

QWidget* QtPdfPageView::pageArea() const { return _view->viewport(); }
