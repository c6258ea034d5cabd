/*
 * Shows a session's events as a filtered list in a panel that slides in over the right side of the
 * window. The drawer's state holds the filters and what is unfolded; a tap changes the state, and
 * refresh() then brings chips, model and list into line with it. The model turns visible rows into
 * TimelineEventRow values, and the delegate lays each out once with drawRow. That one layout
 * serves the row's height, its painting and the link's hit test, so the kept layouts must be
 * dropped whenever the rows, the width or the scale change.
 */
#include "features/sessions/screens/session_timeline_drawer.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/utils/responsive.h"
#include "kit/widgets/flow_layout.h"
#include "kit/widgets/focus_fence.h"
#include "kit/widgets/keyboard_focus.h"
#include "state/sessions/timeline_event_row.h"

namespace {

// The first byte of these values is the alpha: 0x47 is 71 of 255, and 0xFF is opaque.
constexpr QRgb kBarrier = 0x47000000;  // black at 28 %
constexpr QRgb kDivider = 0xFFE5E7EB;
constexpr QRgb kBand = 0xFFF9FAFB;
constexpr QRgb kMuted = 0xFFA0A0A0;
constexpr QRgb kInk = 0xFF18292E;
constexpr QRgb kBodyText = 0xFF565656;
constexpr QRgb kBannerRed = 0xFFDC2626;
constexpr QRgb kRedWash = 0xFFFEF2F2;
constexpr QRgb kLinkBlue = 0xFF2563EB;
constexpr QRgb kSlate = 0xFF374151;
constexpr QRgb kLifecycleFill = 0xFFF3F4F6;
constexpr QRgb kChipFill = 0xFFFFFFFF;
// Design units of the drawer's frame and rows, scaled with the window.
constexpr double kPanelRadius = 16;
constexpr double kShadowReach = 24;
constexpr double kSideGap = 20;
constexpr double kRail = 20;
constexpr double kRailGap = 8;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor colour(QRgb rgba) { return QColor::fromRgba(rgba); }

// Replaces the colour's alpha; it does not multiply the one already there.
QColor faded(QColor colour, double alpha) {
  colour.setAlphaF(alpha);
  return colour;
}

// Pixel sizes are whole and must be above zero, so a very small scale still gives one pixel.
QFont sized(const QFont& base, double pixels, int weight) {
  QFont font = base;
  font.setPixelSize(std::max(1, qRound(pixels)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QFont monospace(double pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(std::max(1, qRound(pixels)));
  return font;
}

QLabel* label(QWidget* parent, QRgb colour) {
  auto* l = new QLabel(parent);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(palette);
  return l;
}

// A t of 0 gives the first colour and 1 the second, with each channel moving in a straight line
// between them. The result is opaque, whatever alpha the two colours have.
QColor mixed(QRgb from, QRgb to, double t) {
  const QColor a = QColor::fromRgba(from);
  const QColor b = QColor::fromRgba(to);
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// One run of a text: its words, font, colour and, for a link, its underline's colour.
struct Span {
  QString text;
  QFont font;
  QColor color;
  std::optional<QColor> underline = std::nullopt;
};

// The spans as one paragraph, on one line when they fit in maxWidth and
// wrapped at it otherwise; lineHeight (pixels) fixes the height of each line.
std::shared_ptr<QTextDocument> paragraph(const QList<Span>& spans, double maxWidth, double lineHeight = 0,
                                         bool breakAnywhere = false) {
  // Shared, because a RowDrawing is copied out of the delegate's cache and a QTextDocument cannot
  // be copied.
  auto doc = std::make_shared<QTextDocument>();
  doc->setUndoRedoEnabled(false);
  // The default margin would be added to each size measured from the document and push the texts
  // out of place.
  doc->setDocumentMargin(0);
  QTextOption option = doc->defaultTextOption();
  // Breaking inside words lets a long path or identifier without blanks wrap instead of running
  // out of its box.
  option.setWrapMode(breakAnywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
  doc->setDefaultTextOption(option);
  if (!spans.isEmpty()) doc->setDefaultFont(spans.first().font);
  QTextCursor cursor(doc.get());
  if (lineHeight > 0) {
    QTextBlockFormat block;
    block.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
  }
  for (const Span& span : spans) {
    QTextCharFormat format;
    format.setFont(span.font);
    format.setForeground(span.color);
    if (span.underline) {
      format.setFontUnderline(true);
      format.setUnderlineColor(*span.underline);
    }
    cursor.insertText(span.text, format);
  }
  // The width is set only when the text is too long. A text 80 wide in a space of 300 keeps a size
  // of 80, and tags and chips are sized from that. The lower limit also matters: a negative width
  // would switch wrapping off.
  if (doc->idealWidth() > maxWidth) doc->setTextWidth(std::max(1.0, maxWidth));
  return doc;
}

// A row laid out at one width: its boxes and texts in row coordinates, where
// its dot sits and where its link is.
struct RowDrawing {
  struct Box {
    QRectF rect;
    QColor fill;
    QColor border;
    double radius = 0;
  };
  struct Text {
    QPointF at;
    std::shared_ptr<QTextDocument> doc;
  };
  QList<Box> boxes;
  QList<Text> texts;
  // Stays empty when the row has no link, which linkRect() takes as "nothing to press".
  QRectF link;
  QColor color;
  double dotTop = 0;
  bool closesRail = false;
  int height = 0;
};

// Works from top to bottom: y is the end of what has been laid out so far, and x is the left edge
// of the texts, right of the rail. Positions are relative to the row's own corner, and paint()
// moves them to the row's place in the list.
RowDrawing drawRow(const TimelineEventRow& row, double width, const Responsive& r, const QFont& base) {
  using Kind = TimelineEventRow::Kind;
  using Link = TimelineEventRow::Link;
  const auto u = [&r](double units) { return units * r.scale; };
  const auto sp = [&r](double size) { return r.sp(size); };
  const QColor muted = colour(kMuted);
  RowDrawing d;
  d.color = row.color;
  d.closesRail = row.closesRail;
  // At scale 1 the texts start at 20 + 8 = 28, so a row 400 wide leaves them 372.
  const double x = u(kRail + kRailGap);
  // The list can be asked for sizes while it is still very narrow, and the paragraphs need a
  // positive width.
  const double content = std::max(1.0, width - x);
  double y = 0;

  // A lifecycle row is one line in a filled box. It skips the tag, the details and the link, which
  // the other kinds handle below.
  if (row.kind == Kind::sessionLifecycle) {
    d.dotTop = u(6);
    const QFont time = sized(base, sp(11), 400);
    const double padX = u(10);
    const double padY = u(6);
    auto line = paragraph({{row.time, time, muted},
                           {QStringLiteral(" · "), time, muted},
                           {row.label, sized(base, sp(12), 600), colour(kSlate)}},
                          content - 2 * padX);
    const QRectF box(x, 0, content, line->size().height() + 2 * padY);
    d.boxes.append({box, colour(kLifecycleFill), Qt::transparent, u(6)});
    d.texts.append({QPointF(x + padX, padY), line});
    y = box.bottom();
  } else {
    d.dotTop = u(4);
    auto time = paragraph({{row.time, sized(base, sp(11), 400), muted}}, content);
    // Starts as the height of the time and grows if the tag beside it reaches lower, so that the
    // label below clears both.
    double firstLine = time->size().height();
    d.texts.append({QPointF(x, 0), time});
    if (!row.tag.isEmpty()) {
      QFont tagFont = sized(base, sp(9), 700);
      tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
      const QSizeF pad(u(6), u(2));
      const double tagX = x + time->size().width() + u(8);
      auto tag = paragraph({{row.tag.toUpper(), tagFont, row.tagColor}}, std::max(1.0, x + content - tagX - 2 * pad.width()));
      const QSizeF size = tag->size() + 2 * pad;
      // Centres the tag on the time. A tag 18 high beside a time 14 high would start at -2, so it
      // starts at 0 instead and the first line becomes 18 high.
      const double tagY = std::max(0.0, (firstLine - size.height()) / 2);
      d.boxes.append({QRectF(QPointF(tagX, tagY), size), faded(row.tagColor, 0.10), Qt::transparent, u(4)});
      d.texts.append({QPointF(tagX, tagY) + QPointF(pad.width(), pad.height()), tag});
      firstLine = std::max(firstLine, tagY + size.height());
    }
    y = firstLine + u(3);
    const QString prefix = (row.kind == Kind::signalQuality ? QStringLiteral("Device") : row.namespaceLabel) + QStringLiteral(" · ");
    // The fixed line height is 1.35 times the label's size, so the smaller prefix and the label
    // share evenly spaced lines when they wrap.
    auto text = paragraph({{prefix, sized(base, sp(11), 500), row.color},
                           {row.label, sized(base, sp(13), row.labelBold ? 700 : 500), Qt::black}},
                          content, sp(13) * 1.35);
    d.texts.append({QPointF(x, y), text});
    y += text->size().height();

    if (!row.details.isEmpty() || row.link != Link::none) {
      y += u(6);
      const bool chips = row.kind == Kind::signalQuality;
      const double gapX = chips ? u(6) : u(10);
      const double gapY = u(4);
      double left = x;
      double top = y;
      double bottom = y;
      // The next place in the wrapping run of details.
      const auto place = [&](const QSizeF& size) {
        // An item wraps when it would pass the right edge, unless it is the first on its line; an
        // item wider than the content would otherwise leave an empty line above it. With x at 28
        // and 300 of content the edge is 328: an item 150 wide at 200 would end at 350, so it goes
        // down to the next line.
        if (left > x && left + size.width() > x + content) {
          left = x;
          top = bottom + gapY;
        }
        const QPointF at(left, top);
        left += size.width() + gapX;
        // Tracks the lowest point so far, so the next line starts below the tallest item and not
        // just below the last one.
        bottom = std::max(bottom, top + size.height());
        return at;
      };
      for (const TimelineEventRow::Detail& detail : row.details) {
        if (detail.channel) {
          const QSizeF pad(u(6), u(3));
          // The parts form one paragraph, so a channel's name, quality and impedance wrap together
          // inside their chip.
          QList<Span> parts = {{detail.channel->name + QLatin1Char(' '), sized(base, sp(11), 600), colour(kBodyText)},
                               {detail.channel->quality, sized(base, sp(11), 700), detail.color}};
          if (!detail.channel->impedance.isEmpty()) {
            parts.append({QStringLiteral("  ") + detail.channel->impedance, sized(base, sp(11), 400), muted});
          }
          auto chip = paragraph(parts, content - 2 * pad.width());
          const QSizeF size = chip->size() + 2 * pad;
          const QPointF at = place(size);
          d.boxes.append({QRectF(at, size), faded(detail.color, 0.08), faded(detail.color, 0.30), u(5)});
          d.texts.append({at + QPointF(pad.width(), pad.height()), chip});
        } else {
          const QFont font = detail.mono ? monospace(sp(11)) : sized(base, sp(11), 400);
          auto text = paragraph({{detail.text, font, detail.color}}, content, 0, detail.mono);
          d.texts.append({place(text->size()), text});
        }
      }
      // The link takes its place in the same run as the details and so follows the last of them.
      // Its rectangle is kept for the hit test.
      if (row.link != Link::none) {
        const QColor ink = colour(row.link == Link::scores ? kLinkBlue : kBannerRed);
        auto link = paragraph({{row.linkText, sized(base, sp(11), 600), ink, faded(ink, 0.5)}}, content);
        const QPointF at = place(link->size());
        d.link = QRectF(at, link->size());
        d.texts.append({at, link});
      }
      y = bottom;
    }

    // What the link unfolds stands under the row, in a box of its own.
    if (!row.scoreLines.isEmpty() || !row.errorDetail.isEmpty()) {
      y += u(8);
      const double pad = u(10);
      const double inner = std::max(1.0, content - 2 * pad);
      double at = y + pad;
      QColor fill;
      QColor border;
      // Score lines come first: a row that had both would show only those and not the error
      // detail.
      if (!row.scoreLines.isEmpty()) {
        const QColor blue = colour(kLinkBlue);
        auto head = paragraph({{QStringLiteral("Score progression"), sized(base, sp(11), 600), faded(blue, 0.8)}}, inner);
        d.texts.append({QPointF(x + pad, at), head});
        at += head->size().height() + u(6);
        for (const TimelineEventRow::ScoreLine& line : row.scoreLines) {
          auto time = paragraph({{line.time, sized(base, sp(11), 400), muted}}, inner);
          // The score stands right of its own line's time. If no width is left for it, paragraph()
          // falls back to a width of 1.
          const double scoreX = time->size().width() + u(12);
          auto score = paragraph({{line.score, sized(base, sp(11), 600), blue}}, inner - scoreX);
          d.texts.append({QPointF(x + pad, at), time});
          d.texts.append({QPointF(x + pad + scoreX, at), score});
          at += std::max(time->size().height(), score->size().height()) + u(2);
        }
        at -= u(2);
        fill = faded(blue, 0.04);
        border = faded(blue, 0.15);
      } else {
        const QColor red = colour(kBannerRed);
        auto message = paragraph({{row.errorDetail, monospace(sp(11)), red}}, inner, sp(11) * 1.4, true);
        d.texts.append({QPointF(x + pad, at), message});
        at += message->size().height();
        fill = colour(kRedWash);
        border = faded(red, 0.15);
      }
      const QRectF box(x, y, content, at + pad - y);
      // The box's height is known only after its texts are measured. It can still be added now,
      // because paint() draws all boxes before the texts.
      d.boxes.insert(0, {box, fill, border, u(6)});
      y = box.bottom();
    }
  }
  // The space between two rows belongs to the upper one, so the rail can run through it. The
  // closing row has no rail and needs no space.
  if (!row.closesRail) y += u(16);
  // Rounded up, since rounding down could cut off the last line: 41.2 becomes 42.
  d.height = static_cast<int>(std::ceil(y));
  return d;
}

// "Close" in the header: flat text that shows when it has the keyboard, as the console's buttons do.
class CloseTextButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The ring is drawn after the button so that it lies on top.
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!KeyboardFocus::showsRing(*this)) return;
    QPainter painter(this);
    KeyboardFocus::drawRing(painter, rect(), 6);
  }
};

// The rows; the keyboard on them (which scrolls them) rings their area.
class EventsListView final : public QListView {
 public:
  using QListView::QListView;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QListView::paintEvent(event);
    if (!KeyboardFocus::showsRing(*this)) return;
    // A scroll area's paint event is for its viewport, so the painter has to be opened there and
    // not on the view itself.
    QPainter painter(viewport());
    KeyboardFocus::drawRing(painter, viewport()->rect(), 6);
  }
  void focusInEvent(QFocusEvent* event) override {
    QListView::focusInEvent(event);
    // The ring runs round the whole area, so all of it is repainted when the keyboard comes or
    // goes.
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QListView::focusOutEvent(event);
    viewport()->update();
  }
};

}  // namespace

// The panel: white, its left corners rounded.
class TimelinePanel final : public QFrame {
 public:
  explicit TimelinePanel(QWidget* parent) : QFrame(parent) {}
  // Holds the unscaled value until applyScale() sets the scaled one.
  double radius = kPanelRadius;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(leftRounded(QRectF(rect()), radius));
  }

 public:
  // A rectangle with its two left corners rounded.
  static QPainterPath leftRounded(const QRectF& box, double radius) {
    // Joins a box rounded at all four corners with a plain box over its right half, which squares
    // the right corners again. In a box 400 wide the plain part runs from 200 to 400. The winding
    // rule keeps the overlap filled where the odd-even rule would leave a hole, and simplified()
    // merges both into one outline.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(box, radius, radius);
    path.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
    return path.simplified();
  }
};

// A band across the panel: its colour, and a line along its bottom; the top
// one rounds the panel's corner.
class TimelineBand final : public QWidget {
 public:
  TimelineBand(QRgb fill, QWidget* parent) : QWidget(parent), _fill(fill) {}
  // At 0 the band is a plain rectangle. The drawer sets these fields after construction, before
  // the band is first painted.
  double cornerRadius = 0;
  QRgb leftEdge = 0;
  int leftEdgeWidth = 0;
  bool bottomLine = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(_fill));
    if (cornerRadius > 0) {
      const QRectF box(rect());
      QPainterPath bounds;
      bounds.addRect(box);
      // The shape is made taller by one radius and then cut back to the band, so the lower left
      // curve falls outside. A band 60 high with radius 16 uses a shape 76 high whose lower curve
      // lies between 60 and 76, and only the top left corner stays round.
      painter.drawPath(TimelinePanel::leftRounded(box.adjusted(0, 0, 0, cornerRadius), cornerRadius).intersected(bounds));
    } else {
      painter.fillRect(rect(), colour(_fill));
    }
    // Without antialiasing the thin edges below stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (leftEdgeWidth > 0) painter.fillRect(QRect(0, 0, leftEdgeWidth, height()), colour(leftEdge));
    if (bottomLine) painter.fillRect(QRect(0, height() - 1, width(), 1), colour(kDivider));
  }

 private:
  QRgb _fill;
};

// A filter chip: dark with white text when selected, white with a grey
// outline and grey text when not; it fades from one look to the other.
class TimelineChip final : public QAbstractButton {
 public:
  TimelineChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    _fade.setDuration(SessionTimelineDrawer::kChipFadeMs);
    _fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _look = value.toDouble();
      update();
    });
    // Listens to toggled and not to clicked, so the fade also runs when refresh() changes the
    // chip. Setting the state it already has emits nothing.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
      _fade.stop();
      // Set up before the drawer shows: no fade.
      if (!isVisible()) {
        _look = on ? 1.0 : 0.0;
        update();
        return;
      }
      // Starts from the present look: a chip turned back at 0.4 fades from 0.4 to 0 and does not
      // jump to 1 first.
      _fade.setStartValue(_look);
      _fade.setEndValue(on ? 1.0 : 0.0);
      _fade.start();
    });
  }
  void setPadding(const QSize& padding) {
    _padding = padding;
    // The size hint depends on the padding, so the layout is told to ask for it again.
    updateGeometry();
  }
  QSize sizeHint() const override {
    // A text 40 wide and 14 high with a padding of 12 by 5 gives a chip of 64 by 24.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * _padding.width(), metrics.height() + 2 * _padding.height()};
  }
  // Keeps a layout from squeezing the chip below the width of its text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel keeps the one pixel outline inside the widget and centred on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(QPen(mixed(kDivider, kInk, _look), 1));
    painter.setBrush(mixed(kChipFill, kInk, _look));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(mixed(kMuted, kChipFill, _look));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
      // Where the keyboard is, for a doctor who goes round with Tab.
      painter.setPen(QPen(colour(kLinkBlue), 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
  }

 private:
  QSize _padding{12, 5};
  QVariantAnimation _fade;
  double _look = 0;  // 0 unselected, 1 selected
};

// The visible rows, each worked out when the view asks for it.
class TimelineRowsModel final : public QAbstractListModel {
 public:
  // The state is held by reference, not copied, so it must stay in place for as long as the model
  // is used.
  explicit TimelineRowsModel(SessionTimelineState& state, QObject* parent) : QAbstractListModel(parent), _state(state) {
    reload();
  }
  // The rows are a snapshot of the state, so a changed filter or unfolded row shows only after
  // this call. The reset tells the view to forget its old positions.
  void reload() {
    beginResetModel();
    _rows = _state.visibleRows();
    endResetModel();
  }
  // The list is flat: a valid parent is itself a row and has no children.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(_rows.size()); }
  // No roles are served; the delegate reads row() directly.
  QVariant data(const QModelIndex&, int) const override { return {}; }
  // Built afresh on each call, so it reflects what is unfolded now. Whether a row is the last
  // depends on the rows visible at present. The position must be within the list.
  TimelineEventRow row(int position) const {
    return TimelineEventRow::build(_state, _rows.at(position), position == _rows.size() - 1);
  }

 private:
  SessionTimelineState& _state;
  QList<SessionTimelineState::Row> _rows;
};

// Draws each row as its layout says, at the list's width; the layouts are
// kept until the rows, the width or the scale change.
class TimelineRowDelegate final : public QStyledItemDelegate {
 public:
  TimelineRowDelegate(TimelineRowsModel* model, QListView* view) : QStyledItemDelegate(view), _model(model), _view(view) {}

  void setScale(const Responsive& r) {
    _r = r;
    // Lengths and font sizes in the kept layouts are already scaled, so they are of no use at
    // another scale.
    forget();
  }
  void forget() { _drawings.clear(); }

  // The cache is keyed by row position and not by event, so after the rows change it has to be
  // cleared, or a row would be drawn with the layout of the one that stood there before. Returning
  // a copy is cheap, as the lists and documents in it are shared.
  RowDrawing drawing(int row) const {
    const double width = _view->viewport()->width();
    // Texts wrap at this width, so heights worked out at another one are wrong. The starting value
    // of -1 makes the first call store the real width.
    if (width != _width) {
      _drawings.clear();
      _width = width;
    }
    auto found = _drawings.find(row);
    if (found == _drawings.end()) found = _drawings.insert(row, drawRow(_model->row(row), width, _r, _view->font()));
    return *found;
  }

  // Narrow on purpose: the view makes every row as wide as itself, so it never scrolls sideways.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {0, drawing(index.row()).height};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The same layout gave sizeHint() its height, so what is drawn fits the space the view set
    // aside.
    const RowDrawing d = drawing(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());
    const double scale = _r.scale;
    const double radius = 4 * scale;
    // The dot is centred in the rail: at scale 1, with a dotTop of 4, its centre is at (10, 8).
    const QPointF dot(kRail * scale / 2, d.dotTop + radius);
    if (!d.closesRail) {
      QPen rail(colour(kDivider), 1.5 * scale);
      rail.setCapStyle(Qt::FlatCap);
      painter->setPen(rail);
      // Leaves four units clear at both ends. At scale 1, in a row 60 high with its dot at 8, the
      // line runs from 16 to 56.
      painter->drawLine(QPointF(dot.x(), dot.y() + radius + 4 * scale), QPointF(dot.x(), option.rect.height() - 4 * scale));
    }
    const double haloReach = radius + 4 * scale;
    QRadialGradient halo(dot, haloReach);
    // The halo begins to fade at the dot's edge: at scale 1 the radius is 4 and the reach 8, so
    // the stop lies at 0.5. The dot drawn afterwards covers the part inside.
    halo.setColorAt(radius / haloReach, faded(d.color, 0.25));
    halo.setColorAt(1, faded(d.color, 0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(halo);
    painter->drawEllipse(dot, haloReach, haloReach);
    painter->setBrush(Qt::white);
    // A white disc with a smaller coloured one on it leaves a white ring two units wide.
    painter->drawEllipse(dot, radius, radius);
    painter->setBrush(d.color);
    painter->drawEllipse(dot, radius - 2 * scale, radius - 2 * scale);
    for (const RowDrawing::Box& box : d.boxes) {
      // A transparent border means no outline at all.
      painter->setPen(box.border.alpha() > 0 ? QPen(box.border, 1) : QPen(Qt::NoPen));
      painter->setBrush(box.fill);
      painter->drawRoundedRect(box.rect.adjusted(0.5, 0.5, -0.5, -0.5), box.radius, box.radius);
    }
    for (const RowDrawing::Text& text : d.texts) {
      // A document draws itself from the origin, so the painter is moved for each text and
      // restored, or the shifts would add up.
      painter->save();
      painter->translate(text.at);
      text.doc->drawContents(painter);
      painter->restore();
    }
    painter->restore();
  }

 private:
  TimelineRowsModel* _model;
  QListView* _view;
  Responsive _r = Responsive::fromSize(QSizeF(Responsive::kReferenceWidth, Responsive::kReferenceHeight));
  // Mutable, since sizeHint() and paint() are const and fill the cache as they go.
  mutable QHash<int, RowDrawing> _drawings;
  mutable double _width = -1;
};

double SessionTimelineDrawer::drawerWidth(double windowWidth) {
  return std::clamp(windowWidth * kWidthShare, kMinWidth, kMaxWidth);
}

SessionTimelineDrawer* SessionTimelineDrawer::show(QWidget* context, QList<SessionTimelineEvent> events,
                                                   std::optional<QDate> sessionDate, std::optional<QDateTime> endedAt,
                                                   std::optional<QDateTime> startedAt, std::optional<QDateTime> updatedAt) {
  // The drawer becomes a child of the whole window, so its dim covers more than the page it was
  // opened from.
  QWidget* window = context->window();
  // One drawer at a time: a second answer takes the place of the first.
  for (auto* open : window->findChildren<SessionTimelineDrawer*>(Qt::FindDirectChildrenOnly)) open->closeDrawer();
  // The state takes the start before the end, while show() takes the end first. All three times
  // have the same type, so the compiler would not notice a swap.
  auto* drawer = new SessionTimelineDrawer(
      window, SessionTimelineState(std::move(events), std::move(sessionDate), std::move(startedAt), std::move(endedAt),
                                   std::move(updatedAt)));
  // The static show() of this class hides the inherited one, so that one is named in full.
  drawer->QWidget::show();
  drawer->raise();
  auto* slide = new QPropertyAnimation(drawer->_panel, "pos", drawer);
  slide->setDuration(kSlideMs);
  // The panel starts just outside the right edge and ends where layoutPanel() put it in the
  // constructor: with a drawer 1600 wide and a panel of 480 it moves from 1600 to 1120.
  slide->setStartValue(QPoint(drawer->width(), 0));
  slide->setEndValue(drawer->_panel->pos());
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  return drawer;
}

SessionTimelineDrawer::SessionTimelineDrawer(QWidget* window, SessionTimelineState state)
    : QWidget(window), _state(std::move(state)) {
  setObjectName(QStringLiteral("sessionTimelineDrawer"));
  setAccessibleName(QStringLiteral("Session timeline"));
  setGeometry(window->rect());
  // The drawer is in no layout of the window, so it has to watch the window's resizes to keep
  // covering it.
  window->installEventFilter(this);

  _panel = new TimelinePanel(this);
  _panel->setObjectName(QStringLiteral("timelinePanel"));
  _panel->installEventFilter(this);
  auto* column = new QVBoxLayout(_panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new TimelineBand(kBand, _panel);
  _header->setObjectName(QStringLiteral("timelineHeader"));
  auto* headerRow = new QHBoxLayout(_header);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  _title = label(_header, kInk);
  _title->setText(QStringLiteral("Session Timeline"));
  titles->addWidget(_title);
  _subtitle = label(_header, kMuted);
  _subtitle->setText(_state.subtitle(QDate::currentDate()));
  _subtitle->setObjectName(QStringLiteral("timelineSubtitle"));
  _subtitle->setWordWrap(true);
  titles->addWidget(_subtitle);
  headerRow->addLayout(titles, 1);
  _close = new CloseTextButton(QStringLiteral("Close"), _header);
  _close->setObjectName(QStringLiteral("timelineClose"));
  _close->setFlat(true);
  _close->setCursor(Qt::PointingHandCursor);
  QPalette closePalette = _close->palette();
  closePalette.setColor(QPalette::ButtonText, colour(kBodyText));
  _close->setPalette(closePalette);
  connect(_close, &QPushButton::clicked, this, &SessionTimelineDrawer::closeDrawer);
  headerRow->addWidget(_close, 0, Qt::AlignVCenter);
  column->addWidget(_header);

  // The band exists only for a session with an upload failure, so applyScale() tests the label's
  // pointer before using it.
  if (_state.hasUploadFailure()) {
    auto* band = new TimelineBand(kRedWash, _panel);
    band->leftEdge = kBannerRed;
    band->leftEdgeWidth = 3;
    auto* bandRow = new QVBoxLayout(band);
    bandRow->setContentsMargins(0, 0, 0, 0);
    _banner = label(band, kBannerRed);
    _banner->setText(QStringLiteral("Some sensor data for this session was not received by the server."));
    _banner->setObjectName(QStringLiteral("timelineUploadBanner"));
    _banner->setWordWrap(true);
    bandRow->addWidget(_banner);
    column->addWidget(band);
  }
  auto* summaryBand = new TimelineBand(kBand, _panel);
  summaryBand->setObjectName(QStringLiteral("timelineSummaryBand"));
  summaryBand->bottomLine = false;
  auto* summaryRow = new QVBoxLayout(summaryBand);
  summaryRow->setContentsMargins(0, 0, 0, 0);
  _summary = label(summaryBand, kBodyText);
  _summary->setObjectName(QStringLiteral("timelineSummary"));
  // applyScale() wraps the summary in HTML to set its line height and keep its blanks. It escapes
  // the text first, so that characters such as "<" are shown and not read as tags.
  _summary->setTextFormat(Qt::RichText);
  _summary->setWordWrap(true);
  summaryRow->addWidget(_summary);
  column->addWidget(summaryBand);

  _chipRow = new QWidget(_panel);
  _chipRow->setObjectName(QStringLiteral("timelineChips"));
  // The order is tied to refresh(), which takes chip 0 as "All" and matches the next six by
  // position with its own list of filters. A change here needs the same change there.
  const QList<std::pair<QString, std::optional<SessionTimelineState::Filter>>> chipDefs = {
      {QStringLiteral("All"), std::nullopt},
      {QStringLiteral("Device"), SessionTimelineState::Filter::device},
      {QStringLiteral("Tasks"), SessionTimelineState::Filter::tasks},
      {QStringLiteral("tDCS"), SessionTimelineState::Filter::tdcs},
      {QStringLiteral("EEG"), SessionTimelineState::Filter::eeg},
      {QStringLiteral("Errors"), SessionTimelineState::Filter::errors},
      {QStringLiteral("Session"), SessionTimelineState::Filter::session}};
  for (const auto& [text, filter] : chipDefs) {
    auto* chip = new TimelineChip(text, _chipRow);
    chip->setObjectName(QStringLiteral("timelineChip") + text);
    // Connected to clicked, which setChecked() does not emit, so refresh() cannot call itself
    // through the chips. A checkable button has already toggled itself by now; refresh() then sets
    // it to what the state says. The filter is captured by name because structured bindings could
    // not be captured directly before C++20.
    connect(chip, &QAbstractButton::clicked, this, [this, filter = filter] {
      if (filter) _state.tapChip(*filter);
      else _state.tapAll();
      refresh();
    });
    _chips << chip;
  }
  column->addWidget(_chipRow);
  auto* divider = new QFrame(_panel);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, colour(kDivider));
  divider->setPalette(dividerPalette);
  column->addWidget(divider);

  _body = new QStackedWidget(_panel);
  _model = new TimelineRowsModel(_state, this);
  _list = new EventsListView(_body);
  _list->setObjectName(QStringLiteral("timelineEvents"));
  _list->setModel(_model);
  _delegate = new TimelineRowDelegate(_model, _list);
  _list->setItemDelegate(_delegate);
  // Rows differ in height, so the view must ask for the size of each one.
  _list->setUniformItemSizes(false);
  // Scrolling row by row would jump over much of a tall unfolded row.
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setResizeMode(QListView::Adjust);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  // The panel's white, and its rounded corner, show through.
  _list->setAutoFillBackground(false);
  _list->viewport()->setAutoFillBackground(false);
  // Without tracking, mouse moves arrive only while a button is held, and the hand cursor over
  // links would not show.
  _list->viewport()->setMouseTracking(true);
  _list->viewport()->installEventFilter(this);
  _empty = label(_body, kMuted);
  _empty->setText(QStringLiteral("No timeline events recorded for this session."));
  _empty->setObjectName(QStringLiteral("timelineEmpty"));
  _empty->setAlignment(Qt::AlignCenter);
  _body->addWidget(_list);
  _body->addWidget(_empty);
  // The body takes the height that the bands and chips leave over.
  column->addWidget(_body, 1);

  // While the drawer is open the keyboard stays in it.
  FocusFence::of(this);
  // These come last because they use the widgets made above. applyScale() also gives the chips
  // their layout and the summary its text, and refresh() picks the list or the empty message.
  applyScale();
  layoutPanel();
  refresh();
}

void SessionTimelineDrawer::applyScale() {
  const Responsive r = Responsive::fromSize(size());
  // A resize that leaves the scale as it was needs no new fonts or margins; layoutPanel() deals
  // with the panel's size on its own.
  if (r.scale == _scale) return;
  _scale = r.scale;
  const auto u = [&r](double units) { return qRound(units * r.scale); };
  const QFont base = font();
  static_cast<TimelinePanel*>(_panel)->radius = kPanelRadius * r.scale;
  static_cast<TimelineBand*>(_header)->cornerRadius = kPanelRadius * r.scale;
  _header->layout()->setContentsMargins(u(kSideGap), u(16), u(kSideGap - 8), u(16));
  _title->setFont(sized(base, r.sp(17), 700));
  _subtitle->setFont(sized(base, r.sp(12), 400));
  _close->setFont(sized(base, r.sp(13), 600));
  if (_banner != nullptr) {
    _banner->setFont(sized(base, r.sp(12), 500));
    _banner->setContentsMargins(u(kSideGap), u(10), u(kSideGap), u(10));
  }
  _summary->setFont(sized(base, r.sp(12), 400));
  _summary->setContentsMargins(u(kSideGap), u(10), u(kSideGap), u(10));
  // Its blanks kept: the items are set two blanks either side of their dots.
  _summary->setText(QStringLiteral("<div style=\"line-height:150%; white-space:pre-wrap\">%1</div>")
                        .arg(_state.summaryLine().toHtmlEscaped()));
  // A widget takes no second layout while it has one, so the old one goes first. The chips survive
  // it, as they are children of the row and not of the layout. On the first call there is nothing
  // to delete.
  delete _chipRow->layout();
  auto* chips = new FlowLayout(_chipRow, u(6), u(6));
  chips->setContentsMargins(u(kSideGap), u(12), u(kSideGap), u(12));
  for (QAbstractButton* chip : std::as_const(_chips)) {
    chip->setFont(sized(base, r.sp(11), 600));
    static_cast<TimelineChip*>(chip)->setPadding(QSize(u(12), u(5)));
    chips->addWidget(chip);
  }
  _body->setContentsMargins(u(kSideGap), u(16), u(kSideGap), 0);
  _empty->setFont(sized(base, r.sp(13), 400));
  // The delegate drops its old layouts before the list is told to ask for sizes again.
  _delegate->setScale(r);
  _list->doItemsLayout();
  // The shadow's reach and corner depend on the scale, so the drawer repaints too.
  update();
}

// Brings the view into line with the state, so it has to follow each change of the state made by a
// tap.
void SessionTimelineDrawer::refresh() {
  _chips.at(0)->setChecked(_state.isAllMode());
  const SessionTimelineState::Filter filters[] = {SessionTimelineState::Filter::device, SessionTimelineState::Filter::tasks,
                                                  SessionTimelineState::Filter::tdcs,   SessionTimelineState::Filter::eeg,
                                                  SessionTimelineState::Filter::errors, SessionTimelineState::Filter::session};
  for (int i = 0; i < 6; ++i) _chips.at(i + 1)->setChecked(_state.chipSelected(filters[i]));
  // Cleared before the reload, because the reset can lead the view to ask for sizes at positions
  // that now hold other rows.
  _delegate->forget();
  _model->reload();
  // The message also stands in for the list when the filters leave no row visible.
  _body->setCurrentWidget(_model->rowCount() == 0 ? static_cast<QWidget*>(_empty) : _list);
}

// Gives the link in viewport coordinates, or an empty rectangle for a row out of range or without
// a link. The layout's rectangle is relative to the row, while visualRect() allows for scrolling:
// a link at (28, 40) in a row whose top is at 200 is found at (28, 240).
QRect SessionTimelineDrawer::linkRect(int row) const {
  if (row < 0 || row >= _model->rowCount()) return {};
  const QRectF link = _delegate->drawing(row).link;
  if (link.isEmpty()) return {};
  const QRect item = _list->visualRect(_model->index(row));
  return link.translated(item.topLeft()).toAlignedRect();
}

void SessionTimelineDrawer::toggleLinkAt(const QPoint& position) {
  const QModelIndex index = _list->indexAt(position);
  // Only the link's own words react; a press elsewhere on the row does nothing.
  if (!index.isValid() || !linkRect(index.row()).contains(position)) return;
  // A copy of the row, so the refresh below cannot change it while it is in use.
  const TimelineEventRow row = _model->row(index.row());
  if (row.link == TimelineEventRow::Link::scores) {
    // Removing tells whether the id was there, so one line does the switch: an unfolded row is
    // folded, and a folded one has its id inserted.
    if (!_state.expandedTaskIds.remove(row.taskId)) _state.expandedTaskIds.insert(row.taskId);
  } else if (row.link == TimelineEventRow::Link::errorDetail) {
    if (!_state.expandedErrorIndexes.remove(row.index)) _state.expandedErrorIndexes.insert(row.index);
  } else {
    return;
  }
  refresh();
}

void SessionTimelineDrawer::layoutPanel() {
  const int width = qRound(drawerWidth(this->width()));
  // Keeps the panel at the right edge over the full height: with a drawer 1600 wide and a panel of
  // 480 its left edge is at 1120.
  _panel->setGeometry(this->width() - width, 0, width, height());
}

void SessionTimelineDrawer::closeDrawer() {
  // Deletion is deferred, so show() can still find a drawer that is already closing. The flag
  // keeps closed() from being emitted twice.
  if (_closing) return;
  _closing = true;
  // The drawer lives on until the event loop deletes it and should not react to window resizes in
  // that time.
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  emit closed();
  // This can run inside the Close button's own signal, so the button must not be destroyed before
  // that call has returned.
  deleteLater();
}

// The dim only keeps clicks from the page under it: "Close" closes the drawer.
void SessionTimelineDrawer::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SessionTimelineDrawer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The dim fills the whole drawer; the panel is a child and paints itself over it.
  painter.fillRect(rect(), QColor::fromRgba(kBarrier));
  // A soft shadow to the panel's left.
  const QRectF panel(_panel->geometry());
  const double reach = kShadowReach * _scale;
  // Runs from transparent at the far end to an alpha of 40 at the panel's edge.
  QLinearGradient shadow(panel.left() - reach, 0, panel.left(), 0);
  shadow.setColorAt(0, QColor(0, 0, 0, 0));
  shadow.setColorAt(1, QColor(0, 0, 0, 40));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shadow);
  // The outer shape is the panel extended to the left, its radius grown by the same reach: at
  // scale 1 that is 40 around 16. Taking the panel away leaves a band that follows its rounded
  // corners.
  painter.drawPath(TimelinePanel::leftRounded(panel.adjusted(-reach, 0, 0, 0), kPanelRadius * _scale + reach)
                       .subtracted(TimelinePanel::leftRounded(panel, kPanelRadius * _scale)));
}

// Serves three watched objects: the window, the panel and the list's viewport. The panel is
// watched before the list is made, so events can arrive while there is no list, hence the null
// test below.
bool SessionTimelineDrawer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    // The new size has to be set first, since the scale and the panel's place are both worked out
    // from it.
    setGeometry(parentWidget()->rect());
    applyScale();
    layoutPanel();
  } else if (watched == _panel && event->type() == QEvent::Move) {
    // The shadow moves with the panel as it slides in.
    update();
  } else if (_list != nullptr && watched == _list->viewport()) {
    if (event->type() == QEvent::Resize) {
      // The rows wrap at the new width and the list takes their new heights.
      _delegate->forget();
      _list->doItemsLayout();
    } else if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // Past the last row there is no index, and the cursor goes back to normal.
      const QModelIndex index = _list->indexAt(at);
      const bool onLink = index.isValid() && linkRect(index.row()).contains(at);
      if (onLink) _list->viewport()->setCursor(Qt::PointingHandCursor);
      else _list->viewport()->unsetCursor();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // Acts on release, and the position is that of the release and not of the press.
      toggleLinkAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
  }
  // The events are only observed here, so the watched widgets still handle them in their own way.
  return QWidget::eventFilter(watched, event);
}
