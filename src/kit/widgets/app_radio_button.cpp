/*
 * Paints a radio button entirely by itself, while QRadioButton keeps the checked state and the
 * grouping. Size hint, mark rectangle and painting all derive from _markSize and _gap, so they
 * stay in step when the font changes. A change to either measure therefore moves the label and
 * alters the requested size together.
 */
#include "kit/widgets/app_radio_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QtMath>

#include "core/constants/theme.h"
#include "kit/widgets/keyboard_focus.h"

namespace {
// Room for the focus ring round the mark and the label.
constexpr int kRingRoom = 3;
}  // namespace

AppRadioButton::AppRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint when the pointer enters or leaves, which the hover colour of the ring depends
  // on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double AppRadioButton::_markSize() const { return qMax(10.0, fontMetrics().height() * 0.95); }

double AppRadioButton::_gap() const { return qMax(4.0, _markSize() * 0.45); }

QSize AppRadioButton::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const double height = qMax<double>(metrics.height(), _markSize());
  // With a font height of 20 and a label 60 wide, the mark is 19 and the gap 8.55; 87.55 rounds up
  // to 88, and the ring room makes it 94 by 26.
  const double width = _markSize() + _gap() + metrics.horizontalAdvance(text());
  return QSize(qCeil(width) + 2 * kRingRoom, qCeil(height) + 2 * kRingRoom);
}

QRectF AppRadioButton::markRect() const {
  const double size = _markSize();
  return QRectF(kRingRoom, (height() - size) / 2.0, size, size);
}

bool AppRadioButton::hitButton(const QPoint& pos) const {
  // The label chooses the option as the mark does.
  return rect().contains(pos);
}

void AppRadioButton::focusInEvent(QFocusEvent* event) {
  // A refused focus never reaches the base class handler.
  if (KeyboardFocus::refuseWindowFocus(*this, *event, _focusedBefore)) return;
  QRadioButton::focusInEvent(event);
}

void AppRadioButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF mark = markRect();
  const double line = qMax(1.5, mark.width() / 11.0);
  QColor ring = QColor::fromRgba(isChecked() ? AppColors::kPrimaryButton : AppColors::kOtpCellBorder);
  // Disabled wins over checked and hover, and the dot below takes the same colour.
  if (!isEnabled()) {
    ring = QColor::fromRgba(AppColors::kMutedButton);
  } else if (!isChecked() && (underMouse() || isDown())) {
    ring = QColor::fromRgba(AppColors::kBodyDarkGrey);
  }
  painter.setPen(QPen(ring, line));
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  // The pen is centred on the outline, so half its width is taken off each side to keep the stroke
  // inside the mark.
  const QRectF circle = mark.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.drawEllipse(circle);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    const double dot = circle.width() * 0.5;
    painter.drawEllipse(QRectF(circle.center().x() - dot / 2, circle.center().y() - dot / 2, dot, dot));
  }

  const QRectF label(mark.right() + _gap(), 0, width() - mark.right() - _gap(), height());
  painter.setFont(font());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());

  if (hasFocus()) {
    // The half pixel keeps the ring's outline within the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KeyboardFocus::drawRing(painter, box, box.height() / 2);
  }
}
