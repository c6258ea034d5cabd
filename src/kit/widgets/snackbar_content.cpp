/*
 * Builds and paints a snack's card and the icon inside it. The constructor takes the frame and its
 * column from setUpSnackCard, then fills the column with a row of icon, text and close cross, and
 * an optional bar below. Painting is separate: paintEvent passes the widget and the stored scale
 * to paintSnackCard, which draws the background beneath the child widgets. accentOf maps the snack
 * type to the colour that strip, icon and bar have in common.
 */
#include "kit/widgets/snackbar_content.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "kit/widgets/close_cross_button.h"

QColor SnackbarContent::accentOf(SnackType type) {
  switch (type) {
    case SnackType::success: return QColor::fromRgba(AppColors::kSuccess);
    case SnackType::warning: return QColor::fromRgba(AppColors::kWarning);
    case SnackType::error: return QColor::fromRgba(AppColors::kError);
    case SnackType::info: return QColor::fromRgba(AppColors::kInfo);
  }
  // Covers a value outside the four cases, for instance one cast from an integer; with no default
  // label, compilers can still warn when a new type is left out.
  return QColor::fromRgba(AppColors::kInfo);
}

SnackbarContent::SnackbarContent(const SnackRequest& request, double scale, QWidget* parent)
    : QWidget(parent), _type(request.type), _scale(scale) {
  setObjectName(QStringLiteral("snackbar_content"));
  auto* column = setUpSnackCard(this, scale);

  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  auto* icon = new SnackIcon(_type, 24 * scale, this);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(qRound(12 * scale));

  _text = new QLabel(request.text, this);
  _text->setObjectName(QStringLiteral("snackbar_text"));
  _text->setWordWrap(true);
  // Shows markup in the message as typed; the label would otherwise guess the format from the
  // text.
  _text->setTextFormat(Qt::PlainText);
  QFont font = _text->font();
  // The size stays within 8 to 56 pixels: scale 0.5 gives 7, raised to 8, and scale 5 gives 70,
  // cut to 56.
  font.setPixelSize(qMax(1, qRound(std::clamp(14 * scale, 8.0, 56.0))));
  _text->setFont(font);
  QPalette palette = _text->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kSnackText));
  _text->setPalette(palette);
  row->addWidget(_text, 1);
  row->addSpacing(qRound(8 * scale));

  auto* close = new CloseCrossButton(20 * scale, QColor::fromRgba(AppColors::kSnackClose), 4 * scale, this);
  close->setObjectName(QStringLiteral("snackbar_close"));
  connect(close, &QAbstractButton::clicked, this, &SnackbarContent::closeRequested);
  row->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(row);

  // Without the bar the pointer stays null, which is what showsProgressBar tests.
  if (request.showProgressBar) {
    column->addSpacing(qRound(10 * scale));
    _progressBar = new QProgressBar(this);
    _progressBar->setObjectName(QStringLiteral("snackbar_progress"));
    // Equal limits of 0 switch QProgressBar to its busy animation, so no value is set.
    _progressBar->setRange(0, 0);
    _progressBar->setTextVisible(false);
    _progressBar->setFixedHeight(qMax(2, qRound(4 * scale)));
    QPalette barPalette = _progressBar->palette();
    QColor track = QColor::fromRgba(AppColors::kProgressTrack);
    track.setAlphaF(0.5);
    barPalette.setColor(QPalette::Base, track);
    barPalette.setColor(QPalette::Window, track);
    barPalette.setColor(QPalette::Highlight, accentOf(_type));
    _progressBar->setPalette(barPalette);
    column->addWidget(_progressBar);
  }
}

QString SnackbarContent::text() const { return _text->text(); }

QVBoxLayout* setUpSnackCard(QWidget* card, double scale) {
  // Leaves the area outside the rounded outline unpainted, so the corners show what lies behind
  // the card.
  card->setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setColor(QColor(0, 0, 0, qRound(255 * 0.08)));
  shadow->setOffset(0, 4);
  shadow->setBlurRadius(12);
  card->setGraphicsEffect(shadow);

  // Installs itself as the card's layout, so the card must not have one yet; at scale 1 the
  // margins are 20, 14, 16 and 14.
  auto* column = new QVBoxLayout(card);
  // The strip takes 4 × scale of the left edge; content starts 16 × scale after it.
  column->setContentsMargins(qRound((4 + 16) * scale), qRound(14 * scale), qRound(16 * scale), qRound(14 * scale));
  column->setSpacing(0);
  return column;
}

void paintSnackCard(QWidget* card, double scale, const QColor& accent) {
  QPainter painter(card);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = card->rect();
  const double radius = 10 * scale;
  QPainterPath cardPath;
  cardPath.addRoundedRect(area, radius, radius);
  painter.fillPath(cardPath, Qt::white);
  // Rounded on its left corners only, by the card's outline.
  painter.setClipPath(cardPath);
  // At scale 1 the strip is 4 wide and the corner radius 10, so an unclipped rectangle would stick
  // out past the curve.
  painter.fillRect(QRectF(area.left(), area.top(), 4 * scale, area.height()), accent);
}

void SnackbarContent::paintEvent(QPaintEvent*) { paintSnackCard(this, _scale, accentOf(_type)); }

SnackIcon::SnackIcon(SnackType type, double size, QWidget* parent) : QWidget(parent), _type(type) {
  setFixedSize(qRound(size), qRound(size));
}

void SnackIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = SnackbarContent::accentOf(_type);
  // One pixel is kept free on each side for the antialiased edge; a 24 pixel icon gives s = 22,
  // the unit of the fractions below.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double s = box.width();
  QPen whitePen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  // The warning is an outline and returns before the disc that the other types share is drawn.
  if (_type == SnackType::warning) {
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top() + s * 0.08);
    triangle.lineTo(box.right() - s * 0.04, box.bottom() - s * 0.1);
    triangle.lineTo(box.left() + s * 0.04, box.bottom() - s * 0.1);
    triangle.closeSubpath();
    painter.setPen(QPen(accent, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(triangle);
    painter.setPen(QPen(accent, s * 0.09, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(box.center().x(), box.top() + s * 0.38), QPointF(box.center().x(), box.top() + s * 0.62));
    painter.drawPoint(QPointF(box.center().x(), box.top() + s * 0.76));
    return;
  }

  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawEllipse(box);
  painter.setPen(whitePen);
  const QPointF c = box.center();
  switch (_type) {
    case SnackType::success: {
      QPainterPath tick;
      tick.moveTo(c.x() - s * 0.22, c.y() + s * 0.01);
      tick.lineTo(c.x() - s * 0.06, c.y() + s * 0.17);
      tick.lineTo(c.x() + s * 0.24, c.y() - s * 0.15);
      // The accent brush is still set and would fill the area the open tick encloses.
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(tick);
      break;
    }
    case SnackType::error:
      painter.drawLine(QPointF(c.x(), c.y() - s * 0.22), QPointF(c.x(), c.y() + s * 0.04));
      painter.drawPoint(QPointF(c.x(), c.y() + s * 0.2));
      break;
    case SnackType::info:
      painter.drawLine(QPointF(c.x(), c.y() - s * 0.02), QPointF(c.x(), c.y() + s * 0.22));
      painter.drawPoint(QPointF(c.x(), c.y() - s * 0.2));
      break;
    case SnackType::warning: break;
  }
}
