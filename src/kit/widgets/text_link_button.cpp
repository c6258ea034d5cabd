/*
 * Draws coloured runs of text as one clickable line. setSpans keeps the runs and also joins them
 * into the button's own text, which sizeHint and paintEvent measure as a whole before the runs are
 * drawn one after another. Mouse clicks, Space and Enter all end in the clicked signal, whose slot
 * calls the current tap handler; having a handler decides whether the button is enabled.
 */
#include "kit/widgets/text_link_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "core/constants/theme.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/held_keys.h"
#include "kit/widgets/keyboard_focus.h"

namespace {
// Room around the text, so the underline and descenders are not clipped.
constexpr int kPadding = 2;
}  // namespace

TextLinkButton::TextLinkButton(QList<Span> spans, QWidget* parent) : QAbstractButton(parent) {
  // Reached with Tab; a click leaves the keyboard where it was.
  setFocusPolicy(Qt::TabFocus);
  HeldKeys::watch();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The handler is read at the time of the click, so setOnTap can replace it without a new
  // connection.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
  setSpans(std::move(spans));
  // Starts disabled, until a handler is set.
  setOnTap({});
}

void TextLinkButton::setSpans(QList<Span> spans) {
  _spans = std::move(spans);
  QString plain;
  for (const Span& span : _spans) plain += span.text;
  setText(plain);
  updateGeometry();
  update();
}

void TextLinkButton::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  const bool tappable = static_cast<bool>(_onTap);
  setEnabled(tappable);
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TextLinkButton::setTextStyle(double pixelSize, int weight) {
  setFont(fieldFont(pixelSize, weight));
  updateGeometry();
  update();
}

QSize TextLinkButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2 * kPadding, metrics.height() + 2 * kPadding};
}

void TextLinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFontMetrics metrics(font());
  const int total = metrics.horizontalAdvance(text());
  // The line is centred: a width of 100 with 80 of text starts at x = 10.
  double x = (width() - total) / 2.0;
  const double baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
  for (const Span& span : _spans) {
    QFont runFont = font();
    runFont.setUnderline(span.underline);
    painter.setFont(runFont);
    painter.setPen(span.color);
    painter.drawText(QPointF(x, baseline), span.text);
    // Advances by the run's width in the same metrics as the total; an underline does not widen
    // the text.
    x += metrics.horizontalAdvance(span.text);
  }
  if (KeyboardFocus::showsRing(*this)) KeyboardFocus::drawRing(painter, rect(), 3);
}

void TextLinkButton::keyPressEvent(QKeyEvent* event) {
  // Enter follows a focused link, as Space does.
  if (KeyboardFocus::isEnter(*event)) {
    // Held down, Enter repeats; a link is followed once.
    if (!HeldKeys::isRepeat(*event)) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void TextLinkButton::focusInEvent(QFocusEvent* event) {
  if (KeyboardFocus::refuseWindowFocus(*this, *event, _focusedBefore)) return;
  QAbstractButton::focusInEvent(event);
  update();
}

void TextLinkButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}
