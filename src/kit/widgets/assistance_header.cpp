/*
 * Shows a page title beside two pills that switch pages. A click on the unselected pill only calls
 * onChangePage; the selection moves when setCurrentPage is called, which selects one pill and
 * deselects the other. In a pill, _selected sets the ink and font weight at once, while _fill runs
 * between 0 and 1 to fade the black background. Fonts, margins and fixed sizes are worked out
 * together in the design::follow callback.
 */
#include "kit/widgets/assistance_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/rounded_fill.h"

AssistancePill::AssistancePill(const QString& iconAsset, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _iconAsset(iconAsset) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(kAnimationMs);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _fill = value.toDouble();
    update();
  });
}

void AssistancePill::setSelected(bool selected, bool animate) {
  // _initialised lets the first call through even when it asks for the unselected state that
  // _selected already holds.
  if (selected == _selected && _initialised) return;
  _selected = selected;
  _initialised = true;
  setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Must come before _fill is set below, or a running fade would overwrite it with its next value.
  _animation->stop();
  if (animate && isVisible()) {
    // Starts from the present fill, so a pill switched back at 0.4 fades on from 0.4 without a
    // jump.
    _animation->setStartValue(_fill);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
  } else {
    _fill = selected ? 1.0 : 0.0;
  }
  updateGeometry();
  update();
}

QSize AssistancePill::sizeHint() const {
  // Measured at the selected weight of 600 even while the label is drawn at 400, so the size is
  // the same in both states and a switch shifts nothing.
  const QFontMetrics metrics(fieldFont(design::sp(15), 600));
  // The icon, the gap of 8, the label and a padding of 18 at each end: at scale 1 a label 100 wide
  // gives 162.
  const int width = qRound(design::w(18) + design::w(8) + metrics.horizontalAdvance(text()) + 2 * design::w(18));
  // At scale 1 the height stays 42 until the font is taller than 34, then grows with it so that
  // the text still fits.
  return {width, std::max(qRound(design::h(42)), metrics.height() + qRound(design::h(8)))};
}

void AssistancePill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = design::r(10);
  if (_fill > 0) {
    QColor black = QColor::fromRgba(AppColors::kBlack);
    black.setAlphaF(_fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black);
    painter.drawRoundedRect(box, radius, radius);
  }
  const QColor ink = QColor::fromRgba(_selected ? AppColors::kWhite : AppColors::kPillUnselected);
  const double icon = design::w(18);
  const double left = design::w(18);
  _paintIcon(painter, QRectF(left, (height() - icon) / 2, icon, icon), ink);
  painter.setPen(ink);
  painter.setFont(fieldFont(design::sp(15), _selected ? 600 : 400));
  painter.drawText(QRectF(left + icon + design::w(8), 0, width() - left - icon - design::w(8), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

void AssistancePill::_paintIcon(QPainter& painter, const QRectF& target, const QColor& ink) {
  const QSize side(qMax(1, qRound(target.width())), qMax(1, qRound(target.height())));
  // The tinted icon is kept until its ink or size changes, so the frames of a fade reuse it
  // instead of loading and rendering the SVG each time.
  if (_tintedFor != ink || _tinted.size() != side) {
    _tinted = QImage(side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tinting below depends on the alpha found here.
    _tinted.fill(Qt::transparent);
    QPainter tint(&_tinted);
    tint.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(assetResourcePath(_iconAsset)).render(&tint, QRectF(QPointF(0, 0), QSizeF(side)));
    // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG serves as a
    // stencil whatever its own colours are.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(_tinted.rect(), ink);
    _tintedFor = ink;
  }
  painter.drawImage(target.topLeft(), _tinted);
}

AssistanceHeader::AssistanceHeader(const QString& title, Pages pages, int currentPage,
                                   std::function<void(int)> onChangePage, QWidget* parent)
    : QWidget(parent), _pages(pages) {
  setObjectName(QStringLiteral("assistance_header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  auto* small = new QLabel(QStringLiteral("ASSISTANCE"), this);
  small->setObjectName(QStringLiteral("assistance_header_group"));
  setFieldTextColor(small, QColor::fromRgba(AppColors::kSubtleText));
  _title = new QLabel(title, this);
  _title->setObjectName(QStringLiteral("assistance_header_title"));
  setFieldTextColor(_title, QColor::fromRgba(AppColors::kValueText));
  titles->addWidget(small);
  titles->addWidget(_title);
  row->addLayout(titles);
  row->addStretch(1);

  auto* frame = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(12), this);
  frame->setObjectName(QStringLiteral("assistance_page_pills"));
  auto* pills = new QHBoxLayout(frame);
  _sessionLogs = new AssistancePill(QStringLiteral("assets/images/sessions_logs.svg"), QStringLiteral("Session Logs"), frame);
  _sessionLogs->setObjectName(QStringLiteral("assistance_pill_session_logs"));
  _settings = new AssistancePill(QStringLiteral("assets/images/ic_setting.svg"), QStringLiteral("Settings"), frame);
  _settings->setObjectName(QStringLiteral("assistance_pill_settings"));
  pills->addWidget(_sessionLogs);
  pills->addWidget(_settings);
  row->addWidget(frame, 0, Qt::AlignVCenter);
  const auto ask = [this, onChangePage](AssistancePill* pill, int page) {
    // The selection is read at the time of the click, so the pill of the page shown stays silent.
    // An empty onChangePage is allowed and makes clicks do nothing.
    connect(pill, &QAbstractButton::clicked, this, [pill, page, onChangePage] {
      if (!pill->isSelected() && onChangePage) onChangePage(page);
    });
  };
  ask(_sessionLogs, _pages.sessionLogs);
  ask(_settings, _pages.settings);
  // Sets the opening state without a fade, once both pills exist.
  setCurrentPage(currentPage, false);

  design::follow(this, [this, small, pills, frame] {
    QFont group = fieldFont(design::sp(13), 600);
    group.setLetterSpacing(QFont::AbsoluteSpacing, design::w(1));
    small->setFont(group);
    _title->setFont(fieldFont(design::sp(28), 700));
    const int pad = qRound(design::w(4));
    pills->setContentsMargins(pad, pad, pad, pad);
    pills->setSpacing(pad);
    // Fixed to the labels' widths at this scale, the frame with them.
    for (AssistancePill* pill : {_sessionLogs, _settings}) pill->setFixedSize(pill->sizeHint());
    // The order matters here: the pills get their sizes first, then the layout drops its cached
    // hint, and only then is the frame fixed to the new total, margins included.
    pills->invalidate();
    frame->setFixedSize(pills->totalSizeHint());
  });
}

// A pill already in the wanted state returns early, so repeating a page neither restarts nor cuts
// short a running fade.
void AssistanceHeader::setCurrentPage(int page, bool animate) {
  const bool logs = page == _pages.sessionLogs;
  _sessionLogs->setSelected(logs, animate);
  _settings->setSelected(!logs, animate);
}
