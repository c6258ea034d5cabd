/*
 * Draws a two-way page switch whose selection belongs to its owner. A click on the unselected pill
 * only calls the page callback; the pills change when setCurrentPage is called, which sets both
 * and does not call back. Each pill turns its flag into a fraction from 0 to 1, eased by an
 * animation when visible, and painting mixes every colour from that fraction. setScale on the box
 * resizes its own margins and hands the same factor to both pills.
 */
#include "features/sessions/widgets/page_tab_pills.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include "core/constants/theme.h"
#include "kit/widgets/local_assets.h"

namespace {
constexpr QRgb kPlainText = 0xFF6B7280;
constexpr QRgb kBoxBorder = 0xFFE4E8E6;
constexpr int kSessionLogsPage = 3;
constexpr int kSettingsPage = 4;

// Mixes each channel, alpha included, in a straight line, so t must stay within 0 and 1. From
// transparent black to an opaque colour, t = 0.5 gives alpha 0.5.
QColor _blend(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                          from.blueF() + (to.blueF() - from.blueF()) * t,
                          from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}
}  // namespace

PageTabPill::PageTabPill(const QString& iconPath, const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  _icon = new QSvgRenderer(assetResourcePath(iconPath), this);
  _fade = new QVariantAnimation(this);
  _fade->setDuration(kAnimationMs);
  // Each tick stores the fraction that paintEvent reads, so the ground and the ink move together.
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _selectedness = value.toDouble();
    update();
  });
}

void PageTabPill::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  _fade->stop();
  // Starts from the fraction shown now, not from 0 or 1, so a change in mid-fade turns back
  // without a jump.
  _fade->setStartValue(_selectedness);
  _fade->setEndValue(selected ? 1.0 : 0.0);
  // Not on screen yet: nothing to ease.
  if (isVisible()) {
    _fade->start();
  } else {
    _selectedness = selected ? 1.0 : 0.0;
  }
  updateGeometry();
  update();
}

void PageTabPill::setScale(double scale) {
  _scale = scale;
  QFont f = font();
  // The floor of 8 keeps small scales legible: at 0.5, 6.75 rounds to 7 and becomes 8.
  f.setPixelSize(qMax(8, qRound(13.5 * scale)));
  setFont(f);
  updateGeometry();
}

// Measures in the semi-bold weight even when the pill is plain, so the width stays the same when
// the selection changes. At scale 1 the width is 28 + 16 + 8 = 52 plus the text; the icon's 16
// does not scale.
QSize PageTabPill::sizeHint() const {
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(f);
  const int icon = 16;
  return {qRound(14 * _scale) * 2 + icon + qRound(8 * _scale) + metrics.horizontalAdvance(text()),
          qMax(icon, metrics.height()) + qRound(10 * _scale) * 2};
}

void PageTabPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_blend(QColor(0, 0, 0, 0), QColor::fromRgba(AppColors::kBlack), _selectedness));
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

  const QColor ink = _blend(QColor::fromRgba(kPlainText), QColor::fromRgba(AppColors::kWhite), _selectedness);
  const int icon = 16;
  // The image is sized in device pixels to stay sharp: at a ratio of 2 it holds 32 x 32 pixels and
  // still draws as 16 x 16.
  QImage tinted(QSize(icon, icon) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  tinted.setDevicePixelRatio(devicePixelRatioF());
  tinted.fill(Qt::transparent);
  {
    QPainter iconPainter(&tinted);
    _icon->render(&iconPainter, QRectF(0, 0, icon, icon));
    // SourceIn keeps the icon's alpha and replaces its colour. It needs this separate transparent
    // image, since on the widget itself it would recolour the pill's ground too.
    iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    iconPainter.fillRect(QRectF(0, 0, icon, icon), ink);
  }
  const double left = 14 * _scale;
  painter.drawImage(QPointF(left, (height() - icon) / 2.0), tinted);
  QFont f = font();
  // The weight switches at once with the flag, while the colours ease.
  f.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
  painter.setFont(f);
  painter.setPen(ink);
  painter.drawText(QRectF(left + icon + 8 * _scale, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

PageTabPills::PageTabPills(int currentPage, std::function<void(int)> onChangePage, QWidget* parent)
    : QWidget(parent), _onChangePage(std::move(onChangePage)) {
  auto* row = new QHBoxLayout(this);
  _sessionLogs = new PageTabPill(QStringLiteral(":/icons/session_log_icon.svg"), QStringLiteral("Session Logs"), this);
  _sessionLogs->setObjectName(QStringLiteral("sessionLogsPill"));
  _settings = new PageTabPill(QStringLiteral(":/icons/setting_icon.svg"), QStringLiteral("Settings"), this);
  _settings->setObjectName(QStringLiteral("settingsPill"));
  row->addWidget(_sessionLogs);
  row->addWidget(_settings);
  // The selected pill does nothing.
  connect(_sessionLogs, &QAbstractButton::clicked, this, [this] {
    if (!_sessionLogs->isSelected() && _onChangePage) _onChangePage(kSessionLogsPage);
  });
  connect(_settings, &QAbstractButton::clicked, this, [this] {
    if (!_settings->isSelected() && _onChangePage) _onChangePage(kSettingsPage);
  });
  // Runs after both pills and the row exist, because setScale reaches for all three.
  setScale(1);
  setCurrentPage(currentPage);
}

void PageTabPills::setCurrentPage(int page) {
  _sessionLogs->setSelected(page == kSessionLogsPage);
  // Every page other than the session logs selects Settings, so one pill is selected at all times;
  // page 0 also lands here.
  _settings->setSelected(page != kSessionLogsPage);
}

void PageTabPills::setScale(double scale) {
  _scale = scale;
  const int pad = qRound(4 * scale);
  layout()->setContentsMargins(pad, pad, pad, pad);
  layout()->setSpacing(pad);
  _sessionLogs->setScale(scale);
  _settings->setScale(scale);
  update();
}

void PageTabPills::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(kBoxBorder), 1));
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  const double radius = 14 * _scale;
  // The half-pixel inset centres the 1-pixel outline on pixels inside the widget, so no edge is
  // cut off.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
