/*
 * Fills the right side of the home page with a card of four statistics, switchable between all
 * time and this month, and two banners that open PDF documents. rebuildOverview is the single
 * place that fills the card: construction, a click on the switch and DoctorController's
 * statsChanged all end there, and it throws the old content away before building placeholders, an
 * error text or the figures. The small widgets above it paint themselves and hold no state of the
 * section, except that the placeholders share its pulse animation. The banners are built once and
 * keep their document address.
 */
#include "features/home/screens/home_right_section.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <optional>

#include "core/constants/build_settings.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"
#include "core/utils/registry.h"
#include "state/home/home_right_section_controller.h"
#include "features/home/widgets/overview_stats.h"
#include "features/home/widgets/resource_pdf_dialog.h"
#include "state/doctor_controller.h"
#include "kit/widgets/navigator.h"

namespace {
// Written as alpha, red, green, blue. The paint code uses QColor::fromRgba, which honours the
// alpha byte, so a colour without the leading FF would come out transparent.
constexpr QRgb kTile = 0xFFF5F6F8;
constexpr QRgb kLabel = 0xFF6B7280;
constexpr QRgb kValue = 0xFF111827;
constexpr QRgb kUp = 0xFF16A34A;
constexpr QRgb kDown = 0xFFDC2626;
constexpr QRgb kCapsule = 0xFFF1F2F4;
constexpr QRgb kDark = 0xFF18292E;
constexpr QRgb kErrorRed = 0xFFDC2626;

QLabel* text(const QString& value, double size, QFont::Weight weight, QRgb colour, QWidget* parent) {
  return makeScaledLabel(value, size, weight, colour, parent);
}

// A rounded rectangle in one colour, the base of the cards and of the switch. The radius is kept
// in design units and scaled while painting, so a change of scale needs no more than a repaint.
class Panel final : public QWidget {
 public:
  Panel(QRgb fill, double radius, QWidget* parent) : QWidget(parent), _fill(fill), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_fill));
    painter.drawRoundedRect(QRectF(rect()), design::r(_radius), design::r(_radius));
  }

 private:
  QRgb _fill;
  double _radius;
};

// The pill under a value: a trend arrow and the percent on an 8% tint.
class Badge final : public QWidget {
 public:
  Badge(OverviewStats::Change change, QWidget* parent) : QWidget(parent), _change(change) {
    setObjectName(QStringLiteral("overview_badge"));
    // The text lives in a dynamic property, which both the width below and paintEvent read back. A
    // percent of 12 is stored as "12%".
    setProperty("text", QString::number(change.percent) + QLatin1Char('%'));
    setProperty("up", change.up);
    design::follow(this, [this] {
      // The font has to be set before the width is measured, since fontMetrics goes by the
      // widget's current font.
      setFont(fieldFont(design::sp(12), QFont::DemiBold, font().family()));
      setFixedSize(fontMetrics().horizontalAdvance(property("text").toString()) + qRound(design::w(30)),
                   qRound(design::h(24)));
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = QColor::fromRgba(_change.up ? kUp : kDown);
    QColor tint = colour;
    tint.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double x = design::w(8);
    const double mid = height() / 2.0;
    // The arrow's unit is a fifth of the height. At a height of 20 it is 4, so a rise starts 4
    // below the middle, climbs to it, dips to 1.6 below and ends 4 above. A fall is the same line
    // mirrored.
    const double a = height() * 0.2;
    QPainterPath trend;
    if (_change.up) {
      trend.moveTo(x, mid + a);
      trend.lineTo(x + a, mid);
      trend.lineTo(x + 2 * a, mid + a * 0.4);
      trend.lineTo(x + 3 * a, mid - a);
    } else {
      trend.moveTo(x, mid - a);
      trend.lineTo(x + a, mid);
      trend.lineTo(x + 2 * a, mid - a * 0.4);
      trend.lineTo(x + 3 * a, mid + a);
    }
    painter.drawPath(trend);
    // The text starts to the right of the arrow: at a scale of one the pill is 24 high, the arrow
    // takes 8 to 22.4 and the text begins at 26.4, which fits the 30 units added to the text's
    // width in the constructor. The rectangle reaches past the widget, but left alignment keeps
    // that from shifting the text.
    painter.drawText(QRectF(x + 3 * a + design::w(4), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     property("text").toString());
  }

 private:
  OverviewStats::Change _change;
};

// One of the switch's two options.
class ToggleOption final : public QAbstractButton {
 public:
  ToggleOption(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    // The two options are in no exclusive group, so a click on the checked one unchecks it. The
    // section's click handler runs after that and sets both states again in rebuildOverview.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    followDesignFont(this, 13, QFont::Medium);
  }
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()) + qRound(design::w(28)), qRound(design::h(32))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An unchecked option paints no background, so the grey capsule behind it shows through.
    if (isChecked()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kDark));
      painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    painter.setPen(isChecked() ? QColor(Qt::white) : QColor::fromRgba(kLabel));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

// A white capsule in the banner's dark colour.
class ExploreButton final : public QAbstractButton {
 public:
  // The banner passes its gradient's end colour as ink, which ties the label to the banner it sits
  // on.
  ExploreButton(QRgb ink, QWidget* parent) : QAbstractButton(parent), _ink(ink) {
    setText(QStringLiteral("Explore"));
    setCursor(Qt::PointingHandCursor);
    followDesignFont(this, 14, QFont::DemiBold);
  }
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()) + qRound(design::w(40)), qRound(design::h(38))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(QColor::fromRgba(_ink));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QRgb _ink;
};

// Builds one tile: the caption at the top, the figure with its optional suffix at the bottom left
// and the badge at the bottom right. The index goes into the object name and matches the tile's
// place in the grid, row by row from 0 to 3. The caller puts the returned card into a layout.
QWidget* statCard(const QString& label, const QString& value, const QString& suffix,
                  std::optional<OverviewStats::Change> change, int index, QWidget* parent) {
  auto* card = new Panel(kTile, 14, parent);
  card->setObjectName(QStringLiteral("overview_stat_%1").arg(index));
  auto* column = new QVBoxLayout(card);
  design::follow(card, [column] {
    const int pad = qRound(design::r(14));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(qRound(design::h(6)));
  });
  auto* caption = text(label, 13, QFont::Normal, kLabel, card);
  caption->setObjectName(QStringLiteral("overview_stat_label"));
  column->addWidget(caption);
  // Takes up the spare height, which keeps the figures at the bottom even if the captions differ
  // in length.
  column->addStretch(1);
  auto* line = new QHBoxLayout();
  design::follow(card, [line] { line->setSpacing(qRound(design::w(6))); });
  auto* figure = text(value, 26, QFont::Bold, kValue, card);
  figure->setObjectName(QStringLiteral("overview_stat_value"));
  line->addWidget(figure, 0, Qt::AlignBottom);
  // An empty suffix gets no label at all, so it adds no extra spacing to the line.
  if (!suffix.isEmpty()) {
    auto* plus = text(suffix, 15, QFont::Bold, kValue, card);
    plus->setObjectName(QStringLiteral("overview_stat_suffix"));
    line->addWidget(plus, 0, Qt::AlignBottom);
  }
  line->addStretch(1);
  // Two conditions: there has to be a change, and showsBadge has to accept it. Otherwise the line
  // ends with the stretch.
  if (change && OverviewStats::showsBadge(*change)) line->addWidget(new Badge(*change, card), 0, Qt::AlignVCenter);
  column->addLayout(line);
  // The value shrinks until the line fits the card.
  card->setMinimumWidth(0);
  return card;
}

// A tile of three bars whose grey swings with the section's pulse.
class ShimmerCard final : public QWidget {
 public:
  // The pulse belongs to the section and is shared by the placeholders, so it must outlive them:
  // paintEvent reads it without a check.
  ShimmerCard(QVariantAnimation* pulse, QWidget* parent) : QWidget(parent), _pulse(pulse) {
    setObjectName(QStringLiteral("overview_placeholder"));
    // update has several overloads, and qOverload<> picks the one without parameters. The colour
    // the signal carries is dropped and read again in paintEvent.
    connect(pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kTile));
    painter.drawRoundedRect(QRectF(rect()), design::r(14), design::r(14));
    painter.setBrush(_pulse->currentValue().value<QColor>());
    const double pad = design::r(14);
    // The bars are shares of the width inside the padding. With 200 there, the caption bar takes
    // 120, the figure bar 90 and the badge bar 60, so the lower two leave 50 between them.
    const double w = width() - 2 * pad;
    painter.drawRoundedRect(QRectF(pad, pad, w * 0.6, design::h(12)), 4, 4);
    painter.drawRoundedRect(QRectF(pad, height() - pad - design::h(26), w * 0.45, design::h(26)), 6, 6);
    painter.drawRoundedRect(QRectF(width() - pad - w * 0.3, height() - pad - design::h(20), w * 0.3, design::h(20)),
                            10, 10);
  }

 private:
  QVariantAnimation* _pulse;
};

// A rounded card with a gradient from the top left to the bottom right corner. The gradient is
// made anew in each paint because its end points depend on the current size.
class Banner final : public QWidget {
 public:
  Banner(QRgb start, QRgb end, QWidget* parent) : QWidget(parent), _start(start), _end(end) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(_start));
    gradient.setColorAt(1, QColor::fromRgba(_end));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), design::r(20), design::r(20));
  }

 private:
  QRgb _start;
  QRgb _end;
};

// Our own document picture: a sheet with a folded corner and lines of text.
class DocumentPicture final : public QWidget {
 public:
  explicit DocumentPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("protocol_document_picture"));
    design::follow(this, [this] { setFixedSize(qRound(design::r(58)), qRound(design::r(72))); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is in plain pixels while the widget's size is scaled. At 58 by 72 the sheet is 50
    // by 68, and its fold is 15.
    const QRectF sheet = QRectF(rect()).adjusted(4, 2, -4, -2);
    const double fold = sheet.width() * 0.3;
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawPath(page);
    painter.setBrush(QColor(255, 255, 255, 140));
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    corner.closeSubpath();
    painter.drawPath(corner);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
      // Spreads four lines over the height below the fold. For a sheet 68 high with a fold of 15
      // the step is 9.75, so the lines lie at 23, 32.75, 42.5 and 52.25 from its top. The last one
      // stops 18 short of the right edge instead of 7, like the end of a paragraph.
      const double y = sheet.top() + fold + 8 + i * (sheet.height() - fold - 14) / 4;
      painter.drawLine(QPointF(sheet.left() + 7, y), QPointF(sheet.right() - (i == 3 ? 18 : 7), y));
    }
  }
};

// Finds the window for a dialog: that of the navigator's top widget, or that of the fallback when
// there is no navigator or nothing on it. The fallback must not be null; window() then yields at
// least the widget itself.
QWidget* rootWindow(QWidget* fallback) {
  const Navigator* navigator = Navigator::root();
  QWidget* top = navigator != nullptr ? navigator->top() : nullptr;
  return top != nullptr ? top->window() : fallback->window();
}
}  // namespace

// Joins host and path with a single slash, however many the configured host ends with: "docs//"
// and "a.pdf" give "docs/a.pdf". The path is taken as it is and should not begin with a slash.
QString HomeRightSection::documentAddress(const QString& path) {
  QString host = BuildSettings::clinicalDocsUrl();
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  return host + QLatin1Char('/') + path;
}

HomeRightSection::HomeRightSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_right_section"));
  Registry::instance().ensure<HomeRightSectionController>();
  auto* column = new QVBoxLayout(this);

  _overview = new Panel(0xFFFFFFFF, 24, this);
  _overview->setObjectName(QStringLiteral("spotlight_overview_card"));
  auto* overviewColumn = new QVBoxLayout(_overview);
  auto* header = new QHBoxLayout();
  auto* title = text(QStringLiteral("Overview"), 20, QFont::DemiBold, kValue, _overview);
  title->setObjectName(QStringLiteral("overview_title"));
  header->addWidget(title, 1);
  auto* capsule = new Panel(kCapsule, 18, _overview);
  capsule->setObjectName(QStringLiteral("overview_toggle"));
  auto* options = new QHBoxLayout(capsule);
  options->setContentsMargins(3, 3, 3, 3);
  options->setSpacing(0);
  _total = new ToggleOption(QStringLiteral("Total"), capsule);
  _total->setObjectName(QStringLiteral("overview_total"));
  _month = new ToggleOption(QStringLiteral("This Month"), capsule);
  _month->setObjectName(QStringLiteral("overview_this_month"));
  options->addWidget(_total);
  options->addWidget(_month);
  // Both handlers name the view they want instead of flipping the current one, so clicking the
  // same option twice does no harm.
  connect(_total, &QAbstractButton::clicked, this, [this] { setShowTotal(true); });
  connect(_month, &QAbstractButton::clicked, this, [this] { setShowTotal(false); });
  header->addWidget(capsule, 0, Qt::AlignVCenter);
  overviewColumn->addLayout(header);
  // The part below the header gets a widget of its own, so that rebuildOverview can empty its grid
  // and leave the title and the switch in place.
  _content = new QWidget(_overview);
  auto* grid = new QGridLayout(_content);
  grid->setContentsMargins(0, 0, 0, 0);
  overviewColumn->addWidget(_content, 1);
  column->addWidget(_overview, 5);

  auto* banners = new QWidget(this);
  banners->setObjectName(QStringLiteral("spotlight_protocol_guidelines_cards"));
  auto* bannerColumn = new QVBoxLayout(banners);
  bannerColumn->setContentsMargins(0, 0, 0, 0);
  bannerColumn->addWidget(
      _banner(QStringLiteral("tDCS Protocols"),
              QStringLiteral("Standardized treatment protocols for different clinical conditions and therapy stages."),
              QStringLiteral("Protocols by Condition"), 0xFF3B82F6, 0xFF1E3A8A,
              documentAddress(QStringLiteral("doctor-blogs/tDCS-Protocols-2.pdf")), "protocol_banner_protocols"),
      1);
  bannerColumn->addWidget(
      _banner(QStringLiteral("Device Safety Guidelines"),
              QStringLiteral("Essential safety recommendations and burn prevention guidelines for safe ovra sessions."),
              QStringLiteral("Pre & Post Session"), 0xFF22C55E, 0xFF166534,
              documentAddress(QStringLiteral("doctor-blogs/Burn-Prevention-2.pdf")), "protocol_banner_safety"),
      1);
  column->addWidget(banners, 6);
  // The layouts are captured as pointers and belong to this section's widgets, and the callback is
  // registered for the section itself. New layouts that need scaled margins or spacing can join
  // here.
  design::follow(this, [=] {
    column->setContentsMargins(0, 0, 0, qRound(design::h(92)));
    column->setSpacing(qRound(design::h(20)));
    const int pad = qRound(design::r(20));
    overviewColumn->setContentsMargins(pad, pad, pad, pad);
    overviewColumn->setSpacing(qRound(design::h(14)));
    grid->setSpacing(qRound(design::r(12)));
    bannerColumn->setSpacing(qRound(design::h(20)));
  });

  // Without the controller there is nothing to listen to, and rebuildOverview shows the error
  // text.
  if (auto* doctor = Registry::instance().find<DoctorController>()) {
    connect(doctor, &DoctorController::statsChanged, this, &HomeRightSection::rebuildOverview);
  }
  // The card's first content. The home screen asks for the statistics after its first show event,
  // so this call may find none yet.
  rebuildOverview();
}

// Rebuilds even when the view stays the same, because the click may have unchecked the option that
// should stay checked.
void HomeRightSection::setShowTotal(bool total) {
  _showTotal = total;
  rebuildOverview();
}

// Replaces the card's content with one of three states, tested in this order: loading, failed,
// loaded. Loading comes first, so an old error or old figures do not show while new ones are on
// their way. The whole grid is rebuilt on each call, so pointers to its widgets must not be kept.
void HomeRightSection::rebuildOverview() {
  _total->setChecked(_showTotal);
  _month->setChecked(!_showTotal);
  // The cast is unchecked and relies on the constructor giving _content a grid layout.
  auto* grid = static_cast<QGridLayout*>(_content->layout());
  while (QLayoutItem* item = grid->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      // Out of the tree at once, so nothing finds the old figures before they go.
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    // takeAt hands the item over to the caller, and deleting it does not delete the widget it
    // held; that is why the widget is dealt with separately above.
    delete item;
  }
  auto* doctor = Registry::instance().find<DoctorController>();
  const bool loading = doctor != nullptr && doctor->isStatsLoading();
  if (loading) {
    // Kept across rebuilds during the same loading phase, so a click on the switch does not start
    // the animation over.
    if (_pulse == nullptr) {
      _pulse = new QVariantAnimation(this);
      _pulse->setStartValue(QColor(0xE5, 0xE7, 0xEB));
      _pulse->setEndValue(QColor(0xF3, 0xF4, 0xF6));
      _pulse->setDuration(kPulseMs);
      _pulse->setLoopCount(-1);
      // Back and forth: forward, then the same way back.
      connect(_pulse, &QVariantAnimation::currentLoopChanged, _pulse, [this](int loop) {
        _pulse->setDirection(loop % 2 == 0 ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
      });
      _pulse->start();
    }
    // Row i / 2 and column i % 2 put 0 to 3 at the same places as the four cards below.
    for (int i = 0; i < 4; ++i) grid->addWidget(new ShimmerCard(_pulse, _content), i / 2, i % 2);
    return;
  }
  // The placeholders were queued for deletion in the loop above, before the pulse is, so none of
  // them is left with a dangling pointer. Clearing the member lets the next loading phase create a
  // new animation.
  if (_pulse != nullptr) {
    _pulse->stop();
    _pulse->deleteLater();
    _pulse = nullptr;
  }
  // Statistics that are missing without a reported error count as a failure too. Past this check
  // both the controller and its statistics are there, which the code below relies on.
  if (doctor == nullptr || doctor->hasStatsError() || !doctor->stats()) {
    const QString message = doctor != nullptr ? doctor->statsErrorMessage() : QString();
    auto* error = text(message.isEmpty() ? QStringLiteral("Failed to load statistics") : message, 15, QFont::Normal,
                       kErrorRed, _content);
    error->setObjectName(QStringLiteral("overview_error"));
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    // Spans both rows and columns, so that the message is centred in the whole area.
    grid->addWidget(error, 0, 0, 2, 2);
    return;
  }
  const DoctorStat::Data& d = doctor->stats()->data;
  // The switch picks the figure but not the badge. With 120 sessions in total, 12 this month and
  // 10 in the month before, the card shows 120 or 12, and in both views the badge compares 12 with
  // 10.
  const bool total = _showTotal;
  using OverviewStats::percentChangeVsPrevMonth;
  // The minutes come back split in two, the value and a suffix, which statCard sets in different
  // sizes.
  const OverviewStats::Hours hours = OverviewStats::formatTdcsMinutes(total ? d.tdcsTotalMinutes : d.tdcsThisMonthMinutes);
  // Shows averages as whole numbers, halves away from zero: 3.5 becomes 4 and 2.4 becomes 2. The
  // badge is worked out from the unrounded averages, so it can report a change while the figure
  // looks the same.
  const auto round = [](double v) { return QString::number(static_cast<qint64>(std::llround(v))); };
  grid->addWidget(statCard(QStringLiteral("Completed\nSessions"),
                           QString::number(total ? d.totalCompletedSessions : d.thisMonthCompletedSessions), {},
                           percentChangeVsPrevMonth(d.thisMonthCompletedSessions, d.prevMonthCompletedSessions), 0,
                           _content),
                  0, 0);
  grid->addWidget(statCard(QStringLiteral("Patients\nIn - Care"),
                           QString::number(total ? d.totalPatients : d.thisMonthActivePatients), {},
                           percentChangeVsPrevMonth(d.thisMonthActivePatients, d.prevMonthActivePatients), 1, _content),
                  0, 1);
  grid->addWidget(statCard(QStringLiteral("Avg. Sessions /\nPatient"),
                           round(total ? d.averageSessionsPerPatient : d.thisMonthAverageSessionsPerPatient), {},
                           percentChangeVsPrevMonth(d.thisMonthAverageSessionsPerPatient,
                                                    d.prevMonthAverageSessionsPerPatient),
                           2, _content),
                  1, 0);
  grid->addWidget(statCard(QStringLiteral("tDCS Hours\nDelivered"), hours.value, hours.suffix,
                           percentChangeVsPrevMonth(d.tdcsThisMonthMinutes, d.tdcsPrevMonthMinutes), 3, _content),
                  1, 1);
}

// Builds one banner: heading, description and picture at the top, the button and the tag at the
// bottom. The key becomes the object name, and the address is also kept as a property, where it
// can be read without a click.
QWidget* HomeRightSection::_banner(const QString& title, const QString& description, const QString& tag, QRgb start,
                                   QRgb end, const QString& address, const char* key) {
  auto* banner = new Banner(start, end, this);
  banner->setObjectName(QString::fromLatin1(key));
  banner->setProperty("address", address);
  auto* column = new QVBoxLayout(banner);
  auto* top = new QHBoxLayout();
  auto* texts = new QVBoxLayout();
  design::follow(banner, [column, texts] {
    const int pad = qRound(design::r(20));
    column->setContentsMargins(pad, pad, pad, pad);
    texts->setSpacing(qRound(design::h(6)));
  });
  auto* heading = text(title, 20, QFont::DemiBold, 0xFFFFFFFF, banner);
  heading->setObjectName(QStringLiteral("protocol_banner_title"));
  texts->addWidget(heading);
  // The first byte is the alpha: 0xD9 is 217 of 255, white at about 85%. The tag below uses 0xCC,
  // which is 80%, so both stay behind the heading.
  auto* body = text(description, 13, QFont::Normal, 0xD9FFFFFF, banner);
  body->setWordWrap(true);
  texts->addWidget(body);
  texts->addStretch(1);
  top->addLayout(texts, 1);
  top->addWidget(new DocumentPicture(banner), 0, Qt::AlignTop);
  column->addLayout(top, 1);
  auto* bottom = new QHBoxLayout();
  // Takes the end colour of the gradient, the darker of the two in both banners, so the label
  // stands out on the white capsule.
  auto* explore = new ExploreButton(end, banner);
  explore->setObjectName(QStringLiteral("protocol_banner_explore"));
  bottom->addWidget(explore);
  bottom->addStretch(1);
  auto* label = text(tag, 13, QFont::Medium, 0xCCFFFFFF, banner);
  bottom->addWidget(label);
  column->addLayout(bottom);
  // Title and address are captured by copy, since the parameters are gone by the time of a click.
  // The window is looked up at the click as well, because the section may not be in its final
  // window while it is being built.
  connect(explore, &QAbstractButton::clicked, this, [this, title, address] {
    ResourcePdfDialog::show(rootWindow(this), title, address);
  });
  return banner;
}
