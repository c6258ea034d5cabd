#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"

#include <QEasingCurve>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>

#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/widgets/dialog_end.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/live_cover.h"
#include "state/cover_rule.h"
#include "state/home/dashboard_controller.h"
#include "state/spotlight_controller.h"

// Resources compiled into a static library must be pulled in by hand.
static void _registerTourAssets() { Q_INIT_RESOURCE(guidance); }

void OnboardingCarouselView::ensureAssets() {
  static const bool registered = (_registerTourAssets(), true);
  Q_UNUSED(registered)
}

namespace {
constexpr QRgb kDark = 0xFF18292E;
constexpr QRgb kLight = 0xFFD9D9D9;

QString buttonStyle(bool filled, const Responsive& r) {
  const int radius = qRound(20 * r.scale);
  const int px = qRound(r.readableSp(14));
  const QString padding = QStringLiteral("0px %1px").arg(qRound(22 * r.scaleW));
  if (filled) {
    return QStringLiteral("QPushButton{background:#18292E;color:white;border:none;border-radius:%1px;padding:%2;"
                          "font-family:PlusJakartaSans;font-size:%3px;font-weight:600;}")
        .arg(radius)
        .arg(padding)
        .arg(px);
  }
  return QStringLiteral("QPushButton{background:transparent;color:#18292E;border:none;padding:%1;"
                        "font-family:PlusJakartaSans;font-size:%2px;font-weight:500;}")
      .arg(padding)
      .arg(px);
}

// The standard in-out curve of page changes.
QEasingCurve standardInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}
}  // namespace

// One dot per page; the current one is long and dark.
class CarouselDots final : public QWidget {
 public:
  explicit CarouselDots(OnboardingCarouselView& view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("onboarding_carousel_dots"));
  }

  // The current dot is 18 units long, the others 6, with 6 between them.
  void setUnit(double unit) {
    _unit = unit;
    const int count = _view.pageCount();
    setFixedSize(qRound(unit * (18 + (count - 1) * 6 + (count - 1) * 6)), qRound(unit * 6));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double t = _view._dotProgress;
    double x = 0;
    const double h = 6 * _unit;
    for (int i = 0; i < _view.pageCount(); ++i) {
      double grow = 0;
      if (i == _view._index) grow = t;
      if (i == _view._previousIndex && _view._previousIndex != _view._index) grow = 1 - t;
      const double width = (6 + grow * 12) * _unit;
      QColor light = QColor::fromRgba(kLight);
      QColor dark = QColor::fromRgba(kDark);
      QColor color = QColor::fromRgbF(light.redF() + (dark.redF() - light.redF()) * grow,
                                      light.greenF() + (dark.greenF() - light.greenF()) * grow,
                                      light.blueF() + (dark.blueF() - light.blueF()) * grow);
      painter.setBrush(color);
      painter.drawRoundedRect(QRectF(x, 0, width, h), h / 2, h / 2);
      x += width + 6 * _unit;
    }
  }

 private:
  OnboardingCarouselView& _view;
  double _unit = 1;
};

// One page: its picture whole, or the picture above its words set as text on
// the picture's own ground.
class CarouselPage final : public QWidget {
 public:
  CarouselPage(const QString& file, int index, QWidget* parent)
      : QWidget(parent), _file(file), _read(readPicture(file)) {
    _picture = new QSvgWidget(file, this);
    _picture->setObjectName(QStringLiteral("onboarding_carousel_page_%1").arg(index));
    _words = new QWidget(this);
    _words->setObjectName(QStringLiteral("onboarding_carousel_words_%1").arg(index));
    _words->hide();
    for (const PagePicture::Word& word : std::as_const(_read.words)) {
      auto* label = new QLabel(word.text, _words);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      setFieldTextColor(label, word.colour);
      _labels << label;
    }
  }

  // Sizes the words for the window's units.
  void setScale(const Responsive& r) {
    for (int i = 0; i < _labels.size(); ++i) {
      _labels[i]->setFont(fieldFont(r.readableSp(_read.words[i].size), _read.words[i].weight));
    }
  }

  // The part of the picture above its words, width over height.
  double aboveRatio() const {
    return _read.above.height() > 0 ? _read.above.width() / _read.above.height() : OnboardingCarouselView::kAspectRatio;
  }

  // The height of the words set `width` wide, with `padding` around them and `gap` between them.
  int wordsHeight(int width, int padding, int gap) const {
    int height = padding;
    for (const QLabel* label : _labels) height += label->heightForWidth(width - 2 * padding) + gap;
    return _labels.isEmpty() ? 0 : height - gap + padding;
  }

  void setWordsApart(bool apart) {
    if (apart == _apart) return;
    _apart = apart;
    if (apart) {
      _picture->load(_read.wordless);
      _picture->renderer()->setViewBox(_read.above);
    } else {
      _picture->load(_file);
    }
    _words->setVisible(apart);
    update();
  }

  // Whole, the picture fills the page; apart, it stands in `picture` centred at
  // the top, in its proportions, and the words below it.
  void place(const QSize& picture, int padding, int gap) {
    if (!_apart) {
      _picture->setGeometry(rect());
      return;
    }
    const QSize drawn = QSize(qRound(picture.height() * aboveRatio()), picture.height()).boundedTo(picture);
    _picture->setGeometry((width() - drawn.width()) / 2, 0, drawn.width(), drawn.height());
    _words->setGeometry(0, picture.height(), width(), height() - picture.height());
    int y = padding;
    for (QLabel* label : std::as_const(_labels)) {
      const int labelHeight = label->heightForWidth(width() - 2 * padding);
      label->setGeometry(padding, y, width() - 2 * padding, labelHeight);
      y += labelHeight + gap;
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_apart || !_read.ground.isValid()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_read.ground);
    const double radius = _read.canvasWidth > 0 ? _read.groundRadius * width() / _read.canvasWidth : 0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
  }

 private:
  // A page's picture read for laying its words out apart from it.
  struct PagePicture {
    struct Word {
      QString text;
      double size = 0;
      int weight = 400;
      QColor colour;
    };
    QList<Word> words;
    // The picture without its words, and the part of it above them, in its own units.
    QByteArray wordless;
    QRectF above;
    double canvasWidth = 0;
    // The ground the whole picture is drawn on, which the words stand on too.
    QColor ground;
    double groundRadius = 0;
  };

  static PagePicture readPicture(const QString& file) {
    PagePicture page;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return page;
    const QByteArray svg = source.readAll();
    QXmlStreamReader xml(svg);
    QRectF canvas;
    std::optional<double> top;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      const QXmlStreamAttributes attributes = xml.attributes();
      const auto number = [&attributes](const char* name) { return attributes.value(QLatin1String(name)).toDouble(); };
      if (xml.name() == QLatin1String("svg") && canvas.isNull()) {
        static const QRegularExpression separator(QStringLiteral("[\\s,]+"));
        const QStringList box = attributes.value(QLatin1String("viewBox")).toString().split(separator, Qt::SkipEmptyParts);
        canvas = box.size() == 4 ? QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble())
                                 : QRectF(0, 0, number("width"), number("height"));
      } else if (xml.name() == QLatin1String("rect") && !page.ground.isValid() && number("width") >= canvas.width() &&
                 number("height") >= canvas.height()) {
        page.ground = QColor(attributes.value(QLatin1String("fill")).toString());
        page.groundRadius = number("rx");
      } else if (xml.name() == QLatin1String("text")) {
        PagePicture::Word word;
        word.size = number("font-size");
        if (attributes.hasAttribute(QLatin1String("font-weight"))) word.weight = qRound(number("font-weight"));
        word.colour = QColor(attributes.value(QLatin1String("fill")).toString());
        const double wordTop = number("y") - word.size;
        top = top ? std::min(*top, wordTop) : wordTop;
        word.text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        page.words << word;
      }
    }
    page.canvasWidth = canvas.width();
    page.above = canvas;
    if (top && *top > canvas.top()) page.above.setBottom(*top);
    static const QRegularExpression text(QStringLiteral("<text\\b.*?</text>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    page.wordless = QString::fromUtf8(svg).remove(text).toUtf8();
    return page;
  }

  QString _file;
  PagePicture _read;
  QSvgWidget* _picture = nullptr;
  QWidget* _words = nullptr;
  QList<QLabel*> _labels;
  bool _apart = false;
};

OnboardingCarouselView::OnboardingCarouselView(QStringList images, QWidget* parent)
    : QDialog(parent), _images(std::move(images)) {
  setObjectName(QStringLiteral("onboarding_carousel"));
  // Held inside the window it covers, like the console's other modal cards.
  if (parent) {
    setWindowFlags(Qt::Widget);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
  }

  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("onboarding_carousel_card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(_card);

  // The pages scroll only when the card beside the live cards is too short for them.
  _body = new QScrollArea(_card);
  _body->setObjectName(QStringLiteral("onboarding_carousel_body"));
  _body->setFrameShape(QFrame::NoFrame);
  _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _body->setFocusPolicy(Qt::NoFocus);
  _viewport = new QWidget();
  _viewport->setObjectName(QStringLiteral("onboarding_carousel_pages"));
  _strip = new QWidget(_viewport);
  for (int i = 0; i < _images.size(); ++i) _pages << new CarouselPage(_images[i], i, _strip);
  _body->setWidget(_viewport);
  // On the card's white, not the window's grey.
  _body->viewport()->setAutoFillBackground(false);
  _viewport->setAutoFillBackground(false);
  column->addWidget(_body);

  auto* row = new QHBoxLayout();
  _row = row;
  _dots = new CarouselDots(*this, _card);
  row->addWidget(_dots, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _skip = new QPushButton(QStringLiteral("Skip"), _card);
  _skip->setObjectName(QStringLiteral("onboarding_carousel_skip"));
  _skip->setCursor(Qt::PointingHandCursor);
  _next = new QPushButton(QStringLiteral("Next"), _card);
  _next->setObjectName(QStringLiteral("onboarding_carousel_next"));
  _next->setCursor(Qt::PointingHandCursor);
  row->addWidget(_skip);
  _buttonGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  row->addSpacerItem(_buttonGap);
  row->addWidget(_next);
  column->addLayout(row);

  _slide = new QVariantAnimation(this);
  _slide->setEasingCurve(standardInOut());
  connect(_slide, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _strip->move(value.toInt(), 0); });
  _dotMotion = new QVariantAnimation(this);
  _dotMotion->setStartValue(0.0);
  _dotMotion->setEndValue(1.0);
  connect(_dotMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _dotProgress = value.toDouble();
    _dots->update();
  });

  connect(_skip, &QPushButton::clicked, this, [this] {
    _closing = true;
    done(QDialog::Rejected);
  });
  connect(_next, &QPushButton::clicked, this, &OnboardingCarouselView::_onNext);
  connect(this, &QDialog::finished, this, [this] { _finished = true; });
  // Inside a window, the live cards stay uncovered and the card stands beside
  // them, narrower if need be, its pictures' words still readable.
  if (parent) {
    _live = new LiveCover(this, _card);
    _live->setFit([this](const QSize& room, const QSize& wanted) { return _fitInto(room, wanted); },
                  QStringLiteral("The introduction"));
  }
  _card->installEventFilter(this);
  _setIndex(0);
  _layoutCard();
}

QCoro::Task<bool> OnboardingCarouselView::show(QStringList images, QWidget* context, const QString& name,
                                               std::optional<int> page) {
  QWidget* window = context ? context->window() : nullptr;
  QPointer<OnboardingCarouselView> dialog = new OnboardingCarouselView(std::move(images), window);
  if (!name.isEmpty()) dialog->setObjectName(name);
  // The carousel belongs to the screen that opened it: it goes when that screen goes.
  if (context && context != window) {
    QObject::connect(context, &QObject::destroyed, dialog.data(), [dialog] {
      if (dialog) dialog->done(QDialog::Rejected);
    });
  }
  dialog->QDialog::open();
  dialog->raise();
  // Like a tour, the carousel steps aside while a patient needs the doctor,
  // and keeps out of sight away from its page (it would sit over another screen).
  SpotlightController& spotlight = SpotlightController::to();
  const auto isAside = [page, &spotlight] {
    const int now = spotlight.currentPage();
    const bool away = page && *page >= 0 && now >= 0 && now != *page;
    return spotlight.isHeld() || away;
  };
  const auto follow = [dialog, &spotlight, isAside] {
    // Finished, it stays gone whatever page comes next.
    if (!dialog || dialog->_finished) return;
    const bool aside = isAside();
    if (dialog->_live != nullptr) {
      // The note says why only while a patient is the reason.
      dialog->_live->setSteppedAside(
          aside, spotlight.isHeldForAPatient() ? CoverRule::waitingText(QStringLiteral("The introduction")) : QString());
    } else {
      dialog->setVisible(!aside);
    }
    if (!aside) dialog->raise();
  };
  QObject::connect(&spotlight, &SpotlightController::heldChanged, dialog.data(), follow);
  QObject::connect(&spotlight, &SpotlightController::pageChanged, dialog.data(), follow);
  if (isAside()) follow();
  // The carousel can also go without finishing, with the window it sits in.
  DialogEnd end(dialog.data());
  bool byButtons = false;
  QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                   [&byButtons, carousel = dialog.data()] { byButtons = carousel->_closing; });
  if (co_await end) dialog->deleteLater();
  co_return byButtons;
}

void OnboardingCarouselView::reject() {
  // The back action is refused: only the carousel's own buttons close it.
  if (_closing) QDialog::reject();
}

void OnboardingCarouselView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OnboardingCarouselView::_onNext() {
  if (_index >= pageCount() - 1) {
    _closing = true;
    done(QDialog::Accepted);
    return;
  }
  const int target = _index + 1;
  _body->verticalScrollBar()->setValue(0);
  _slide->stop();
  _slide->setDuration(pageAnimationMs);
  _slide->setStartValue(_strip->x());
  _slide->setEndValue(-target * _viewport->width());
  _slide->start();
  _setIndex(target);
}

void OnboardingCarouselView::_setIndex(int index) {
  _previousIndex = _index;
  _index = index;
  const bool last = _index >= pageCount() - 1;
  _skip->setVisible(!last);
  _next->setText(last ? QStringLiteral("Got it!") : QStringLiteral("Next"));
  _dotMotion->stop();
  _dotMotion->setDuration(dotAnimationMs);
  _dotProgress = _previousIndex == _index ? 1 : 0;
  if (_previousIndex != _index) _dotMotion->start();
  _dots->update();
}

void OnboardingCarouselView::_layoutCard() {
  const QSize area = size();
  // Units of the window the carousel covers, so it keeps its share of any window.
  const Responsive r = Responsive::fromSize(parentWidget() ? QSizeF(parentWidget()->size()) : DesignScale::windowSize());
  // Away from the window's sides and inside the card alike.
  const int inset = qRound(24 * r.scaleW);
  if (r.width != _scaledFor.width() || r.height != _scaledFor.height()) {
    _scaledFor = QSizeF(r.width, r.height);
    _card->setStyleSheet(QStringLiteral("#onboarding_carousel_card{background:white;border-radius:%1px;}")
                             .arg(qRound(16 * r.scale)));
    auto* column = static_cast<QVBoxLayout*>(_card->layout());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(qRound(20 * r.scaleH));
    static_cast<CarouselDots*>(_dots)->setUnit(r.scaleW);
    _skip->setStyleSheet(buttonStyle(false, r));
    _next->setStyleSheet(buttonStyle(true, r));
    const int buttonHeight = qRound(40 * r.scale);
    _skip->setFixedHeight(buttonHeight);
    _next->setFixedHeight(buttonHeight);
    _buttonGap->changeSize(qRound(8 * r.scaleW), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    column->invalidate();
    for (CarouselPage* page : std::as_const(_pages)) page->setScale(r);
    _wordPadding = qRound(16 * r.scaleW);
    _wordGap = qRound(6 * r.scaleH);
  }
  const int cardWidth = qMin(qRound(kWidth * r.scaleW), area.width() - 2 * inset);
  const QSize card(cardWidth, _naturalHeight(cardWidth));
  // Placed in one step, where and as large as it is wanted: the live cover lays it out from there.
  _card->setGeometry(QRect(QPoint((area.width() - card.width()) / 2, (area.height() - card.height()) / 2), card));
  _layoutPages();
  if (_live != nullptr) _live->apply();
}

int OnboardingCarouselView::_inset() const { return _card->layout()->contentsMargins().left(); }

int OnboardingCarouselView::_rest() const {
  // From the row's own widgets: the row's layout still holds the sizes of the window before a resize.
  const QMargins margins = _card->layout()->contentsMargins();
  return margins.top() + margins.bottom() + _card->layout()->spacing() +
         std::max({_dots->height(), _skip->maximumHeight(), _next->maximumHeight()});
}

int OnboardingCarouselView::_narrowest() const {
  return _dots->width() + _skip->sizeHint().width() + _buttonGap->sizeHint().width() + _next->sizeHint().width() +
         3 * _row->spacing() + 2 * _inset();
}

int OnboardingCarouselView::_wholeHeight(int cardWidth) const {
  return _rest() + qRound((cardWidth - 2 * _inset()) / kAspectRatio);
}

int OnboardingCarouselView::_naturalHeight(int cardWidth) const {
  const int width = cardWidth - 2 * _inset();
  if (width >= kMinPictureWidth) return _wholeHeight(cardWidth);
  return _rest() + _apartBody(width, std::numeric_limits<int>::max() / 2).pages.height();
}

OnboardingCarouselView::Body OnboardingCarouselView::_apartBody(int width, int height) const {
  double ratio = std::numeric_limits<double>::max();
  for (const CarouselPage* page : _pages) ratio = std::min(ratio, page->aboveRatio());
  const auto at = [this, ratio, height](int pagesWidth) {
    int words = 0;
    for (const CarouselPage* page : _pages) words = std::max(words, page->wordsHeight(pagesWidth, _wordPadding, _wordGap));
    // The picture takes what the words leave of the room, up to its full width.
    const int tallest = qRound(pagesWidth / ratio);
    const int picture = std::clamp(height - words, std::min(kMinPictureHeight, tallest), tallest);
    return Body{QSize(pagesWidth, picture + words), QSize(pagesWidth, picture), false};
  };
  Body body = at(width);
  if (body.pages.height() > height) {
    // Too short even so: the pages scroll, beside a scroll bar.
    body = at(width - _body->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _body->verticalScrollBar()));
    body.scrolls = true;
  }
  return body;
}

QSize OnboardingCarouselView::_fitInto(const QSize& room, const QSize& wanted) const {
  // Whole pictures, which grow with the width in their proportions, when they can still be read.
  const int tallest = static_cast<int>((room.height() - _rest()) * kAspectRatio) + 2 * _inset();
  const int whole = std::min({wanted.width(), room.width(), tallest});
  if (whole - 2 * _inset() >= kMinPictureWidth) return {whole, _wholeHeight(whole)};
  // Otherwise a narrower card, its words apart from the pictures: as wide as
  // the room, its buttons in one row, and as tall as the room up to all it holds.
  const int width = std::min(wanted.width(), room.width());
  if (width < _narrowest()) return {};
  const int height =
      std::min(_rest() + _apartBody(width - 2 * _inset(), room.height() - _rest()).pages.height(), room.height());
  if (height - _rest() < kMinBodyHeight) return {};
  return {width, height};
}

void OnboardingCarouselView::_layoutPages() {
  const int width = _card->width() - 2 * _inset();
  const int height = _card->height() - _rest();
  if (width <= 0 || height <= 0) return;
  // Whole only where their words can be read, and where the card holds them whole.
  const bool whole = width >= kMinPictureWidth && _card->height() >= _wholeHeight(_card->width());
  Body body;
  if (whole) {
    const QSize picture(width, qRound(width / kAspectRatio));
    body = Body{picture, picture, false};
  } else {
    body = _apartBody(width, height);
  }
  const QSize pages(body.pages.width(), whole || body.scrolls ? body.pages.height() : height);
  _body->setFixedSize(width, whole ? body.pages.height() : height);
  _body->setVerticalScrollBarPolicy(body.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Scrolled by the keyboard too, when there is anything to scroll.
  _body->setFocusPolicy(body.scrolls ? Qt::StrongFocus : Qt::NoFocus);
  const bool widthChanged = _viewport->width() != pages.width();
  _viewport->setFixedSize(pages);
  _strip->setFixedSize(pages.width() * pageCount(), pages.height());
  for (int i = 0; i < _pages.size(); ++i) {
    _pages[i]->setWordsApart(!whole);
    _pages[i]->setGeometry(i * pages.width(), 0, pages.width(), pages.height());
    _pages[i]->place(body.picture, _wordPadding, _wordGap);
  }
  if (!widthChanged) return;
  if (_slide->state() == QAbstractAnimation::Running) {
    // A page change under way ends on its page at the new width.
    _slide->setEndValue(-_index * pages.width());
  } else {
    _strip->move(-_index * pages.width(), 0);
  }
}

void OnboardingCarouselView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

bool OnboardingCarouselView::eventFilter(QObject* watched, QEvent* event) {
  // Laid out smaller beside the live cards (or back): the pages follow the card.
  if (watched == _card && event->type() == QEvent::Resize) _layoutPages();
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    _layoutCard();
  }
  return QDialog::eventFilter(watched, event);
}

const QStringList& AppOnboardingCarousel::images() {
  OnboardingCarouselView::ensureAssets();
  static const QStringList list = {
      QStringLiteral(":/onboarding_carousels/onboarding_1.svg"), QStringLiteral(":/onboarding_carousels/onboarding_2.svg"),
      QStringLiteral(":/onboarding_carousels/onboarding_3.svg"), QStringLiteral(":/onboarding_carousels/onboarding_4.svg"),
      QStringLiteral(":/onboarding_carousels/onboarding_5.svg")};
  return list;
}

QCoro::Task<bool> AppOnboardingCarousel::show(QWidget* context) {
  return OnboardingCarouselView::show(images(), context, kName, DashboardController::home);
}

const QStringList& PatientOnboardingCarousel::images() {
  OnboardingCarouselView::ensureAssets();
  static const QStringList list = {QStringLiteral(":/patient_section_carousel/patient_carousel_1.svg"),
                                   QStringLiteral(":/patient_section_carousel/patient_carousel_2.svg"),
                                   QStringLiteral(":/patient_section_carousel/patient_carousel_3.svg"),
                                   QStringLiteral(":/patient_section_carousel/patient_carousel_4.svg")};
  return list;
}

QCoro::Task<bool> PatientOnboardingCarousel::show(QWidget* context) {
  return OnboardingCarouselView::show(images(), context, QStringLiteral("patient_onboarding_carousel"),
                                      DashboardController::patients);
}
