/*
 * Draws a six-cell code entry over a one-pixel line edit that does the real text handling. Typing
 * goes to that editor, then through _onEdited to the controller and on to the changed and
 * completed signals; a change from the controller updates the editor and the cells without those
 * signals. The editor's text is what paintEvent and focusedCell read, and _last remembers the text
 * last handled. Since the editor itself is transparent, each change of text, focus or error state
 * has to ask this widget to repaint.
 */
#include "kit/widgets/otp_code_field.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "core/constants/theme.h"
#include "core/utils/text_controller.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/plain_focus_line_edit.h"
#include "kit/widgets/keyboard_focus.h"

namespace {
constexpr double kThinBorder = 1;
constexpr double kThickBorder = 2;
}  // namespace

OtpCodeField::OtpCodeField(TextController* controller, QWidget* parent) : QWidget(parent), _controller(controller) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  _editor = new PlainFocusLineEdit(this);
  _editor->setObjectName(QStringLiteral("otp_editor"));
  _editor->setMaxLength(kLength);
  _editor->setFrame(false);
  _editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  // A click or Tab gives the entry the focus; it never takes it by itself.
  _editor->setFocusPolicy(Qt::StrongFocus);
  setFocusPolicy(Qt::StrongFocus);
  // Focus given to this widget lands in the editor, so hasFocus() has to be asked of _editor's own
  // state, as focusedCell does.
  setFocusProxy(_editor);
  // The field only carries the text; the cells draw it.
  QPalette palette = _editor->palette();
  for (const auto role : {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText, QPalette::Window})
    palette.setColor(role, Qt::transparent);
  _editor->setPalette(palette);
  // The editor must stay visible to Qt, since a hidden widget cannot hold the focus. At one pixel
  // it leaves practically all clicks to mousePressEvent.
  _editor->setGeometry(0, 0, 1, 1);
  _editor->installEventFilter(this);

  if (_controller) {
    _editor->setText(_controller->text().left(kLength));
    connect(_controller, &TextController::textChanged, this, [this](const QString& text) {
      // _onEdited writes the user's text to the controller; when that comes back here it equals
      // the editor's text and is dropped.
      if (text == _editor->text()) return;
      _editor->setText(text.left(kLength));
      _last = _editor->text();
      update();
    });
  }
  _last = _editor->text();
  connect(_editor, &QLineEdit::textEdited, this, [this](const QString& text) { _onEdited(text); });
}

QString OtpCodeField::text() const { return _editor->text(); }

void OtpCodeField::setHasError(bool hasError) {
  if (hasError == _hasError) return;
  _hasError = hasError;
  update();
}

void OtpCodeField::setMetrics(const Metrics& metrics) {
  _metrics = metrics;
  updateGeometry();
  update();
}

// Goes by the text length, not the cursor position: three characters give cell 3, the fourth one.
// A full code of six would give 6, so it is held at the last cell, 5.
int OtpCodeField::focusedCell() const {
  if (!_editor->hasFocus()) return -1;
  return std::min(static_cast<int>(_editor->text().size()), kLength - 1);
}

QSize OtpCodeField::sizeHint() const {
  // With the default metrics the row is 6 * 50 + 5 * 12 = 360 wide, and the hint is 362 by 52.
  const double width = kLength * _metrics.cellSize + (kLength - 1) * _metrics.gap;
  return {qCeil(width + kThickBorder), qCeil(_metrics.cellSize + kThickBorder)};
}

QRectF OtpCodeField::_cellRect(int index) const {
  const double rowWidth = kLength * _metrics.cellSize + (kLength - 1) * _metrics.gap;
  // The row is centred in whatever size the widget has. At the default width of 362, cell 0 starts
  // at 1 and cell 5 at 1 + 5 * 62 = 311.
  const double left = (width() - rowWidth) / 2 + index * (_metrics.cellSize + _metrics.gap);
  const double top = (height() - _metrics.cellSize) / 2;
  return {left, top, _metrics.cellSize, _metrics.cellSize};
}

void OtpCodeField::_onEdited(const QString& text) {
  if (text == _last) return;
  // Stored before the controller and the listeners run, so that they act on a field already up to
  // date.
  _last = text;
  if (_controller) _controller->setText(text);
  update();
  emit changed(text);
  if (text.size() == kLength) {
    // The focus is given up before completed is emitted, so a listener can move it elsewhere
    // without this call undoing that.
    _editor->clearFocus();
    emit completed(text);
  }
}

void OtpCodeField::mousePressEvent(QMouseEvent* event) {
  _editor->setFocus(Qt::MouseFocusReason);
  // Puts the cursor after the last character, because the cells show no cursor and typing should
  // continue at the next empty one.
  _editor->end(false);
  QWidget::mousePressEvent(event);
}

bool OtpCodeField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _editor && event->type() == QEvent::FocusIn) {
    // Returning true keeps the FocusIn event from the editor when KeyboardFocus refuses it.
    if (KeyboardFocus::refuseWindowFocus(*_editor, *static_cast<QFocusEvent*>(event), _focusedBefore)) return true;
  }
  // The editor changes its focus, but the highlighted cell is drawn here. update() merely
  // schedules the painting, so it runs after the editor has handled the event.
  if (watched == _editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void OtpCodeField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QString code = _editor->text();
  const int focused = focusedCell();
  const QColor dark = QColor::fromRgba(AppColors::kPrimaryButton);
  const QColor red = QColor::fromRgba(AppColors::kFieldError);
  painter.setFont(fieldFont(_metrics.fontPixelSize, 600));
  for (int i = 0; i < kLength; ++i) {
    QColor fill = QColor::fromRgba(AppColors::kWhite);
    QColor border = QColor::fromRgba(AppColors::kOtpCellBorder);
    double borderWidth = kThinBorder;
    QColor textColor = QColor::fromRgba(AppColors::kBlack);
    // The error look outranks focus and applies to all six cells, filled or not; focus in turn
    // outranks filled.
    if (_hasError) {
      fill = QColor::fromRgba(AppColors::kOtpErrorFill);
      border = red;
      borderWidth = kThickBorder;
      textColor = red;
    } else if (i == focused) {
      border = dark;
      borderWidth = kThickBorder;
    } else if (i < code.size()) {
      border = dark;
    }
    const QRectF cell = _cellRect(i);
    // A pen is centred on its path, so half its width would fall outside the cell. With a 2 pixel
    // border on a 50 pixel cell the path runs from 1 to 49 and the stroke covers 0 to 2.
    const QRectF outline = cell.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(outline, _metrics.radius, _metrics.radius);
    // White goes down first so that a fill with transparency blends with white and not with
    // whatever lies behind the widget.
    painter.fillPath(path, QColor::fromRgba(AppColors::kWhite));
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(path);
    if (i < code.size()) {
      painter.setPen(textColor);
      painter.drawText(cell, Qt::AlignCenter, code.mid(i, 1));
    }
  }
}
