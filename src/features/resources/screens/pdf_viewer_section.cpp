/*
 * Shows the resource library: a side panel with the folders or one folder's documents, and an area
 * with a prompt, a loading page or the open PDF. The first showEvent binds the controller, applies
 * the scale and starts the load; before that the rebuild methods return at once. Taps go to the
 * controller, and its signals come back on two paths: _rebuildPanel replaces the whole side panel,
 * and _refreshDocumentArea picks a page of the stack. That stack has a fixed order, prompt at 0,
 * loading at 1 and the viewer last, which _applyScale restores whenever it renews the first two.
 */
#include "features/resources/screens/pdf_viewer_section.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/constants/guidance_theme.h"
#include "core/constants/theme.h"
#include "core/utils/registry.h"
#include "features/resources/widgets/pdf_document_viewer.h"
#include "features/resources/widgets/pdf_reader.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/guidance_assets.h"
#include "kit/widgets/responsive_page.h"
#include "state/home/home_actions.h"
#include "state/patients/patient_controller.h"
#include "state/resources/pdf_viewer_controller.h"

namespace {

using Datum = DoctorResourcesModel::Datum;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop; the
// translucent hover and press overlays need it.
QColor _c(QRgb rgba) { return QColor::fromRgba(rgba); }

// Sizes stop at 8 pixels however small the scale: 12 px at scale 0.5 would be 6 and becomes 8.
QFont _font(const QWidget* widget, double px, QFont::Weight weight) {
  QFont font = widget->font();
  font.setPixelSize(qMax(8, qRound(px)));
  font.setWeight(weight);
  return font;
}

// Plain text format shows a name containing markup characters literally. Mouse events pass
// through, so a tap on a label inside a tile still reaches the tile.
QLabel* _label(const QString& text, double px, QFont::Weight weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(_font(label, px, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, _c(color));
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A painted picture that lets every tap through to what holds it.
class _Icon final : public QLabel {
 public:
  // The picture is rendered in device pixels and then told its ratio, so it stays sharp: size 20
  // on a 1.5 screen gives a 30 pixel pixmap shown as 20. The ratio is read once, at construction.
  _Icon(const QString& path, double size, QRgb color, QWidget* parent) : QLabel(parent) {
    const int px = qMax(1, qRound(size));
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = tintedSvgIcon(path, qRound(px * ratio), _c(color));
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
    setFixedSize(px, px);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
};

// Text cut with an ellipsis after at most maxLines lines.
class _ElidedText final : public QWidget {
 public:
  // The Ignored width policy lets the layout decide the width, so a long name is cut instead of
  // pushing the panel wider. The dynamic "text" property makes the full, uncut text readable from
  // outside without knowing this local class.
  _ElidedText(const QString& text, int maxLines, const QFont& font, QRgb color, QWidget* parent)
      : QWidget(parent), _text(text), _maxLines(maxLines), _color(color) {
    setFont(font);
    setProperty("text", text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  QString text() const { return _text; }
  bool hasHeightForWidth() const override { return true; }
  // The height depends on the width through the same _lines that paintEvent uses, so the space
  // asked for and the lines drawn agree. _lines returns at least one entry, so even empty text
  // keeps one line of height.
  int heightForWidth(int width) const override { return _lines(width).size() * fontMetrics().lineSpacing(); }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text), fontMetrics().lineSpacing()}; }
  QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(_c(_color));
    const QStringList lines = _lines(width());
    // Centres the block of lines: 60 high with two lines of 20 starts at y = 10. When the lines
    // don't fit, the start stays at 0 and the cut falls at the bottom.
    int y = qMax(0, (height() - int(lines.size()) * fontMetrics().lineSpacing()) / 2);
    for (const QString& line : lines) {
      painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += fontMetrics().lineSpacing();
    }
  }

 private:
  // Lets QTextLayout find the break points, keeps each line before the last permitted one as
  // broken, and gives that last one the whole remaining text. With a maximum of 1 the first line
  // is already the last, so the full text is elided to the width.
  QStringList _lines(int width) const {
    QStringList out;
    // Without a width there is nothing to break against, so the text counts as a single line.
    if (width <= 0) return {_text};
    QTextLayout layout(_text, font());
    layout.beginLayout();
    int start = 0;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      if (out.size() == _maxLines - 1) {
        // Elides everything from this line's start, not just what the layout put on the line;
        // otherwise text running past the limit would vanish without an ellipsis.
        out << fontMetrics().elidedText(_text.mid(line.textStart()), Qt::ElideRight, width);
        start = -1;
        break;
      }
      // Trimming drops the space left at the break.
      out << _text.mid(line.textStart(), line.textLength()).trimmed();
      start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(start)
    if (out.isEmpty()) out << QString();
    return out;
  }

  QString _text;
  int _maxLines;
  QRgb _color;
};

// A rounded box with an optional border.
class _Box : public QWidget {
 public:
  _Box(QRgb fill, QRgb border, double borderWidth, double radius, QWidget* parent)
      : QWidget(parent), _fill(fill), _border(border), _borderWidth(borderWidth), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on each side of its path, so the path moves in by half the pen: a border
    // of 1 gives an inset of 0.5 and the stroke stays inside the widget.
    const double inset = _borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
    painter.fillPath(path, _c(_fill));
    if (_borderWidth > 0) painter.strokePath(path, QPen(_c(_border), _borderWidth));
  }

 private:
  QRgb _fill;
  QRgb _border;
  double _borderWidth;
  double _radius;
};

// A round icon button with a tooltip; shaded under the pointer.
class _IconButton final : public QAbstractButton {
 public:
  _IconButton(const QString& path, double box, double icon, QRgb color, const QString& tooltip, QWidget* parent)
      : QAbstractButton(parent) {
    const qreal ratio = devicePixelRatioF();
    _pixmap = tintedSvgIcon(path, qRound(icon * ratio), _c(color));
    _pixmap.setDevicePixelRatio(ratio);
    setFixedSize(qRound(box), qRound(box));
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Hover tracking repaints the button when the pointer enters or leaves; paintEvent asks
    // underMouse for the shade and would otherwise show an old state.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(_c(isDown() ? AppColors::kTapPressedOverlayOnLight : AppColors::kTapHoverOverlayOnLight));
      painter.drawEllipse(QRectF(rect()));
    }
    // Back to logical size before centring: a 30 pixel pixmap at ratio 1.5 measures 20, so in a
    // box of 36 it starts at 8.
    const QSizeF size = QSizeF(_pixmap.size()) / _pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), _pixmap);
  }

 private:
  QPixmap _pixmap;
};

// A tappable rounded row: folder cards and document rows.
class _Tile final : public QAbstractButton {
 public:
  _Tile(QRgb fill, QRgb border, double borderWidth, double radius, QWidget* parent)
      : QAbstractButton(parent), _fill(fill), _border(border), _borderWidth(borderWidth), _radius(radius) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }
  QSize sizeHint() const override { return layout() != nullptr ? layout()->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return layout() != nullptr && layout()->hasHeightForWidth(); }
  // Passes the width on to the row's layout, so a title that wraps to two lines makes its tile
  // taller. A layout must be set before this is called; hasHeightForWidth answers false until
  // then.
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = _borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
    painter.fillPath(path, _c(_fill));
    if (underMouse() || isDown()) {
      painter.fillPath(path, _c(isDown() ? AppColors::kTapPressedOverlayOnLight : AppColors::kTapHoverOverlayOnLight));
    }
    if (_borderWidth > 0) painter.strokePath(path, QPen(_c(_border), _borderWidth));
  }

 private:
  QRgb _fill;
  QRgb _border;
  double _borderWidth;
  double _radius;
};

// The scroll area takes ownership of content, which is why callers create it without a parent. The
// content follows the viewport's width, so with the horizontal bar off the rows must wrap or elide
// to fit.
QScrollArea* _scrollOf(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  // The card shows through: setWidget would paint the list over it.
  content->setAutoFillBackground(false);
  return scroll;
}

// The stretches of 1 above and 2 below share the free height, so 300 spare pixels put about 100
// over the text and 200 under it.
QWidget* _centredMessage(const QString& text, double scale, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->addStretch(1);
  column->addWidget(_label(text, 14 * scale, QFont::Normal, AppColors::kLibraryCount, holder), 0, Qt::AlignHCenter);
  column->addStretch(2);
  return holder;
}

}  // namespace

// Sets up only the frame. The stack stays empty and no panel exists yet, because their sizes need
// the scale, which showEvent works out.
PdfViewerSection::PdfViewerSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("resources_page"));
  ensureGuidanceAssets();
  auto* row = new QHBoxLayout(this);
  _panelHost = new QWidget(this);
  _panelHost->setObjectName(QStringLiteral("resources_panel_host"));
  auto* hostLayout = new QVBoxLayout(_panelHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_panelHost);

  auto* area = new _Box(AppColors::kPanelSurface, AppColors::kLibraryCardBorder, 1, 16, this);
  area->setObjectName(QStringLiteral("resources_document_area"));
  auto* areaLayout = new QVBoxLayout(area);
  // Keeps the stack clear of the 1 pixel border that the box paints.
  areaLayout->setContentsMargins(1, 1, 1, 1);
  _documentArea = new QStackedWidget(area);
  _documentArea->setObjectName(QStringLiteral("resources_document_stack"));
  areaLayout->addWidget(_documentArea);
  row->addWidget(area, 1);
}

// Spontaneous shows come from the window system, for example when a minimised window is restored,
// and don't count as a visit. Binding must come before scaling, since the rebuilds that
// _applyScale calls do nothing without a controller.
void PdfViewerSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  // The section may sit in another window than at its last show, so the resize filter moves along
  // with it.
  if (window() != _watchedWindow) {
    if (_watchedWindow != nullptr) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window();
    _watchedWindow->installEventFilter(this);
  }
  _bind();
  _applyScale();
  // Every visit reads the library afresh.
  refreshResources();
}

// Only observes: the event goes on to the base class unconsumed. Resizes while hidden are skipped
// because the next showEvent applies the scale anyway.
bool PdfViewerSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow && event->type() == QEvent::Resize && isVisible()) _applyScale();
  return QWidget::eventFilter(watched, event);
}

// Runs on each visit, but the guard lets the connections be made once; a second set would rebuild
// everything twice per signal. isLoadingChanged is in both lists because the panel swaps the
// selected row's check for a spinner while the document area may switch to its loading page.
void PdfViewerSection::_bind() {
  if (_controller) return;
  _controller = &Registry::instance().ensure<PdfViewerController>();
  auto rebuild = [this] { _rebuildPanel(); };
  for (auto signal : {&PdfViewerController::isListExpandedChanged, &PdfViewerController::isFolderViewChanged,
                      &PdfViewerController::folderFilesChanged, &PdfViewerController::currentPdfUrlChanged,
                      &PdfViewerController::isLoadingChanged}) {
    connect(_controller, signal, this, rebuild);
  }
  for (auto signal : {&PdfViewerController::currentDocumentChanged, &PdfViewerController::isLoadingChanged}) {
    connect(_controller, signal, this, &PdfViewerSection::_refreshDocumentArea);
  }
}

// Nobody awaits the task, so _loadResources has to cope by itself with the section being destroyed
// or with a newer load starting.
void PdfViewerSection::refreshResources() { HomeActions::runDetached(_loadResources()); }

// Each load takes the next generation number and compares it after the wait. If load 1 is still
// out when a refresh starts load 2, load 1 returns to find 2 and leaves, so just the newest one
// fills the list.
QCoro::Task<void> PdfViewerSection::_loadResources() {
  QPointer<PdfViewerSection> self(this);
  const quint64 generation = ++_listGeneration;
  // Rebuilding with the list marked incomplete shows the spinner in the folder view while the
  // fetch runs. An open document list stays usable, as it doesn't look at this flag.
  _listComplete = false;
  _rebuildPanel();
  auto& hub = patientController();
  co_await hub.fetchDoctorResources();
  // The section may be gone after the wait, so self is tested first; reading _listGeneration needs
  // a living object.
  if (!self || generation != _listGeneration) co_return;
  const auto& model = patientController().doctorResources();
  // No model becomes an empty list, which the folder view shows as "No resources found" instead of
  // spinning on.
  _resources = model ? model->data : QList<Datum>{};
  _listComplete = true;
  _rebuildPanel();
}

// Runs on each visit and window resize. Pages and panel are built anew with the new scale, but the
// viewer is just rescaled, so the open document keeps its widget.
void PdfViewerSection::_applyScale() {
  const Responsive r = responsiveOf(this);
  _scale = r.scale;
  const double gap = 20 * _scale;
  layout()->setContentsMargins(qRound(gap), qRound(gap), qRound(gap), qRound(gap));
  layout()->setSpacing(qRound(gap));
  if (_viewer != nullptr) _viewer->applyScale(_scale);
  // The prompt and loading pages follow the scale; the viewer stays.
  while (_documentArea->count() > 0 && _documentArea->widget(0) != _viewer) {
    QWidget* page = _documentArea->widget(0);
    // removeWidget takes the page out of the stack without deleting it, hence the deleteLater.
    _documentArea->removeWidget(page);
    page->deleteLater();
  }
  // These positions are relied on by _refreshDocumentArea, which selects 0 or 1 by number. A
  // viewer already in the stack moves back to 2.
  _documentArea->insertWidget(0, _buildPrompt(_documentArea));
  _documentArea->insertWidget(1, _buildLoading(_documentArea));
  _rebuildPanel();
  // Removing and inserting pages can change the current one, so the right page is chosen again at
  // the end.
  _refreshDocumentArea();
}

// Creates the viewer at most once and then picks the page. If no reader is available the viewer
// stays null, and the prompt or loading page is shown even with a document present.
void PdfViewerSection::_refreshDocumentArea() {
  if (!_controller) return;
  QPdfDocument* document = _controller->currentDocument();
  // Made with the first document, by the reader that read it.
  PdfReader* reader = document != nullptr && _viewer == nullptr ? PdfReader::shipped() : nullptr;
  if (reader != nullptr) {
    _viewer = reader->makeDocumentViewer(_documentArea);
    // The viewer did not exist when _applyScale last ran, so it gets the current scale here.
    _viewer->applyScale(_scale);
    _documentArea->addWidget(_viewer);
  }
  // Also runs with a null document, so the viewer hears that the document is gone before the page
  // changes.
  if (_viewer != nullptr) _viewer->setDocument(document);
  if (document != nullptr && _viewer != nullptr) {
    _documentArea->setCurrentWidget(_viewer);
  } else {
    // Reached only without a document to display. While another PDF loads and the present document
    // is still set, the viewer stays in front, and the spinner in the selected row is the sign of
    // loading.
    _documentArea->setCurrentIndex(_controller->isLoading() ? 1 : 0);
  }
}

// Replaces the entire panel for any change of list state or scale. Pointers to widgets inside it
// must therefore not be kept across a call; the object names let them be found again.
void PdfViewerSection::_rebuildPanel() {
  if (!_controller) return;
  if (_panel != nullptr) {
    // Taken out now, freed later: the tap that caused this may still be running inside it.
    _panel->hide();
    _panel->setParent(nullptr);
    _panel->deleteLater();
    _panel = nullptr;
  }
  const double s = _scale;
  if (_controller->isListExpanded()) {
    _panel = _buildExpandedPanel(_panelHost);
    const QWidget* top = window();
    // The open panel takes 40 percent of the window, not of this section: a window 1280 wide gives
    // 512.
    _panelHost->setFixedWidth(qRound(0.4 * (top != nullptr ? top->width() : width())));
  } else {
    auto* strip = new _Box(AppColors::kPanelSurface, AppColors::kLibraryCardBorder, 1, 16 * s, _panelHost);
    strip->setObjectName(QStringLiteral("resources_collapsed_strip"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(0, qRound(12 * s), 0, qRound(12 * s));
    auto* expand = new _IconButton(QStringLiteral(":/images/ic_expand_list.svg"), 40 * s, 22 * s,
                                   AppColors::kNavUnselected, QStringLiteral("Expand List"), strip);
    expand->setObjectName(QStringLiteral("expand_list_button"));
    // The tap changes only the controller. Its isListExpandedChanged signal then brings the
    // rebuild through _bind, so strip and card need no knowledge of each other.
    connect(expand, &QAbstractButton::clicked, _controller, &PdfViewerController::toggleListExpanded);
    column->addWidget(expand, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _panel = strip;
    _panelHost->setFixedWidth(qRound(60 * s));
  }
  _panelHost->layout()->addWidget(_panel);
  _panel->show();
}

QWidget* PdfViewerSection::_buildExpandedPanel(QWidget* parent) {
  const double s = _scale;
  auto* card = new _Box(AppColors::kPanelSurface, AppColors::kLibraryCardBorder, 1, 16 * s, parent);
  card->setObjectName(QStringLiteral("spotlight_resources_card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(qRound(16 * s), qRound(16 * s), qRound(16 * s), qRound(16 * s));
  column->setSpacing(qRound(12 * s));

  auto* head = new QHBoxLayout();
  head->setSpacing(qRound(10 * s));
  head->addWidget(new _Icon(QStringLiteral(":/images/ic_folder.svg"), 26 * s, AppColors::kLibraryFolderIcon, card));
  auto* title = _label(QStringLiteral("Resources"), 22 * s, QFont::Bold, AppColors::kValueText, card);
  title->setObjectName(QStringLiteral("resources_title"));
  head->addWidget(title);
  head->addStretch(1);
  auto* refresh = new _IconButton(QStringLiteral(":/images/ic_refresh.svg"), 36 * s, 20 * s, AppColors::kNavUnselected,
                                  QStringLiteral("Refresh Resources"), card);
  refresh->setObjectName(QStringLiteral("refresh_resources_button"));
  connect(refresh, &QAbstractButton::clicked, this, &PdfViewerSection::refreshResources);
  head->addWidget(refresh);
  auto* collapse = new _IconButton(QStringLiteral(":/images/ic_collapse_list.svg"), 36 * s, 20 * s,
                                   AppColors::kNavUnselected, QStringLiteral("Collapse List"), card);
  collapse->setObjectName(QStringLiteral("collapse_list_button"));
  connect(collapse, &QAbstractButton::clicked, _controller, &PdfViewerController::toggleListExpanded);
  head->addWidget(collapse);
  column->addLayout(head);

  // The stretch gives the list all height left under the header, so the scrolling happens inside
  // the card.
  column->addWidget(_controller->isFolderView() ? _buildFolderList(card) : _buildDocumentList(card), 1);
  return card;
}

// Completeness is tested before emptiness: during a refresh _resources still holds the former
// answer, and on the first load it is empty without that meaning there is nothing to show.
QWidget* PdfViewerSection::_buildFolderList(QWidget* parent) {
  const double s = _scale;
  if (!_listComplete) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("resources_loading"));
    auto* column = new QVBoxLayout(holder);
    column->addStretch(1);
    column->addWidget(new BusySpinner(QSizeF(36 * s, 36 * s), 3 * s, _c(AppColors::kPrimaryButton), holder), 0,
                      Qt::AlignHCenter);
    column->addStretch(2);
    return holder;
  }
  if (_resources.isEmpty()) {
    QWidget* empty = _centredMessage(QStringLiteral("No resources found"), s, parent);
    empty->setObjectName(QStringLiteral("resources_empty"));
    return empty;
  }
  auto* content = new QWidget();
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, qRound(4 * s), 0);
  list->setSpacing(qRound(10 * s));
  int index = 0;
  for (const ResourceFolder& folder : PdfViewerController::foldersOf(_resources)) {
    auto* tile = new _Tile(AppColors::kLibraryFolderFill, AppColors::kLibraryCardBorder, 1, 12 * s, content);
    tile->setObjectName(QStringLiteral("resource_folder_%1").arg(index++));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(qRound(14 * s), qRound(14 * s), qRound(14 * s), qRound(14 * s));
    row->setSpacing(qRound(12 * s));
    row->addWidget(new _Icon(QStringLiteral(":/images/ic_folder.svg"), 34 * s, AppColors::kLibraryFolderIcon, tile));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(qRound(2 * s));
    auto* name = new _ElidedText(PdfViewerController::formatName(folder.key), 1, _font(this, 16 * s, QFont::DemiBold),
                                 AppColors::kValueText, tile);
    name->setObjectName(QStringLiteral("resource_folder_name"));
    texts->addWidget(name);
    auto* count = _label(QString::number(folder.files.size()) + QStringLiteral(" files"), 13 * s, QFont::Normal,
                         AppColors::kLibraryCount, tile);
    count->setObjectName(QStringLiteral("resource_folder_count"));
    texts->addWidget(count);
    row->addLayout(texts, 1);
    row->addWidget(new _Icon(QStringLiteral(":/images/ic_chevron_right.svg"), 20 * s, AppColors::kLibraryCount, tile));
    // The folder is captured by copy, since the loop variable is gone by the time of a tap.
    connect(tile, &QAbstractButton::clicked, this, [this, folder] {
      if (_controller) _controller->openFolder(folder.key, folder.files);
    });
    list->addWidget(tile);
  }
  // Takes up the spare height, so a few tiles stay at the top in their natural size.
  list->addStretch(1);
  QScrollArea* scroll = _scrollOf(content, parent);
  scroll->setObjectName(QStringLiteral("spotlight_resources_folder_list"));
  return scroll;
}

// Shows the controller's current folder from its own file list, not from _resources. The files
// reference serves only while building; the tap handlers copy their entry.
QWidget* PdfViewerSection::_buildDocumentList(QWidget* parent) {
  const double s = _scale;
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("resources_document_view"));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(12 * s));

  auto* head = new QHBoxLayout();
  head->setSpacing(qRound(8 * s));
  auto* back = new _IconButton(QStringLiteral(":/images/ic_back.svg"), 36 * s, 20 * s, AppColors::kNavUnselected,
                               QStringLiteral("Back to Folders"), holder);
  back->setObjectName(QStringLiteral("back_to_folders_button"));
  connect(back, &QAbstractButton::clicked, _controller, &PdfViewerController::backToFolders);
  head->addWidget(back);
  head->addWidget(new _Icon(QStringLiteral(":/images/ic_folder.svg"), 24 * s, AppColors::kLibraryFolderIcon, holder));
  auto* name = new _ElidedText(PdfViewerController::formatName(_controller->currentFolder()), 1,
                               _font(this, 17 * s, QFont::DemiBold), AppColors::kValueText, holder);
  name->setObjectName(QStringLiteral("resources_folder_title"));
  head->addWidget(name, 1);
  const auto& files = _controller->folderFiles();
  auto* count = _label(QString::number(files.size()) + QStringLiteral(" files"), 13 * s, QFont::Normal,
                       AppColors::kLibraryCount, holder);
  count->setObjectName(QStringLiteral("resources_folder_count"));
  head->addWidget(count);
  column->addLayout(head);

  if (files.isEmpty()) {
    QWidget* empty = _centredMessage(QStringLiteral("No PDFs in this category"), s, holder);
    empty->setObjectName(QStringLiteral("resources_folder_empty"));
    column->addWidget(empty, 1);
    return holder;
  }
  auto* content = new QWidget();
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, qRound(4 * s), 0);
  list->setSpacing(qRound(8 * s));
  for (int i = 0; i < files.size(); ++i) {
    const Datum& file = files[i];
    // Selection is matched by url, so it survives every rebuild, and two entries with the same url
    // would both be marked.
    const bool selected = file.url == _controller->currentPdfUrl();
    auto* tile = new _Tile(selected ? AppColors::kLibraryRowSelectedFill : AppColors::kPanelSurface,
                           selected ? AppColors::kLibraryRowSelectedBorder : AppColors::kLibraryCardBorder,
                           selected ? 2 * s : 1, 10 * s, content);
    tile->setObjectName(QStringLiteral("resource_document_%1").arg(i));
    tile->setProperty("selected", selected);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(qRound(12 * s), qRound(10 * s), qRound(8 * s), qRound(10 * s));
    row->setSpacing(qRound(10 * s));
    auto* badge = new _Box(AppColors::kLibraryPdfBadge, 0, 0, 6 * s, tile);
    // A _Box takes mouse events by default; letting them through keeps the badge part of the
    // tappable row.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(qRound(8 * s), qRound(6 * s), qRound(8 * s), qRound(6 * s));
    badgeLayout->addWidget(_label(QStringLiteral("PDF"), 12 * s, QFont::Bold, AppColors::kWhite, badge));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* title = new _ElidedText(PdfViewerController::formatName(file.title), 2, _font(this, 14 * s, QFont::Medium),
                                  AppColors::kValueText, tile);
    title->setObjectName(QStringLiteral("resource_document_title"));
    row->addWidget(title, 1, Qt::AlignVCenter);
    // A button within the tile's button: it handles its own clicks, so a download tap does not
    // also open the document.
    auto* download = new _IconButton(QStringLiteral(":/images/ic_download.svg"), 34 * s, 20 * s,
                                     AppColors::kNavUnselected, QStringLiteral("Download PDF"), tile);
    // The first row has a name of its own, so the numbered names start at download_pdf_button_1.
    download->setObjectName(i == 0 ? QStringLiteral("spotlight_resources_download_icon")
                                   : QStringLiteral("download_pdf_button_%1").arg(i));
    connect(download, &QAbstractButton::clicked, this, [this, file] {
      // The file name uses the raw title, not the formatted one shown in the row: "guide_a" is
      // passed on as "guide_a.pdf".
      if (_controller) HomeActions::runDetached(_controller->downloadPdf(file.url, file.title + QStringLiteral(".pdf")));
    });
    row->addWidget(download, 0, Qt::AlignVCenter);
    if (selected) {
      QWidget* mark = nullptr;
      if (_controller->isLoading()) {
        mark = new BusySpinner(QSizeF(18 * s, 18 * s), 2 * s, _c(AppColors::kPrimaryButton), tile);
        mark->setObjectName(QStringLiteral("resource_document_spinner"));
      } else {
        mark = new _Icon(QStringLiteral(":/images/ic_check_circle.svg"), 20 * s, AppColors::kSuccess, tile);
        mark->setObjectName(QStringLiteral("resource_document_check"));
      }
      row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    // The tap only asks the controller to open the file. Highlight and mark appear when its
    // signals rebuild the list.
    connect(tile, &QAbstractButton::clicked, this, [this, file] {
      if (_controller) HomeActions::runDetached(_controller->openPdf(file.url, file.title));
    });
    list->addWidget(tile);
  }
  list->addStretch(1);
  column->addWidget(_scrollOf(content, holder), 1);
  return holder;
}

// Page 0 of the stack, shown when there is neither a document nor a load in progress. Equal
// stretches centre it vertically, and its sizes are fixed at the scale it was built with, so
// _applyScale makes a new one.
QWidget* PdfViewerSection::_buildPrompt(QWidget* parent) {
  const double s = _scale;
  auto* prompt = new QWidget(parent);
  prompt->setObjectName(QStringLiteral("resources_prompt"));
  auto* column = new QVBoxLayout(prompt);
  column->setSpacing(qRound(10 * s));
  column->addStretch(1);
  column->addWidget(new _Icon(QStringLiteral(":/images/ic_pdf_document.svg"), 72 * s, AppColors::kLibraryPromptIcon, prompt),
                    0, Qt::AlignHCenter);
  column->addWidget(_label(QStringLiteral("Select any PDF to open"), 20 * s, QFont::DemiBold, AppColors::kValueText, prompt),
                    0, Qt::AlignHCenter);
  column->addWidget(_label(QStringLiteral("Choose a document from the list on the left"), 14 * s, QFont::Normal,
                           AppColors::kLibraryCount, prompt),
                    0, Qt::AlignHCenter);
  column->addStretch(1);
  return prompt;
}

// Page 1 of the stack, renewed together with the prompt. It must exist even when nothing loads,
// because the viewer's place and the page numbers count on it.
QWidget* PdfViewerSection::_buildLoading(QWidget* parent) {
  const double s = _scale;
  auto* loading = new QWidget(parent);
  loading->setObjectName(QStringLiteral("resources_pdf_loading"));
  auto* column = new QVBoxLayout(loading);
  column->setSpacing(qRound(14 * s));
  column->addStretch(1);
  column->addWidget(new BusySpinner(QSizeF(40 * s, 40 * s), 3 * s, _c(AppColors::kPrimaryButton), loading), 0,
                    Qt::AlignHCenter);
  column->addWidget(_label(QStringLiteral("Loading PDF..."), 15 * s, QFont::Normal, AppColors::kLibraryCount, loading), 0,
                    Qt::AlignHCenter);
  column->addStretch(1);
  return loading;
}
