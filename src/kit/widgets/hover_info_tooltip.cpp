/*
 * Opens a paged message card over the window when the pointer enters an icon, and by itself a
 * limited, stored number of times. _show measures the icon within its window, takes the placement
 * from computeTooltipPlacement and adds two children to that window: a backdrop and a bubble.
 * _buildCard then fills the bubble for the current page, and runs again on a page change. The
 * bubble reports pointer and button activity through callbacks, which the tooltip turns into page
 * changes, cancelled timers or _hide. As the backdrop and bubble belong to the window, the tooltip
 * tracks them with QPointer and removes them itself in _hide or its destructor.
 */
#include "kit/widgets/hover_info_tooltip.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/constants/theme.h"
#include "core/services/key_value_store.h"
#include "kit/widgets/ink_button.h"
#include "kit/widgets/rounded_fill.h"
#include "kit/widgets/screen_scale.h"

namespace {

using Callback = std::function<void()>;

// Spreads the alpha of a uniformly coloured picture: three box passes come close
// to a gaussian blur.
QImage _blurred(const QImage& source, int radius) {
  // Only the alpha of the source survives: the result is written back as black, whatever colour
  // came in.
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width();
  const int h = image.height();
  QList<int> alpha(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) alpha[y * w + x] = qAlpha(image.pixel(x, y));
  QList<int> buffer(w * h);
  // Each pass blurs along the rows into buffer, then down the columns back into alpha. Splitting
  // the box this way makes the work grow with the radius rather than with its square.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0, count = 0;
        // Samples outside the picture are left out of both sum and count, so the edges don't fade.
        // At x = 0 with radius 2, three samples are averaged. The centre sample is inside, so
        // count is at least 1.
        for (int k = -radius; k <= radius; ++k)
          if (x + k >= 0 && x + k < w) sum += alpha[y * w + x + k], ++count;
        buffer[y * w + x] = sum / count;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0, count = 0;
        for (int k = -radius; k <= radius; ++k)
          if (y + k >= 0 && y + k < h) sum += buffer[(y + k) * w + x], ++count;
        alpha[y * w + x] = sum / count;
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(0, 0, 0, alpha[y * w + x]));
  return image;
}

// The small triangle between the card and the icon, as wide as the card.
class ArrowPainter final : public QWidget {
 public:
  ArrowPainter(double arrowX, bool pointsUp, double width, QWidget* parent)
      : QWidget(parent), _arrowX(arrowX), _pointsUp(pointsUp) {
    setObjectName(QStringLiteral("hover_tooltip_arrow"));
    setFixedSize(qRound(width), qRound(HoverInfoTooltip::kArrowHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    constexpr double w = HoverInfoTooltip::kArrowWidth;
    constexpr double h = HoverInfoTooltip::kArrowHeight;
    // Three box passes of radius 2 carry alpha at most 3 * 2 = 6 pixels outwards, so this margin
    // holds the whole blur.
    constexpr int pad = 6;
    const QPainterPath triangle = _triangle(QPointF(pad, pad));
    // Blurred on the first paint and kept: the shape depends on the fixed arrow size and on
    // _pointsUp, which stays as the constructor set it.
    if (_shadow.isNull()) {
      // Blur sigma 2, black at 22 %, moved 2 pixels towards the card.
      QImage shape(qRound(w) + 2 * pad, qRound(h) + 2 * pad, QImage::Format_ARGB32_Premultiplied);
      shape.fill(Qt::transparent);
      QPainter shapePainter(&shape);
      shapePainter.setRenderHint(QPainter::Antialiasing);
      shapePainter.fillPath(triangle, QColor(0, 0, 0, qRound(0.22 * 255)));
      shapePainter.end();
      _shadow = _blurred(shape, 2);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // _arrowX is the middle of the arrow, so the triangle starts half its width to the left: 152.5
    // gives 145.5.
    const double left = _arrowX - w / 2;
    // The picture has a margin around its triangle; subtracting pad lines that triangle up with
    // the white one before the 2 pixel shift.
    painter.drawImage(QPointF(left - pad, (_pointsUp ? 2 : -2) - pad), _shadow);
    painter.fillPath(_triangle(QPointF(left, 0)), QColor::fromRgba(AppColors::kWhite));
  }

 private:
  QPainterPath _triangle(const QPointF& origin) const {
    constexpr double w = HoverInfoTooltip::kArrowWidth;
    constexpr double h = HoverInfoTooltip::kArrowHeight;
    QPainterPath path;
    if (_pointsUp) {
      // The base lies on the edge that touches the card: the bottom when pointing up, the top when
      // pointing down.
      path.moveTo(origin + QPointF(0, h));
      path.lineTo(origin + QPointF(w / 2, 0));
      path.lineTo(origin + QPointF(w, h));
    } else {
      path.moveTo(origin);
      path.lineTo(origin + QPointF(w / 2, h));
      path.lineTo(origin + QPointF(w, 0));
    }
    path.closeSubpath();
    return path;
  }

  double _arrowX;
  bool _pointsUp;
  QImage _shadow;
};

// One dot per page; the shown page's dot is dark.
class PageDots final : public QWidget {
 public:
  PageDots(int count, int index, const Responsive& r, QWidget* parent)
      : QWidget(parent), _count(count), _index(index), _dot(5 * r.scale), _gap(4 * r.scaleW) {
    setObjectName(QStringLiteral("hover_tooltip_dots"));
    // There is one gap fewer than dots: at scale 1, three dots need 3 * 5 + 2 * 4 = 23 pixels.
    // qMax keeps a count of 0 from giving a negative gap, and rounding up keeps the last dot
    // whole.
    setFixedSize(qCeil(count * _dot + qMax(0, count - 1) * _gap), qCeil(_dot));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < _count; ++i) {
      painter.setBrush(QColor::fromRgba(i == _index ? AppColors::kPrimaryButton : AppColors::kTooltipDotInactive));
      painter.drawEllipse(QRectF(i * (_dot + _gap), 0, _dot, _dot));
    }
  }

 private:
  int _count;
  int _index;
  double _dot;
  double _gap;
};

// A pill-shaped text button: primary filled dark, secondary outlined light.
class TooltipTextButton final : public InkButton {
 public:
  TooltipTextButton(const QString& label, Callback onTap, bool isPrimary, const Responsive& r, QWidget* parent)
      : InkButton(parent) {
    // InkButton's paintEvent draws no text, so this sets just the button's text property; the
    // visible words come from the QLabel below.
    setText(label);
    setOnTap(std::move(onTap));
    Decoration decoration;
    decoration.shape = Shape::pill;
    if (isPrimary) {
      decoration.fill = QColor::fromRgba(AppColors::kPrimaryButton);
    } else {
      decoration.border = QColor::fromRgba(AppColors::kTooltipOutline);
      decoration.borderWidth = 1;
    }
    setDecoration(decoration);
    auto* row = new QHBoxLayout(this);
    const int horizontal = qRound(14 * r.scaleW);
    const int vertical = qRound(10 * r.scaleH);
    row->setContentsMargins(horizontal, vertical, horizontal, vertical);
    auto* text = new QLabel(label, this);
    QFont textFont = text->font();
    textFont.setPixelSize(qMax(1, qRound(r.sp(14))));
    textFont.setWeight(QFont::Medium);
    text->setFont(textFont);
    setContentColor(text, QColor::fromRgba(isPrimary ? AppColors::kWhite : AppColors::kPrimaryButton));
    passPointerThrough(text);
    row->addWidget(text, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
};

QLabel* _messageText(const QString& text, QRgb color, const Responsive& r, QFont::Weight weight, QWidget* parent) {
  // Escaping comes first, so a "<" in a message shows as typed. Done after the replacement, it
  // would turn the <br> tags into visible text too.
  QString html = text.toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  auto* label = new QLabel(QStringLiteral("<div style=\"line-height:130%;\">%1</div>").arg(html), parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont textFont = label->font();
  textFont.setPixelSize(qMax(1, qRound(r.sp(12))));
  textFont.setWeight(weight);
  label->setFont(textFont);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  palette.setColor(QPalette::Text, QColor::fromRgba(color));
  label->setPalette(palette);
  return label;
}


// The overlay entry of the card: the arrow and the card, one above the other
// with the arrow towards the icon. It tells the tooltip when the pointer comes
// and goes.
class TooltipBubble final : public QWidget {
 public:
  struct Content {
    double cardWidth = 0;
    double arrowX = 0;
    bool below = true;
    int pageCount = 0;
    int pageIndex = 0;
    QString message;
    Callback onNext;
    Callback onSkip;
    Callback onDone;
  };

  TooltipBubble(Callback onEnter, Callback onLeave, QWidget* overlay)
      : QWidget(overlay), _onEnter(std::move(onEnter)), _onLeave(std::move(onLeave)) {
    setObjectName(QStringLiteral("hover_tooltip_bubble"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The effect sits on the bubble, so arrow and card cast this shadow together.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.12 * 255)));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);
  }

  // The tooltip is going away: no more calls back into it.
  void detach() {
    // After _hide the bubble lives on until the event loop deletes it. A late leave event would
    // otherwise start the hide timer again and close a card opened since.
    _onEnter = nullptr;
    _onLeave = nullptr;
  }

  void build(const Content& content, const Responsive& r) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // A button of the old card may be the one being pressed: let its press finish.
    while (QLayoutItem* item = column->takeAt(0)) {
      if (QWidget* old = item->widget()) {
        old->hide();
        old->deleteLater();
      }
      // takeAt hands over the layout item, which does not own its widget, so the item is freed
      // here and the widget separately above.
      delete item;
    }
    auto* arrow = new ArrowPainter(content.arrowX, content.below, content.cardWidth, this);
    // The white card itself: rounded, with the message and the footer.
    auto* card = new RoundedFill(AppColors::kWhite, 12 * r.scale, this);
    card->setObjectName(QStringLiteral("hover_tooltip_card"));
    card->setFixedWidth(qRound(content.cardWidth));
    _fillCard(card, content, r);
    if (content.below) {
      column->addWidget(arrow);
      column->addWidget(card);
    } else {
      column->addWidget(card);
      column->addWidget(arrow);
    }
    // Shown before measuring: a hidden widget takes no room in a layout.
    arrow->show();
    card->show();
    // Rounded just as the arrow and the card round it, so the three widths agree.
    const int width = qRound(content.cardWidth);
    setFixedWidth(width);
    // The message labels wrap, so the height depends on the width and is asked for at the final
    // one. _buildCard reads the resulting fixed height to place a card above the icon.
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                   : column->totalSizeHint().height();
    setFixedHeight(height);
    // Laid out now, not on the next pass: a quick second press must land on the new buttons.
    column->activate();
    card->layout()->activate();
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    if (_onEnter) _onEnter();
    QWidget::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    if (_onLeave) _onLeave();
    QWidget::leaveEvent(event);
  }

 private:
  static void _fillCard(QWidget* card, const Content& content, const Responsive& r) {
    auto* column = new QVBoxLayout(card);
    const int padding = qRound(21 * r.scale);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    // The first line break splits title from body: "A\nB\nC" gives title "A" and body "B\nC". A
    // message without one is all title, and no body label is made.
    const qsizetype lineBreak = content.message.indexOf(QLatin1Char('\n'));
    const QString title = lineBreak < 0 ? content.message : content.message.left(lineBreak);
    QLabel* titleText = _messageText(title, AppColors::kTooltipTitle, r, QFont::Bold, card);
    titleText->setObjectName(QStringLiteral("hover_tooltip_title"));
    column->addWidget(titleText);
    if (lineBreak >= 0) {
      column->addSpacing(qRound(4 * r.scale));
      QLabel* bodyText = _messageText(content.message.mid(lineBreak + 1), AppColors::kTooltipBody, r, QFont::Normal, card);
      bodyText->setObjectName(QStringLiteral("hover_tooltip_body"));
      column->addWidget(bodyText);
    }
    column->addSpacing(qRound(12 * r.scale));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    if (content.pageCount > 1) footer->addWidget(new PageDots(content.pageCount, content.pageIndex, r, card), 0, Qt::AlignBottom);
    footer->addStretch(1);
    // With three pages this holds at index 2. With no messages it is 0 >= -1, also true, so even
    // an empty card has a button that closes it.
    const bool lastPage = content.pageIndex >= content.pageCount - 1;
    if (lastPage) {
      auto* done = new TooltipTextButton(QStringLiteral("Got it"), content.onDone, true, r, card);
      done->setObjectName(QStringLiteral("hover_tooltip_got_it"));
      footer->addWidget(done, 0, Qt::AlignBottom);
    } else {
      auto* skip = new TooltipTextButton(QStringLiteral("Skip"), content.onSkip, false, r, card);
      skip->setObjectName(QStringLiteral("hover_tooltip_skip"));
      auto* next = new TooltipTextButton(QStringLiteral("Next"), content.onNext, true, r, card);
      next->setObjectName(QStringLiteral("hover_tooltip_next"));
      footer->addWidget(skip, 0, Qt::AlignBottom);
      footer->addSpacing(qRound(8 * r.scaleW));
      footer->addWidget(next, 0, Qt::AlignBottom);
    }
    column->addLayout(footer);
  }

  Callback _onEnter;
  Callback _onLeave;
};

// Dims the whole window while the card is open; every pointer event goes through.
class Backdrop final : public QWidget {
 public:
  explicit Backdrop(QWidget* overlay) : QWidget(overlay) {
    setObjectName(QStringLiteral("hover_tooltip_backdrop"));
    // Without this the backdrop would take the pointer from the icon as soon as it opened, and the
    // icon's leave event would start closing the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(overlay->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(AppColors::kTooltipBackdrop));
  }
};

}  // namespace

TooltipPlacement computeTooltipPlacement(const QSizeF& overlaySize, const QSizeF& targetSize,
                                         const QPointF& targetOffset, double cardWidth) {
  constexpr double margin = HoverInfoTooltip::kEdgeMargin;
  constexpr double inset = HoverInfoTooltip::kArrowInset;
  // std::clamp needs its lower bound not above its upper one; the max ensures that when the card
  // is too wide, which then stays at the left margin.
  const double maxLeft = std::max(margin, overlaySize.width() - margin - cardWidth);
  const double iconCentreX = targetOffset.x() + targetSize.width() / 2;
  TooltipPlacement placement;
  // In a 1000 wide overlay with a 305 wide card, an icon centred at 500 gives left 347.5 and
  // arrowX 152.5. Centred at 20, left is held at 12 and the arrow at 16 instead of 8, clear of the
  // card's rounded corner.
  placement.left = std::clamp(iconCentreX - cardWidth / 2, margin, maxLeft);
  const double maxArrow = std::max(inset, cardWidth - inset);
  placement.arrowX = std::clamp(iconCentreX - placement.left, inset, maxArrow);
  const double roomBelow = overlaySize.height() - (targetOffset.y() + targetSize.height());
  const double roomAbove = targetOffset.y();
  // With 100 below and 400 above the card opens above; with 100 below and 80 above it stays below,
  // the larger side.
  placement.below = roomBelow >= HoverInfoTooltip::kRoomBelow || roomAbove <= roomBelow;
  return placement;
}

HoverInfoTooltip::HoverInfoTooltip(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("hover_info_tooltip"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (_params.icon != nullptr) layout->addWidget(_params.icon);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  _hideTimer = new QTimer(this);
  _hideTimer->setSingleShot(true);
  // The delay gives the pointer time to cross the gap between icon and card; entering either one
  // cancels the timer.
  _hideTimer->setInterval(kHideDelayMs);
  connect(_hideTimer, &QTimer::timeout, this, &HoverInfoTooltip::_hide);
  _autoHideTimer = new QTimer(this);
  _autoHideTimer->setSingleShot(true);
  connect(_autoHideTimer, &QTimer::timeout, this, &HoverInfoTooltip::_hide);
}

HoverInfoTooltip::~HoverInfoTooltip() {
  _cancelTimers();
  if (_overlay) _overlay->removeEventFilter(this);
  // The callbacks' QPointer to this tooltip is still set while the destructor body runs, so
  // detaching is what keeps deletion of the bubble from calling back in.
  if (_cardEntry) {
    static_cast<TooltipBubble*>(_cardEntry.data())->detach();
    delete _cardEntry.data();
  }
  delete _backdropEntry.data();
}

void HoverInfoTooltip::enterEvent(QEnterEvent* event) {
  _show();
  QWidget::enterEvent(event);
}

void HoverInfoTooltip::leaveEvent(QEvent* event) {
  _scheduleHide();
  QWidget::leaveEvent(event);
}

void HoverInfoTooltip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // One attempt per tooltip object: the flag is set before the attempt runs, so later shows don't
  // schedule another, even if the widget was hidden by then.
  if (_autoShowScheduled) return;
  _autoShowScheduled = true;
  // After the first frame, and only if still on screen then.
  QTimer::singleShot(0, this, &HoverInfoTooltip::_maybeAutoShow);
}

bool HoverInfoTooltip::eventFilter(QObject* watched, QEvent* event) {
  // Only the backdrop follows a resize of the window; the card keeps the place worked out in
  // _show.
  if (watched == _overlay && event->type() == QEvent::Resize && _backdropEntry)
    _backdropEntry->setGeometry(_overlay->rect());
  return QWidget::eventFilter(watched, event);
}

void HoverInfoTooltip::_cancelTimers() {
  _hideTimer->stop();
  _autoHideTimer->stop();
}

void HoverInfoTooltip::_show() {
  // Comes before the early return, so moving from the card back to the icon keeps an open card
  // from closing.
  _cancelTimers();
  QWidget* overlay = window();
  // A tooltip that is itself the top-level window has no surrounding window to draw the card in.
  if (isOpen() || !isVisible() || overlay == this) return;
  // No card exists yet, so _buildCard returns at once here; this resets the page left from the
  // last opening and emits the change if there was one.
  _setPageIndex(0);

  // These measurements are kept in members because _buildCard needs them again on a page change,
  // so the card holds its width, side and arrow position while paging.
  _responsive = screenResponsive(this);
  const QPointF corner = mapTo(overlay, QPoint(0, 0));
  const QSizeF overlaySize = overlay->size();
  _iconRect = QRectF(corner, QSizeF(size()));
  // In a 300 wide window the card is cut to 272. The inner max keeps the upper bound from going
  // negative in a window narrower than 28.
  _shownCardWidth = std::clamp(_cardWidth(_responsive), 0.0, std::max(0.0, overlaySize.width() - 28));
  _placement = computeTooltipPlacement(overlaySize, _iconRect.size(), corner, _shownCardWidth);

  _overlay = overlay;
  _overlay->installEventFilter(this);
  _backdropEntry = new Backdrop(overlay);
  _backdropEntry->raise();
  _backdropEntry->show();
  // The bubble belongs to the window, not to this tooltip, so its callbacks check that the tooltip
  // still exists.
  const QPointer<HoverInfoTooltip> self(this);
  _cardEntry = new TooltipBubble([self] { if (self) self->_cancelTimers(); },
                                 [self] { if (self) self->_scheduleHide(); }, overlay);
  _buildCard();
  // Raised after the backdrop, so the card lies above the dimming.
  _cardEntry->raise();
  _cardEntry->show();
}

void HoverInfoTooltip::_buildCard() {
  auto* bubble = static_cast<TooltipBubble*>(_cardEntry.data());
  if (bubble == nullptr) return;
  TooltipBubble::Content content;
  content.cardWidth = _shownCardWidth;
  content.arrowX = _placement.arrowX;
  content.below = _placement.below;
  content.pageCount = static_cast<int>(_params.messages.size());
  content.pageIndex = _pageIndex;
  // value() gives an empty string for an index outside the list, so a tooltip without messages
  // still builds a card.
  content.message = _params.messages.value(_pageIndex);
  content.onNext = [this] { _next(); };
  content.onSkip = [this] { _hide(); };
  content.onDone = [this] { _hide(); };
  bubble->build(content, _responsive);
  // Pages differ in height, so this must follow build. Above the icon the bottom edge stays put:
  // with the icon's top at 400, a bubble 150 high goes to 400 - 12 - 150 = 238.
  const double top = _placement.below ? _iconRect.bottom() + kCardGap : _iconRect.top() - kCardGap - bubble->height();
  bubble->move(qRound(_placement.left), qRound(top));
}

void HoverInfoTooltip::_setPageIndex(int index) {
  if (_pageIndex == index) return;
  // Set before the rebuild, which reads it; the signal comes last, so listeners find the new page
  // already in place.
  _pageIndex = index;
  _buildCard();
  emit pageIndexChanged(index);
}

void HoverInfoTooltip::_scheduleHide() {
  // Also stops a running auto-hide: once the pointer has left, the short delay replaces whatever
  // remained of the longer one.
  _cancelTimers();
  _hideTimer->start();
}

void HoverInfoTooltip::_hide() {
  _cancelTimers();
  if (_overlay) _overlay->removeEventFilter(this);
  // The card may be hiding from a press of one of its own buttons: let that finish.
  if (_cardEntry) {
    static_cast<TooltipBubble*>(_cardEntry.data())->detach();
    _cardEntry->hide();
    _cardEntry->deleteLater();
  }
  if (_backdropEntry) {
    _backdropEntry->hide();
    _backdropEntry->deleteLater();
  }
  // Cleared now rather than when the deferred deletion runs, so isOpen() is false at once and
  // _show can open a new card in the meantime.
  _cardEntry = nullptr;
  _backdropEntry = nullptr;
}

void HoverInfoTooltip::_next() {
  // The size is signed, so an empty list compares 0 < -1 and closes the card.
  if (_pageIndex < _params.messages.size() - 1)
    _setPageIndex(_pageIndex + 1);
  else
    _hide();
}

void HoverInfoTooltip::_maybeAutoShow() {
  if (!isVisible()) return;
  Box& box = KeyValueStore::instance().defaultBox();
  const QString key = _autoShowCountKey();
  // A missing value, or one that is neither an integer nor text holding one, counts as 0; a stored
  // string such as "3" is read as 3.
  long long counter = 0;
  if (const std::optional<nlohmann::json> stored = box.get(key)) {
    if (stored->is_number_integer()) {
      counter = stored->get<long long>();
    } else if (stored->is_string()) {
      bool ok = false;
      const long long parsed = QString::fromStdString(stored->get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) counter = parsed;
    }
  }
  // With a limit of 2, stored counts 0 and 1 open the card and 2 does not. The default limit of 0
  // turns opening by itself off.
  if (counter >= _params.autoShowLimit) return;
  box.put(key, counter + 1);
  _show();
  // Must follow _show, which stops both timers as its first step.
  _autoHideTimer->start(_params.autoShowDuration);
}
