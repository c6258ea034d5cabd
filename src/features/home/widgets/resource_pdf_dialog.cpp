/*
 * Fetches a PDF by its address and shows it page by page in a card over the window. show() puts
 * the dialog into a ModalBarrier, links it to the live cards and starts _load, which ends in
 * either _error or a filled _view; _refreshBody then picks the spinner, error or pages from that
 * state. Buttons and wheel both turn pages through turnPage. Saving is a separate path: the shared
 * PdfViewerController is given the address, not the bytes read here, and the download button
 * mirrors its busy flag. The dialog can go while the read is pending, so _load checks _alive
 * before touching a member again.
 */
#include "features/home/widgets/resource_pdf_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/responsive.h"
#include "data/network/http_client.h"
#include "features/resources/widgets/pdf_page_view.h"
#include "features/resources/widgets/pdf_reader.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/snack_host.h"
#include "state/cover_rule.h"
#include "state/home/home_actions.h"
#include "state/resources/pdf_viewer_controller.h"

namespace {
constexpr QRgb kPdfText = 0xFF111827;
constexpr QRgb kPdfErrorRed = 0xFFDC2626;

// The sizes are worked out once, at the design scale in force when the button is made.
QToolButton* iconButton(const QString& glyph, const QString& tip, const char* key, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(key));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  const int side = qRound(design::r(36));
  button->setFixedSize(side, side);
  QFont font = button->font();
  font.setPixelSize(qRound(design::sp(18)));
  button->setFont(font);
  return button;
}
}  // namespace

// Read at the start of each load, so a change applies to dialogs opened afterwards.
qint64 ResourcePdfDialog::maxDocumentBytes = kMaxDocumentBytes;

ResourcePdfDialog::ResourcePdfDialog(QString title, QString address, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _address(std::move(address)) {
  setObjectName(QStringLiteral("resource_pdf_dialog"));
  auto* column = new QVBoxLayout(this);
  const int pad = qRound(design::r(20));
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(qRound(design::h(12)));
  auto* top = new QHBoxLayout();
  auto* heading = new QLabel(this);
  heading->setObjectName(QStringLiteral("resource_pdf_title"));
  QFont font = heading->font();
  font.setPixelSize(qRound(design::sp(20)));
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  // The label has no width before the first layout, so the title is first cut to 490 design units.
  // Uncut, a long title would set the label's minimum width and push the dialog wide. The whole
  // title stays in _title and in the property.
  heading->setText(QFontMetrics(font).elidedText(_title, Qt::ElideRight, qRound(design::w(kWidth - 160))));
  heading->setProperty("fullText", _title);
  // Cut again to the width it has: the dialog may stand narrower beside the live cards.
  heading->installEventFilter(this);
  _heading = heading;
  top->addWidget(heading, 1);
  _download = iconButton(QStringLiteral("\u2B07"), QStringLiteral("Download"), "resource_pdf_download", this);
  // The spinner is a child of the button and centred by hand, as the button has no layout: a
  // spinner 18 wide in a button of 36 goes to 9.
  _downloadSpinner = new BusySpinner(QSizeF(design::r(18), design::r(18)), 2, QColor::fromRgba(kPdfText), _download);
  _downloadSpinner->setObjectName(QStringLiteral("resource_pdf_download_spinner"));
  _downloadSpinner->move((_download->width() - _downloadSpinner->sizeHint().width()) / 2,
                         (_download->height() - _downloadSpinner->sizeHint().height()) / 2);
  top->addWidget(_download);
  _close = iconButton(QStringLiteral("\u2715"), QStringLiteral("Close"), "resource_pdf_close", this);
  top->addWidget(_close);
  // "File Downloaded" shows while the dialog is open: it must leave both buttons free.
  keepClearOfSnacks(_download);
  keepClearOfSnacks(_close);
  column->addLayout(top);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
  column->addWidget(divider);

  // The order of adding fixes the indexes _refreshBody relies on: 0 spinner, 1 error, 2 pages.
  _body = new QStackedWidget(this);
  auto* spinnerPage = new QWidget(_body);
  auto* spinnerColumn = new QVBoxLayout(spinnerPage);
  auto* spinner = new BusySpinner(QSizeF(design::r(36), design::r(36)), 3, QColor::fromRgba(kPdfText), spinnerPage);
  spinner->setObjectName(QStringLiteral("resource_pdf_loading"));
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  _body->addWidget(spinnerPage);
  _errorLabel = new QLabel(_body);
  _errorLabel->setObjectName(QStringLiteral("resource_pdf_error"));
  _errorLabel->setAlignment(Qt::AlignCenter);
  _errorLabel->setWordWrap(true);
  QPalette palette = _errorLabel->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kPdfErrorRed));
  _errorLabel->setPalette(palette);
  _body->addWidget(_errorLabel);
  auto* pages = new QWidget(_body);
  // Holds only the row of page buttons at first; _load inserts the page view above it.
  _pagesColumn = new QVBoxLayout(pages);
  _pagesColumn->setContentsMargins(0, 0, 0, 0);
  auto* turns = new QHBoxLayout();
  auto* previous = iconButton(QStringLiteral("\u2039"), QStringLiteral("Previous page"), "resource_pdf_previous", pages);
  auto* next = iconButton(QStringLiteral("\u203A"), QStringLiteral("Next page"), "resource_pdf_next", pages);
  _pageLabel = new QLabel(pages);
  _pageLabel->setObjectName(QStringLiteral("resource_pdf_page"));
  _pageLabel->setAlignment(Qt::AlignCenter);
  turns->addStretch(1);
  turns->addWidget(previous);
  turns->addWidget(_pageLabel);
  turns->addWidget(next);
  turns->addStretch(1);
  _pagesColumn->addLayout(turns);
  _body->addWidget(pages);
  column->addWidget(_body, 1);

  connect(previous, &QToolButton::clicked, this, [this] { turnPage(-1); });
  connect(next, &QToolButton::clicked, this, [this] { turnPage(1); });
  connect(_close, &QToolButton::clicked, this, &ResourcePdfDialog::closeDialog);
  // ensure gives a reference, so there is a controller to connect to. Later lookups use find and
  // cope with null.
  auto& library = Registry::instance().ensure<PdfViewerController>();
  connect(&library, &PdfViewerController::isDownloadingChanged, this, &ResourcePdfDialog::_refreshDownload);
  connect(_download, &QToolButton::clicked, this, [this] {
    auto* controller = Registry::instance().find<PdfViewerController>();
    // The flag belongs to the shared controller, so a download started elsewhere also blocks this
    // one.
    if (controller == nullptr || controller->isDownloading()) return;
    HomeActions::runDetached(controller->downloadPdf(_address, fileNameOf(_address)));
  });
  _refreshDownload();
  _refreshBody();
}

ResourcePdfDialog::~ResourcePdfDialog() {
  // Ending the read resumes the load at once: it must find the dialog gone.
  *_alive = false;
  // Deleted here rather than left to the QWidget destructor, which runs only after this class's
  // members are gone. Once the load has finished the pointer is null and this does nothing.
  delete _client;
}

ResourcePdfDialog* ResourcePdfDialog::show(QWidget* window, const QString& title, const QString& address) {
  if (window == nullptr) return nullptr;
  auto* dialog = new ResourcePdfDialog(title, address);
  auto* barrier = new ModalBarrier(window, dialog, QSizeF(kWidth, kHeight));
  // Read beside the live cards, never over them; while one needs the doctor the
  // document steps aside whole, on its page, until it is dealt with.
  auto* live = new LiveCover(barrier, dialog);
  // The minimum is recomputed at each call from the barrier's present size: at scale 0.5, 320 by
  // 420 becomes 160 by 210.
  live->setFit(
      [barrier](const QSize& room, const QSize& wanted) {
        const double scale = Responsive::fromSize(barrier->size()).scale;
        return LiveCover::shrinksTo(QSize(qRound(kMinWidth * scale), qRound(kMinHeight * scale)))(room, wanted);
      },
      QStringLiteral("The document"));
  const auto follow = [live] {
    live->setSteppedAside(CoverRule::instance().liveCardNeedsDoctor(),
                          CoverRule::waitingText(QStringLiteral("The document")));
  };
  QObject::connect(&CoverRule::instance(), &CoverRule::changed, live, follow);
  // The signal reports only later changes, so a live card already waiting when the dialog opens
  // has to be handled by this first call.
  if (CoverRule::instance().liveCardNeedsDoctor()) follow();
  HomeActions::runDetached(dialog->_load());
  return dialog;
}

// A path that ends in a slash has no last part and gives "document.pdf".
QString ResourcePdfDialog::fileNameOf(const QString& address) {
  // The last part of the path alone: a signed address carries its query after it.
  const QString name = QUrl(address).fileName();
  return name.isEmpty() ? QStringLiteral("document.pdf") : name;
}

QPdfDocument* ResourcePdfDialog::document() const { return _view != nullptr ? _view->document() : nullptr; }

// Counts from 0, and is also 0 while there is no view.
int ResourcePdfDialog::currentPage() const { return _view != nullptr ? _view->currentPage() : 0; }

// Does nothing without pages. The target is held within the document: on the last of 5 pages, +1
// stays at index 4 and the label reads "5 / 5". A delta of 0 shows the current page and fills in
// the label, which is how _load uses it.
void ResourcePdfDialog::turnPage(int delta) {
  const int pages = _view != nullptr ? _view->pageCount() : 0;
  if (pages == 0) return;
  const int target = qBound(0, currentPage() + delta, pages - 1);
  _view->showPage(target);
  _pageLabel->setText(QStringLiteral("%1 / %2").arg(target + 1).arg(pages));
}

bool ResourcePdfDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _heading && event->type() == QEvent::Resize) {
    // Cut from _title, not from the shown text, so letters come back when the label widens.
    _heading->setText(_heading->fontMetrics().elidedText(_title, Qt::ElideRight, _heading->width()));
    return false;
  }
  if (_view != nullptr && watched == _view->pageArea() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // The stronger axis decides, with a tie going to the horizontal: x -120 and y 30 give -120,
    // the next page. One wheel event turns one page however large its delta, and it is consumed so
    // that the view does not handle it too.
    const int step = qAbs(delta.x()) >= qAbs(delta.y()) ? delta.x() : delta.y();
    if (step != 0) turnPage(step < 0 ? 1 : -1);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ResourcePdfDialog::_load() {
  // The coroutine holds its own share of the flag, so it can still be read after the dialog is
  // destroyed. Between the co_await and that check only locals and the static limit may be used.
  const std::shared_ptr<bool> alive = _alive;
  std::optional<QString> failure;
  QByteArray body;
  // The dialog owns the read: closing it ends the read with it.
  HttpOptions options;
  // Every status is accepted, so a 404 arrives as a response and is reported below as "HTTP 404"
  // instead of being thrown.
  options.validateStatus = [](int) { return true; };
  options.maxAnswerBytes = maxDocumentBytes;
  auto* client = new HttpClient(std::move(options), this);
  _client = client;
  try {
    HttpRequest request;
    request.path = _address;
    const HttpResponse response = co_await client->send(std::move(request));
    if (response.statusCode >= 400) {
      failure = QStringLiteral("HTTP ") + QString::number(response.statusCode);
    } else {
      body = response.body;
    }
  } catch (const HttpException& e) {
    failure = e.isOversized() ? documentTooLargeText(maxDocumentBytes) : e.message();
  }
  if (!*alive) co_return;
  // Cleared first, so the destructor has nothing left to delete. The client is deleted later
  // because its own delivery may be what resumed this coroutine.
  _client = nullptr;
  client->deleteLater();
  if (!failure) {
    QString unread;
    PdfReader* reader = PdfReader::shipped(&unread);
    if (reader == nullptr) {
      failure = unread;
    } else {
      // _view must be set before turnPage(0), which does nothing without it. The view goes in at
      // index 0, above the page buttons, and takes the spare height.
      _view = reader->makePageView(_pagesColumn->parentWidget());
      _view->pageArea()->installEventFilter(this);
      _pagesColumn->insertWidget(0, _view, 1);
      if (_view->load(body, &unread)) {
        turnPage(0);
      } else {
        failure = unread;
      }
    }
  }
  // The prefix keeps _error from being empty even when the reason is, and _refreshBody takes an
  // empty _error as success.
  if (failure) _error = QStringLiteral("Failed to load PDF: ") + *failure;
  // The state and the body are final before loadFinished is emitted, so a listener can read
  // isLoading and errorText directly.
  _loading = false;
  _refreshBody();
  emit loadFinished();
}

void ResourcePdfDialog::_refreshBody() {
  if (_loading) {
    _body->setCurrentIndex(0);
  } else if (!_error.isEmpty()) {
    _errorLabel->setText(_error);
    _body->setCurrentIndex(1);
  } else {
    _body->setCurrentIndex(2);
  }
}

// Also called from the constructor, so a dialog opened during a running download starts with the
// spinner and a disabled button.
void ResourcePdfDialog::_refreshDownload() {
  auto* controller = Registry::instance().find<PdfViewerController>();
  const bool busy = controller != nullptr && controller->isDownloading();
  _download->setEnabled(!busy);
  _download->setText(busy ? QString() : QStringLiteral("\u2B07"));
  _downloadSpinner->setVisible(busy);
}

// closed is emitted first, while the dialog is still whole for its listeners.
void ResourcePdfDialog::closeDialog() {
  emit closed();
  ModalBarrier::dismissCard(this);
}

// The dialog draws its own white card; the area outside the rounded corners is left unpainted.
void ResourcePdfDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(rect()), design::r(16), design::r(16));
}
