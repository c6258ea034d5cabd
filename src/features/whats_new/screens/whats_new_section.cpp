/*
 * Loads nine SVG pictures on workers, then swaps a spinner for a scrolling page of release notes.
 * The first show starts the loading, the results go into one image cache shared by all instances,
 * and the page is built only after the last one has arrived. Its widgets look their picture up in
 * that cache while painting and are not told of later arrivals, so the cache must be filled first.
 * Sizes are design pixels times the responsive scale, and the static feature list decides both the
 * cards and which of their pictures are loaded.
 */
#include "features/whats_new/screens/whats_new_section.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/constants/build_settings.h"
#include "core/constants/guidance_theme.h"
#include "core/constants/theme.h"
#include "core/utils/worker.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/guidance_assets.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/responsive_page.h"
#include "state/home/home_actions.h"

namespace {

// Keeps the alpha byte, which the plain QColor(QRgb) constructor would drop, turning translucent
// fills opaque.
QColor _c(QRgb rgba) { return QColor::fromRgba(rgba); }

// Pictures are drawn a little larger than their design size, so covers stay sharp.
constexpr double kPictureOversample = 1.5;

// Created on first use and kept for the life of the process, so a second section finds the
// pictures of the first. There is no lock: workers return their image instead of writing it here.
QHash<QString, QImage>& _imageCache() {
  static QHash<QString, QImage> cache;
  return cache;
}

// The result is also the cache key, so loading and painting must both use this string and not the
// resource path made from it.
QString _picture(const char* name) { return QStringLiteral("assets/whats_new_files/") + QLatin1String(name); }

// Drawn on a worker: nothing here touches the window's thread.
QImage _renderPicture(const QString& resourcePath) {
  // A file that is missing or cannot be parsed gives a null image, as does one without a usable
  // size below. Callers treat null as "no picture", not as an error.
  QSvgRenderer renderer(resourcePath);
  if (!renderer.isValid()) return {};
  // A drawing with a default size of 400 x 300 becomes an image of 600 x 450 pixels.
  const QSize size = (QSizeF(renderer.defaultSize()) * kPictureOversample).toSize();
  if (size.isEmpty()) return {};
  // QImage, unlike QPixmap, may be painted outside the GUI thread. Its memory starts
  // uninitialised, so it is made transparent before drawing.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  return image;
}

// Takes path by value because the coroutine can outlive the caller's string. It reads the cache
// but does not fill it; _precacheAllImages() stores the result.
QCoro::Task<QImage> _loadPicture(QString path) {
  // A null image from an earlier failed attempt also counts as present, so it is returned again
  // without another try until the cache is cleared.
  if (_imageCache().contains(path)) co_return _imageCache().value(path);
  const QString resource = assetResourcePath(path);
  // The lambda owns a copy of the resource path and touches neither the cache nor a widget, so it
  // can run beside the other loads.
  auto work = runOnWorker([resource] { return _renderPicture(resource); });
  QImage image = co_await work;
  co_return image;
}

// A cover fit keeps the picture's proportions and may reach beyond box, so each caller sets its
// clip first. With a null image nothing is drawn and whatever was painted before stays visible.
void _paintCover(QPainter& painter, const QImage& image, const QRectF& box) {
  if (image.isNull()) return;
  painter.drawImage(fitImageRect(ImageFit::cover, QSizeF(image.size()), box), image);
}

// Plain text is forced so that characters such as < are shown and not read as markup. The size is
// rounded and never below 8 pixels: 12 at scale 0.5 would be 6, so 8 is used.
QLabel* _text(const QString& text, double px, int weight, QRgb color, QWidget* parent, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(qMax(8, qRound(px)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, _c(color));
  label->setPalette(palette);
  label->setWordWrap(wrap);
  return label;
}

// Text at 1.5 line height.
QLabel* _paragraph(const QString& text, double px, QRgb color, QWidget* parent) {
  // The label starts empty because _text() makes it plain; the format must be rich before the
  // markup goes in.
  QLabel* label = _text(QString(), px, QFont::Normal, color, parent, true);
  label->setTextFormat(Qt::RichText);
  // Line height can only be given through markup here, so the text is escaped first to keep any <,
  // > or & literal.
  label->setText(QStringLiteral("<div style=\"line-height:150%\">") + text.toHtmlEscaped() + QStringLiteral("</div>"));
  // text() now returns the markup, so the original wording is kept as a property.
  label->setProperty("plainText", text);
  return label;
}

// A pill: optional dot, then the text.
class _Pill final : public QWidget {
 public:
  // The dot is an empty child widget that only reserves its place in the row; paintEvent() draws
  // the circle wherever the layout has put it.
  _Pill(const QString& text, double s, QRgb fill, QRgb ink, bool dot, QWidget* parent) : QWidget(parent), _fill(fill) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(qRound(12 * s), qRound(5 * s), qRound(12 * s), qRound(5 * s));
    row->setSpacing(qRound(6 * s));
    if (dot) {
      auto* mark = new QWidget(this);
      // At least 3 pixels, so the dot survives small scales: at 0.3, 7 pixels would round to 2.
      mark->setFixedSize(qMax(3, qRound(7 * s)), qMax(3, qRound(7 * s)));
      mark->setObjectName(QStringLiteral("pill_dot"));
      _dot = mark;
      _dotColor = ink;
    }
    if (_dot != nullptr) row->addWidget(_dot, 0, Qt::AlignVCenter);
    _label = _text(text, 12 * s, QFont::DemiBold, ink, this);
    row->addWidget(_label);
    // Keeps the pill at the size of its contents instead of letting a column stretch it across the
    // page.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QString text() const { return _label->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_c(_fill));
    // A radius of half the height makes both ends full half circles at any scale.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (_dot != nullptr) {
      painter.setBrush(_c(_dotColor));
      // The child has no background of its own, so the circle painted here by the parent shows
      // through it.
      painter.drawEllipse(QRectF(_dot->geometry()));
    }
  }

 private:
  QRgb _fill;
  QRgb _dotColor = 0;
  QWidget* _dot = nullptr;
  QLabel* _label = nullptr;
};

// _PageHeader: the header picture as a cover background, the pill, title and line.
class _PageHeader final : public QWidget {
 public:
  _PageHeader(const Responsive& r, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("whats_new_header"));
    const double s = r.scale;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(48 * s), qRound(44 * s), qRound(48 * s), qRound(44 * s));
    column->setSpacing(qRound(12 * s));
    column->addWidget(new _Pill(QStringLiteral("Updated Jul 23, 2025"), s, AppColors::kWhatsNewHeaderPill, AppColors::kWhite,
                                false, this));
    // Shows the full version, while the feature badges use only its first two parts: for 1.4.2 the
    // title ends in v1.4.2 and a badge in v1.4.
    auto* title = _text(QStringLiteral("What's New in Ovra Dashboard v") + BuildSettings::appVersion(), 34 * s, QFont::ExtraBold, AppColors::kWhite, this, true);
    title->setObjectName(QStringLiteral("whats_new_title"));
    column->addWidget(title);
    auto* line = _text(QStringLiteral("Explore the latest features, enhancements, and improvements shipped to your clinical dashboard."),
                       16 * s, QFont::Normal, AppColors::kWhite, this, true);
    line->setObjectName(QStringLiteral("whats_new_subtitle"));
    column->addWidget(line);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The covering picture may be larger than the header, so it is cut to the widget's own area.
    painter.setClipRect(rect());
    _paintCover(painter, WhatsNewSection::cachedImage(WhatsNewSection::headerImage()), QRectF(rect()));
  }
};

// _FeatureCard: _ContentPanel on exactly 53.5 % of the width, the picture covering the rest.
class _FeatureCard final : public QWidget {
 public:
  // Shared by the height calculation, the panel's geometry and the picture's rectangle; these must
  // use the same value or text and picture would overlap or leave a gap.
  static constexpr double kContentShare = 0.535;

  // The card has no layout of its own. The panel's column lays out the text, resizeEvent() places
  // the panel, and the picture is painted rather than being a child widget.
  _FeatureCard(const WhatsNewSection::Feature& feature, const Responsive& r, QWidget* parent)
      : QWidget(parent), _image(feature.image), _radius(16 * r.scale), _shadow(10 * r.scale) {
    const double s = r.scale;
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("whats_new_content_panel"));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(qRound(36 * s), qRound(36 * s), qRound(36 * s), qRound(36 * s));
    column->setSpacing(qRound(14 * s));
    // The two parts are joined by two spaces, giving for example "New  v1.4".
    auto* badge = new _Pill(feature.badge + QStringLiteral("  ") + feature.version, s, AppColors::kWhatsNewBadgeFill,
                            AppColors::kWhatsNewBadge, true, _content);
    badge->setObjectName(QStringLiteral("whats_new_badge"));
    column->addWidget(badge);
    auto* title = _text(feature.title, 26 * s, QFont::Bold, AppColors::kWhatsNewTitle, _content, true);
    title->setObjectName(QStringLiteral("whats_new_feature_title"));
    column->addWidget(title);
    auto* description = _paragraph(feature.description, 15 * s, AppColors::kWhatsNewBody, _content);
    description->setObjectName(QStringLiteral("whats_new_feature_description"));
    column->addWidget(description);
    column->addSpacing(qRound(6 * s));
    // _StatsRow: two _StatItems with a thin divider between.
    auto* stats = new QHBoxLayout();
    stats->setSpacing(qRound(24 * s));
    stats->addWidget(_statItem(feature.firstStatValue, feature.firstStatLabel, s));
    auto* divider = new QWidget(_content);
    // Only the width is fixed, so the line grows with the height of the row; the minimum of 1
    // keeps it visible at small scales.
    divider->setFixedWidth(qMax(1, qRound(1 * s)));
    // A plain QWidget paints no background by default, so without this the divider would be
    // invisible.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, _c(AppColors::kWhatsNewDivider));
    divider->setPalette(palette);
    stats->addWidget(divider);
    stats->addWidget(_statItem(feature.secondStatValue, feature.secondStatLabel, s));
    // Takes up the spare width, keeping both figures at the left.
    stats->addStretch(1);
    column->addLayout(stats);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // Without a layout on the card itself, the page's column can learn how tall the wrapped text
  // will be only through these overrides.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The text wraps in its share of the width, not in all of it: at width 800 the column is
    // measured at 428. With a shadow of 10, another 20 is added, which cardRect() takes off again
    // as 4 above and 16 below.
    return _content->layout()->totalHeightForWidth(qRound(width * kContentShare)) + 2 * qRound(_shadow);
  }
  // The width of 800 is only a starting point; the height is derived from it so that the hint
  // agrees with heightForWidth().
  QSize sizeHint() const override { return {800, heightForWidth(800)}; }
  // The shadow falls below the card, so the card keeps the body's full width.
  QRectF cardRect() const { return QRectF(rect()).adjusted(0, _shadow * 0.4, 0, -_shadow * 1.6); }
  // Starts where the panel ends: for a card 800 wide at x 0, the picture begins at 428 and is 372
  // wide.
  QRectF imageRect() const {
    const QRectF card = cardRect();
    return QRectF(card.left() + card.width() * kContentShare, card.top(), card.width() * (1 - kContentShare), card.height());
  }
  QWidget* contentPanel() const { return _content; }

 protected:
  // Nothing else positions the panel, so it must follow the card on each resize, using the same
  // rectangle that is painted.
  void resizeEvent(QResizeEvent*) override {
    const QRectF card = cardRect();
    _content->setGeometry(QRectF(card.left(), card.top(), card.width() * kContentShare, card.height()).toRect());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardRect();
    // A soft shadow: a few widening, fading outlines.
    for (int i = 1; i <= 4; ++i) {
      // With a shadow of 10 the passes use a grow of 2.5, 5, 7.5 and 10. Each outline is drawn in
      // by half of that at the top and sides and reaches below the card by all of it, which fits
      // in the 16 left there.
      QPainterPath halo;
      const double grow = _shadow * i / 4.0;
      halo.addRoundedRect(card.adjusted(grow / 2, grow / 2, -grow / 2, grow), _radius, _radius);
      QColor shade = _c(AppColors::kWhatsNewShadow);
      // The colour is taken afresh on each pass, so the alpha is divided once by 1, 2, 3 or 4 and
      // the divisions do not add up.
      shade.setAlphaF(shade.alphaF() / i);
      painter.fillPath(halo, shade);
    }
    QPainterPath body;
    body.addRoundedRect(card, _radius, _radius);
    // Filled after the shadow so that it covers the part lying under the card. It is also what
    // shows when the picture is null.
    painter.fillPath(body, _c(AppColors::kWhite));
    // Set only now, because an earlier clip would cut off the shadow outside the card. It rounds
    // the picture's right-hand corners too.
    painter.setClipPath(body);
    _paintCover(painter, WhatsNewSection::cachedImage(_image), imageRect());
  }

 private:
  // The item is a child of the panel, so it moves with it; the caller only has to add it to the
  // row.
  QWidget* _statItem(const QString& value, const QString& caption, double s) {
    auto* item = new QWidget(_content);
    item->setObjectName(QStringLiteral("whats_new_stat"));
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(2 * s));
    auto* big = _text(value, 28 * s, QFont::ExtraBold, AppColors::kWhatsNewTitle, item);
    big->setObjectName(QStringLiteral("whats_new_stat_value"));
    column->addWidget(big);
    auto* small = _text(caption, 13 * s, QFont::Normal, AppColors::kWhatsNewBody, item);
    small->setObjectName(QStringLiteral("whats_new_stat_label"));
    column->addWidget(small);
    return item;
  }

  QString _image;
  QWidget* _content = nullptr;
  double _radius;
  double _shadow;
};

// _ComingSoonCard: translucent white with a faint border.
class _ComingSoonCard final : public QWidget {
 public:
  _ComingSoonCard(const WhatsNewSection::ComingSoonItem& item, double s, QWidget* parent) : QWidget(parent), _radius(14 * s) {
    setObjectName(QStringLiteral("whats_new_coming_soon_card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(22 * s), qRound(22 * s), qRound(22 * s), qRound(22 * s));
    column->setSpacing(qRound(10 * s));
    column->addWidget(new _Pill(QStringLiteral("Coming Soon"), s, AppColors::kWhatsNewComingBorder, AppColors::kWhite, false, this));
    auto* title = _text(item.title, 18 * s, QFont::Bold, AppColors::kWhite, this, true);
    title->setObjectName(QStringLiteral("whats_new_coming_soon_title"));
    column->addWidget(title);
    column->addWidget(_paragraph(item.description, 14 * s, AppColors::kWhatsNewComingText, this));
    // The cards in a row share one height, so spare room in a card with shorter text goes below
    // the text.
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 pixel pen is centred on its path, so half a pixel of inset keeps the whole border inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    painter.fillPath(path, _c(AppColors::kWhatsNewComingFill));
    painter.strokePath(path, QPen(_c(AppColors::kWhatsNewComingBorder), 1));
  }

 private:
  double _radius;
};

// _ComingSoonSection: the planned-features picture as a cover background.
class _ComingSoonSection final : public QWidget {
 public:
  _ComingSoonSection(const Responsive& r, QWidget* parent) : QWidget(parent), _radius(20 * r.scale) {
    setObjectName(QStringLiteral("whats_new_coming_soon"));
    const double s = r.scale;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(40 * s), qRound(40 * s), qRound(40 * s), qRound(40 * s));
    column->setSpacing(qRound(8 * s));
    column->addWidget(_text(QStringLiteral("On the roadmap"), 14 * s, QFont::DemiBold, AppColors::kWhatsNewRoadmap, this));
    column->addWidget(_text(QStringLiteral("Coming Soon"), 30 * s, QFont::ExtraBold, AppColors::kWhite, this));
    column->addSpacing(qRound(20 * s));
    auto* row = new QHBoxLayout();
    row->setSpacing(qRound(16 * s));
    // Equal stretch factors let the cards share the row's width evenly, whatever the length of
    // their texts.
    for (const auto& item : WhatsNewSection::comingSoonItems()) row->addWidget(new _ComingSoonCard(item, s, this), 1);
    column->addLayout(row);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    // The plain fill lies under the picture and remains as the background when that could not be
    // loaded, so the light text still has something behind it.
    painter.fillPath(path, _c(AppColors::kPrimaryButton));
    painter.setClipPath(path);
    _paintCover(painter, WhatsNewSection::cachedImage(WhatsNewSection::bottomCardImage()), QRectF(rect()));
  }

 private:
  double _radius;
};

// The builder handed to ResponsiveBuilder. It keeps no state between calls: each call makes a
// whole new page for the given scale, with the images still coming from the cache.
QWidget* _buildPage(QWidget* parent, const Responsive& r) {
  const double s = r.scale;
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("whats_new_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width and its text wraps, so the page scrolls only
  // vertically.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Has no parent yet; setWidget() at the end hands it to the scroll area, which then owns it.
  auto* content = new QWidget();
  content->setAutoFillBackground(true);
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, _c(AppColors::kWhatsNewBackground));
  content->setPalette(palette);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Added to the outer column, which has no margins, so the header spans the full width while the
  // body below is inset.
  column->addWidget(new _PageHeader(r, content));

  auto* body = new QVBoxLayout();
  const int side = qRound(48 * s);
  body->setContentsMargins(side, 0, side, 0);
  body->setSpacing(0);
  body->addSpacing(qRound(32 * s));
  // _SectionLabel: the rocket is drawn, so it shows where no font has the emoji.
  auto* sectionLabel = new QHBoxLayout();
  sectionLabel->setSpacing(qRound(10 * s));
  auto* rocket = new QLabel(content);
  rocket->setObjectName(QStringLiteral("whats_new_rocket"));
  const int rocketSize = qRound(26 * s);
  // Sized in device pixels to stay sharp: 26 at a ratio of 2 gives a 52 x 52 pixmap.
  QPixmap rocketPicture(QSize(rocketSize, rocketSize) * content->devicePixelRatioF());
  rocketPicture.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is changed and given to the label.
    QPainter painter(&rocketPicture);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(QStringLiteral(":/images/ic_rocket.svg")).render(&painter);
  }
  // Set after drawing, so the picture fills the device pixels and is then shown at its logical
  // size of 26 rather than 52.
  rocketPicture.setDevicePixelRatio(content->devicePixelRatioF());
  rocket->setPixmap(rocketPicture);
  sectionLabel->addWidget(rocket);
  auto* label = _text(QStringLiteral("New Features"), 22 * s, QFont::Bold, AppColors::kWhatsNewTitle, content);
  label->setObjectName(QStringLiteral("whats_new_section_label"));
  sectionLabel->addWidget(label);
  sectionLabel->addStretch(1);
  body->addLayout(sectionLabel);
  body->addSpacing(qRound(20 * s));
  int index = 0;
  for (const auto& feature : WhatsNewSection::features()) {
    auto* card = new _FeatureCard(feature, r, content);
    // Numbered from 0 in list order, so the first card is whats_new_feature_0.
    card->setObjectName(QStringLiteral("whats_new_feature_%1").arg(index++));
    body->addWidget(card);
    body->addSpacing(qRound(24 * s));
  }
  body->addWidget(new _ComingSoonSection(r, content));
  body->addSpacing(qRound(40 * s));
  column->addLayout(body);
  // Takes the leftover height when the window is taller than the page, so the sections are not
  // pulled apart.
  column->addStretch(1);
  // The layout must be in place before this call, or the content would not become visible in the
  // scroll area.
  scroll->setWidget(content);
  return scroll;
}

// "1.4" of "1.4.2": the release these notes belong to is the console's own.
QString releaseOfThisConsole() { return BuildSettings::appVersion().section(QLatin1Char('.'), 0, 1); }

}  // namespace

// Built once on the first call, so the references stay valid and the version text does not change
// while running. The strings fill Feature by position: badge, version, title, description, two
// value and label pairs, then the picture.
const QList<WhatsNewSection::Feature>& WhatsNewSection::features() {
  static const QList<Feature> list = {
      {QStringLiteral("Featured"), QStringLiteral("V") + releaseOfThisConsole(), QStringLiteral("Redesigned Home Page"),
       QStringLiteral("Your session-in-progress now has its own card at the top. Appointments, stats, and resources are "
                      "reorganised so the most important information is always front and centre. You can also book "
                      "clinical or technical training directly from home."),
       QStringLiteral("1-Click"), QStringLiteral("training booking"), QStringLiteral("Live"), QStringLiteral("session card"),
       _picture("whats_new1.svg")},
      {QStringLiteral("New"), QStringLiteral("v") + releaseOfThisConsole(), QStringLiteral("Know Where Every Patient Stands"),
       QStringLiteral("Every patient's current status is surfaced at a glance. See missed sessions, active treatments, "
                      "and alerts — without opening individual profiles. Simpler triage, faster decisions."),
       QStringLiteral("03"), QStringLiteral("missed sessions"), QStringLiteral("1-Tap"), QStringLiteral("add new patient"),
       _picture("whats_new2.svg")},
      {QStringLiteral("New"), QStringLiteral("v") + releaseOfThisConsole(), QStringLiteral("Faster Clinical Report Generation"),
       QStringLiteral("Share all the clinical detail your team needs — from progress charts to billing summaries — in a "
                      "single click. Monthly reports with personalised assessments, packaged and ready instantly."),
       QStringLiteral("1-Click"), QStringLiteral("generation"), QStringLiteral("PDF"), QStringLiteral("ready"),
       _picture("whats_new3.svg")},
      {QStringLiteral("New"), QStringLiteral("v") + releaseOfThisConsole(), QStringLiteral("Enhanced Session Tracking"),
       QStringLiteral("Track every EEG frequency in real time and see current session trends as they happen. Detailed "
                      "breakdowns surface exactly what the data shows — for both the clinician and the patient."),
       QStringLiteral("Live"), QStringLiteral("real-time data"), QStringLiteral("Complete"), QStringLiteral("session history"),
       _picture("whats_new4.svg")},
      {QStringLiteral("New"), QStringLiteral("v") + releaseOfThisConsole(), QStringLiteral("Clinical Resource Library"),
       QStringLiteral("Access standardised MRC protocols, clinical administration files, and offline reference material "
                      "— always within reach. Downloadable resources get patients started faster."),
       QStringLiteral("10+"), QStringLiteral("resources"), QStringLiteral("4"), QStringLiteral("categories"),
       _picture("whats_new5.svg")},
      {QStringLiteral("New"), QStringLiteral("v") + releaseOfThisConsole(), QStringLiteral("Smarter Patient Timeline"),
       QStringLiteral("Give patients a complete visual history of every session, report, and milestone — so they can see "
                      "exactly how far they've come and what's coming next in their treatment journey."),
       QStringLiteral("50%"), QStringLiteral("less search time"), QStringLiteral("Complete"), QStringLiteral("overview"),
       _picture("whats_new6.svg")},
      {QStringLiteral("New"), QStringLiteral("v") + releaseOfThisConsole(), QStringLiteral("Treatment Report Reminders"),
       QStringLiteral("The assistant schedules your clinical performance assessment automatically based on report "
                      "cycles, and creates a pending treatment plan with notifications and follow-up tasks."),
       QStringLiteral("Auto"), QStringLiteral("report scheduling"), QStringLiteral("5-Session"), QStringLiteral("cycles"),
       _picture("whats_new7.svg")},
  };
  return list;
}

// Also built once. Each entry becomes one card in the row, and adding one narrows the others;
// these have no pictures, so imagePaths() is unaffected.
const QList<WhatsNewSection::ComingSoonItem>& WhatsNewSection::comingSoonItems() {
  static const QList<ComingSoonItem> list = {
      {QStringLiteral("Electrode Reversal"),
       QStringLiteral("Instantly swap anode and cathode positions without restarting the session.")},
      {QStringLiteral("Real-Time EEG"),
       QStringLiteral("Live EEG readouts during the session, not just in the post-session report.")},
      {QStringLiteral("Real-Time tDCS Trends"),
       QStringLiteral("Watch stimulation current and impedance plotted live as the session runs.")},
  };
  return list;
}

QString WhatsNewSection::headerImage() { return _picture("whats_new_header.svg"); }
QString WhatsNewSection::bottomCardImage() { return _picture("whats_new_bottomcard.svg"); }

// Derived from features(), so a new feature's picture is loaded without a change here. Seven
// features give 1 + 7 + 1 = 9 paths.
QStringList WhatsNewSection::imagePaths() {
  QStringList paths{headerImage()};
  for (const auto& feature : features()) paths << feature.image;
  paths << bottomCardImage();
  return paths;
}

// Uses value() rather than operator[], which would insert an empty entry and make _loadPicture()
// take the path for loaded. The returned image shares its data and stays valid if the cache is
// cleared.
QImage WhatsNewSection::cachedImage(const QString& path) { return _imageCache().value(path); }

// A page already built will paint without pictures from its next repaint on, as a section starts
// its loading only once.
void WhatsNewSection::clearImageCache() { _imageCache().clear(); }

// Builds only the spinner page. Loading waits for the first show, so a section that is never shown
// costs no drawing.
WhatsNewSection::WhatsNewSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("whats_new_page"));
  ensureGuidanceAssets();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _stack = new QStackedWidget(this);
  layout->addWidget(_stack);
  auto* loading = new QWidget(_stack);
  loading->setObjectName(QStringLiteral("whats_new_loading"));
  loading->setAutoFillBackground(true);
  QPalette palette = loading->palette();
  palette.setColor(QPalette::Window, _c(AppColors::kWhatsNewBackground));
  loading->setPalette(palette);
  auto* centre = new QVBoxLayout(loading);
  centre->addWidget(new BusySpinner(QSizeF(40, 40), 4, _c(AppColors::kWhatsNewSpinner), loading), 0, Qt::AlignCenter);
  // The first widget added to a stack becomes the current one, so the spinner shows without a
  // further call.
  _stack->addWidget(loading);
}

void WhatsNewSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_precacheStarted) return;
  // Set before the call, since the coroutine starts running at once. Hiding and showing the page
  // again therefore does not load or build it twice.
  _precacheStarted = true;
  HomeActions::runDetached(_precacheAllImages());
}

QCoro::Task<void> WhatsNewSection::_precacheAllImages() {
  // The widget may be destroyed while a load is awaited, so until the check below only locals and
  // the shared cache are used.
  QPointer<WhatsNewSection> self(this);
  const QStringList paths = imagePaths();
  // All nine start at once; a picture that cannot be drawn still counts as finished.
  std::vector<QCoro::Task<QImage>> loads;
  loads.reserve(static_cast<size_t>(paths.size()));
  // QCoro tasks run as soon as they are created, so this loop starts the work and the next one
  // only collects it.
  for (const QString& path : paths) loads.push_back(_loadPicture(path));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    // Awaiting in list order costs no extra time: a load that has already finished returns at
    // once, so the total wait is that of the slowest.
    QImage image = co_await std::move(loads[static_cast<size_t>(i)]);
    // Null results are stored as well, which marks the path as tried.
    _imageCache().insert(paths[i], std::move(image));
  }
  // If the page has gone, the pictures stay cached for the next one; from here on members are
  // used.
  if (!self) co_return;
  _imagesReady = true;
  // Created only now, as its widgets read the cache when they paint and would not repaint for a
  // picture that came later.
  _ready = new ResponsiveBuilder(&_buildPage, _stack);
  _ready->setObjectName(QStringLiteral("whats_new_ready"));
  _stack->addWidget(_ready);
  // The page has to be in the stack before it can be made current. The spinner page stays in the
  // stack behind it.
  _stack->setCurrentWidget(_ready);
  // Comes last, so a listener finds imagesReady() true and readyPage() set.
  emit imagesReadyChanged();
}
