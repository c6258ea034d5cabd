#include "kit/widgets/field_message_room.h"

#include <QFontMetrics>
#include <QLabel>
#include <limits>

FieldMessageRoom::FieldMessageRoom(QLabel* message, QWidget* parent) : QWidget(parent), _message(message) {
  // Placed by hand rather than by a layout, whose hints would be the label's guess.
  message->setParent(this);
  message->setGeometry(rect());
}

void FieldMessageRoom::setMessage(const std::optional<QString>& message) {
  _message->setText(message.value_or(QString()));
  _message->setVisible(message.has_value());
  if (message && _heightOf(*message) > _heightOf(_kept)) _kept = *message;
  refresh();
  updateGeometry();
}

QSize FieldMessageRoom::sizeHint() const {
  return {_message->isVisibleTo(this) ? _message->sizeHint().width() : 0, minimumHeight()};
}

QSize FieldMessageRoom::minimumSizeHint() const {
  return {_message->isVisibleTo(this) ? _message->minimumSizeHint().width() : 0, minimumHeight()};
}

void FieldMessageRoom::reserveLines(int lines) {
  _reservedLines = lines;
  refresh();
}

void FieldMessageRoom::refresh() {
  int height = _heightOf(_kept);
  // Measured as a message of that many lines is, so that one never needs more.
  if (_reservedLines > 0) height = qMax(height, _heightOf(QStringList(_reservedLines, QStringLiteral("X")).join(QLatin1Char('\n'))));
  if (minimumHeight() != height) setMinimumHeight(height);
}

void FieldMessageRoom::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _message->setGeometry(rect());
  // Another width wraps the kept message into other lines.
  refresh();
}

int FieldMessageRoom::_heightOf(const QString& text) const {
  if (text.isEmpty() || width() <= 0) return 0;
  const QMargins margins = _message->contentsMargins();
  const int lineWidth = qMax(1, width() - margins.left() - margins.right());
  const QRect lines = QFontMetrics(_message->font())
                          .boundingRect(QRect(0, 0, lineWidth, std::numeric_limits<int>::max() / 2),
                                        Qt::TextWordWrap, text);
  return lines.height() + margins.top() + margins.bottom();
}
