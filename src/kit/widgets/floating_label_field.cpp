/*
 * Joins a one-line or multi-line text editor, a painted label, an optional suffix button and an
 * error label into one form field. The constructor picks the editor once; _editorValue and
 * _setEditorValue then hide which one it is. An edit passes through the formatters, then reaches
 * the controller, then the callbacks, while a text set on the controller comes back into the
 * editor without being reported as an edit. Positions come from _geometry, which the size hints,
 * _relayout and paintEvent share, so what is painted lines up with the child widgets.
 */
#include "kit/widgets/floating_label_field.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <limits>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/text_controller.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/held_keys.h"
#include "kit/widgets/plain_focus_line_edit.h"
#include "kit/widgets/keyboard_focus.h"

namespace {
// Apart from this ratio, the sizes and gaps here are in design units and are scaled where they are
// used; the line edit's text inset further down is in plain pixels.
constexpr double kFloatingLabelRatio = 0.75;
constexpr double kErrorSize = 12;
constexpr double kErrorGap = 4;
constexpr double kSuffixGap = 4;
constexpr double kNotchGap = 4;
constexpr double kDefaultWidth = 240;
// Dense decoration: the content sits close to the border.
const QMargins kUnderlinePadding{0, 8, 0, 8};
const QMargins kOutlinePadding{12, 12, 12, 12};
// A QLineEdit draws its text this far in from its left edge.
constexpr int kLineEditTextInset = 2;

// Base and Window are transparent so that the fill painted by the field shows through the editor.
void _styleEditor(QWidget* editor, const QFont& font) {
  editor->setFont(font);
  QPalette palette = editor->palette();
  palette.setColor(QPalette::Text, QColor::fromRgba(AppColors::kBlack));
  palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(AppColors::kFieldLabel));
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  editor->setPalette(palette);
}
}  // namespace

FloatingLabelField::FloatingLabelField(FloatingLabelFieldSetup setup, QWidget* parent)
    : FormFieldWidget(parent), _setup(std::move(setup)) {
  // Makes Qt send the hover events that event() turns into repaints, which the hover tint of the
  // border depends on.
  setAttribute(Qt::WA_Hover);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height depends on the width because a long error message wraps onto more lines in a narrow
  // field.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A controller from the setup stays its owner's; one made here is a child of the field and goes
  // with it.
  _controller = _setup.controller != nullptr ? _setup.controller : new TextController(this);
  if (_setup.numeric) _formatters << std::make_shared<DigitsOnlyFormatter>();

  // Obscured text needs QLineEdit's password mode, so obscure gives a one-line field whatever
  // maxLines says. An unset maxLines gives a multi-line one.
  const bool singleLine = _setup.obscure || (_setup.maxLines && *_setup.maxLines == 1);
  if (singleLine) {
    _lineEdit = new PlainFocusLineEdit(this);
    _lineEdit->setFrame(false);
    _lineEdit->setTextMargins(0, 0, 0, 0);
    _lineEdit->setEchoMode(_setup.obscure ? QLineEdit::Password : QLineEdit::Normal);
    // No length limit: the widget's own default would stop at 32767.
    _lineEdit->setMaxLength(std::numeric_limits<int>::max());
    // textEdited fires only for the user's edits, not for setText, so this path needs no
    // _settingText check, unlike textChanged of the multi-line editor.
    connect(_lineEdit, &QLineEdit::textEdited, this, [this] { _onEditorEdited(); });
    connect(_lineEdit, &QLineEdit::cursorPositionChanged, this, [this] { _onCursorMoved(); });
    connect(_lineEdit, &QLineEdit::returnPressed, this, [this] { _submit(); });
  } else {
    _plainEdit = new QPlainTextEdit(this);
    _plainEdit->setFrameShape(QFrame::NoFrame);
    _plainEdit->document()->setDocumentMargin(0);
    _plainEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _plainEdit->setTabChangesFocus(true);
    _plainEdit->viewport()->setAutoFillBackground(false);
    connect(_plainEdit, &QPlainTextEdit::textChanged, this, [this] {
      if (!_settingText) _onEditorEdited();
    });
    connect(_plainEdit, &QPlainTextEdit::cursorPositionChanged, this, [this] { _onCursorMoved(); });
    // The document's size also changes when a new width wraps the text differently, so the line
    // count follows resizes as well as edits.
    connect(_plainEdit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _updateLines(); });
  }
  QWidget* input = editor();
  input->setObjectName(QStringLiteral("field_editor"));
  input->installEventFilter(this);
  if (_setup.numeric) input->setInputMethodHints(Qt::ImhDigitsOnly);
  // Focus given to the field lands in the editor, which is why focus is tested on editor() and not
  // on the field itself.
  setFocusProxy(input);
  HeldKeys::watch();
  if (_plainEdit != nullptr && _setup.inputAction.value_or(TextInputAction::newline) != TextInputAction::newline) {
    HeldKeys::markEnterSubmits(*_plainEdit);
  }

  if (_setup.suffix != nullptr) _setup.suffix->setParent(this);
  _error = makeFieldErrorLabel(this);

  // The controller's initial text goes in before its signal is connected, with the caret at the
  // end. It does not count as a user edit.
  _setEditorValue({_controller->text(), static_cast<int>(_controller->text().size())});
  connect(_controller, &TextController::textChanged, this, [this](const QString& text) { _onControllerText(text); });

  if (!_setup.enabled) {
    input->setEnabled(false);
    if (_lineEdit) _lineEdit->setReadOnly(true);
    if (_plainEdit) _plainEdit->setReadOnly(true);
  }
  refreshResponsive();
}

FloatingLabelField::~FloatingLabelField() = default;

TextController* FloatingLabelField::controller() const { return _controller; }

QWidget* FloatingLabelField::editor() const {
  if (_lineEdit != nullptr) return _lineEdit;
  return _plainEdit;
}

QString FloatingLabelField::text() const { return _editorValue().text; }

bool FloatingLabelField::isLabelFloating() const { return editor()->hasFocus() || !text().isEmpty(); }

// Only a one-line editor can hide its text; on a multi-line field this does nothing, since the
// kind of editor is fixed at construction.
void FloatingLabelField::setObscure(bool obscure) {
  if (_lineEdit == nullptr || obscure == _setup.obscure) return;
  _setup.obscure = obscure;
  _lineEdit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

std::optional<QString> FloatingLabelField::validationMessage() const {
  if (!_setup.validator) return std::nullopt;
  return _setup.validator(text());
}

void FloatingLabelField::onErrorTextChanged() {
  const std::optional<QString> message = errorText();
  _error->setText(message.value_or(QString()));
  _error->setVisible(message.has_value());
  // The message adds to or takes from the height, so the children are placed again and the parent
  // layout is told if the height differs. The repaint brings the border to its error colour or
  // back.
  _relayout();
  update();
}

void FloatingLabelField::applyResponsive(const Responsive& r) {
  _textFont = fieldFont(r.sp(_setup.fontSize), _setup.fontWeight);
  _labelFont = fieldFont(r.sp(_setup.fontSize));
  // The floated label is a smaller copy of the label, but still read: never under the readable minimum.
  _floatingLabelFont = fieldFont(std::max(r.sp(_setup.fontSize) * kFloatingLabelRatio, DesignScale::kMinTextPixels));
  _styleEditor(editor(), _textFont);
  _error->setFont(fieldFont(r.sp(kErrorSize)));
  _updateLines();
  // Needed even after _updateLines, which lays out only when the number of lines changed, while
  // new fonts move things at the same line count.
  _relayout();
}

QMarginsF FloatingLabelField::_padding() const {
  const QMargins design = _setup.contentPadding.value_or(_setup.outlined ? kOutlinePadding : kUnderlinePadding);
  return QMarginsF(design) * responsive().scale;
}

int FloatingLabelField::_editorHeight() const {
  const QFontMetrics fm(_textFont);
  if (_lineEdit != nullptr) return fm.height() + 2;
  return _visibleLines * fm.lineSpacing() + 2;
}

// Works out each rectangle for a given width without moving anything, so that heightForWidth can
// ask about widths the field does not have. The order matters: the suffix limits the editor's
// right edge, the taller of the two sets the row height, and the error goes below the container.
FloatingLabelField::Geometry FloatingLabelField::_geometry(int width) const {
  const double s = responsive().scale;
  const QMarginsF pad = _padding();
  const double floatingHeight = QFontMetricsF(_floatingLabelFont).height();
  Geometry g;
  const double containerTop = _setup.outlined ? floatingHeight / 2 : 0;
  // An outlined box starts half a label height down so that the floated label straddles its top
  // line; an underlined field keeps the full label height above its padding. With a label 16 high
  // and scale 1, the default paddings put the row at 8 + 12 = 20 when outlined and at 16 + 8 = 24
  // when underlined.
  const double rowTop = (_setup.outlined ? containerTop : floatingHeight) + pad.top();
  const int editorHeight = _editorHeight();
  const QSize suffixSize = _setup.suffix != nullptr ? _setup.suffix->sizeHint() : QSize();
  const double rowHeight = std::max<double>(editorHeight, suffixSize.height());
  double editorRight = width - pad.right();
  if (_setup.suffix != nullptr) {
    // In a multi-line field the suffix stays level with the first line as the text grows; in a
    // one-line field it is centred in the row.
    const double suffixTop = isMultiLine() ? rowTop : rowTop + (rowHeight - suffixSize.height()) / 2;
    g.suffix = QRect(qRound(width - pad.right() - suffixSize.width()), qRound(suffixTop), suffixSize.width(),
                     suffixSize.height());
    // At scale 1, a width of 300 with right padding 12 and a suffix 24 wide puts the suffix at 264
    // and ends the editor at 260.
    editorRight = g.suffix.left() - kSuffixGap * s;
  }
  const double editorTop = isMultiLine() ? rowTop : rowTop + (rowHeight - editorHeight) / 2;
  g.editor = QRect(qRound(pad.left()), qRound(editorTop), qMax(1, qRound(editorRight - pad.left())), editorHeight);
  const double containerBottom = rowTop + rowHeight + pad.bottom();
  g.container = QRectF(0, containerTop, width, containerBottom - containerTop);
  g.height = qCeil(containerBottom);
  if (errorText()) {
    // A long message (a password's missing rules) wraps rather than being cut.
    // Messages start at the field's left edge, outlined or underlined, so a
    // form's messages line up with each other.
    const int errorWidth = qMax(1, width);
    // Measures the wrapped text in a rectangle of practically unlimited height. Halving the
    // largest int leaves room for sums on the rectangle's coordinates without overflow.
    const int errorHeight = QFontMetrics(_error->font())
                                .boundingRect(QRect(0, 0, errorWidth, std::numeric_limits<int>::max() / 2),
                                              Qt::TextWordWrap, *errorText())
                                .height();
    g.error = QRect(0, qRound(containerBottom + kErrorGap * s), errorWidth, errorHeight);
    // QRect::bottom() is the last row inside the rectangle, so one more gives the height.
    g.height = g.error.bottom() + 1;
  }
  return g;
}

QSize FloatingLabelField::sizeHint() const {
  const int width = qRound(kDefaultWidth * responsive().scale);
  return {width, _geometry(width).height};
}

bool FloatingLabelField::hasHeightForWidth() const { return true; }

int FloatingLabelField::heightForWidth(int width) const { return _geometry(width).height; }

QSize FloatingLabelField::minimumSizeHint() const {
  const QMarginsF pad = _padding();
  return {qRound(pad.left() + pad.right()) + QFontMetrics(_textFont).averageCharWidth() * 4, _geometry(width()).height};
}

void FloatingLabelField::_relayout() {
  const Geometry g = _geometry(width());
  editor()->setGeometry(g.editor);
  if (_setup.suffix != nullptr) _setup.suffix->setGeometry(g.suffix);
  if (errorText()) {
    _error->setGeometry(g.error);
    _error->setText(*errorText());
  }
  // Asks the parent layout for a new height only when it differs. The resize that follows comes
  // back here through resizeEvent, and the matching height then ends the round.
  if (height() != g.height) updateGeometry();
}

void FloatingLabelField::resizeEvent(QResizeEvent* event) {
  _relayout();
  FormFieldWidget::resizeEvent(event);
}

TextEditValue FloatingLabelField::_editorValue() const {
  if (_lineEdit != nullptr) return {_lineEdit->text(), _lineEdit->cursorPosition()};
  return {_plainEdit->toPlainText(), _plainEdit->textCursor().position()};
}

// Replaces text and caret without the change counting as a user edit: _settingText silences the
// editor's signals meanwhile. The flag must be cleared only after the caret is set, as that
// signals too.
void FloatingLabelField::_setEditorValue(const TextEditValue& value) {
  _settingText = true;
  if (_lineEdit != nullptr) {
    _lineEdit->setText(value.text);
    _lineEdit->setCursorPosition(value.cursor);
  } else {
    _plainEdit->setPlainText(value.text);
    QTextCursor cursor = _plainEdit->textCursor();
    // QTextCursor does not move to a position outside the document, so the caret is first brought
    // into 0..length.
    cursor.setPosition(std::clamp(value.cursor, 0, static_cast<int>(value.text.size())));
    _plainEdit->setTextCursor(cursor);
  }
  _settingText = false;
  // Read back from the editor, so _last holds the text and caret it really took.
  _last = _editorValue();
  _refreshHint();
}

void FloatingLabelField::_onEditorEdited() {
  // Copied first because _setEditorValue overwrites _last, and both the formatters and the
  // comparison below need the state before the edit.
  const TextEditValue before = _last;
  TextEditValue value = _editorValue();
  if (!_formatters.isEmpty()) {
    const TextEditValue formatted = applyFormatters(_formatters, before, value);
    if (formatted != value) _setEditorValue(formatted);
    value = formatted;
  }
  const bool changed = value.text != before.text;
  _last = value;
  _refreshHint();
  // If the formatters turn "12a" back into "12", the text is as it was and nobody is notified.
  if (!changed) return;
  // When the controller signals this text back, _onControllerText finds it already in the editor
  // and stops, so the caret is not thrown to the end.
  if (_controller) _controller->setText(value.text);
  if (_setup.onChanged) _setup.onChanged(value.text);
  emit userEdited();
}

void FloatingLabelField::_onCursorMoved() {
  if (_settingText) return;
  const TextEditValue now = _editorValue();
  // The caret can move before the edit itself is reported. The text then already differs from
  // _last, which must stay at the state before the edit for the formatters.
  if (now.text == _last.text) _last.cursor = now.cursor;
}

void FloatingLabelField::_onControllerText(const QString& text) {
  if (text == _editorValue().text) return;
  _setEditorValue({text, static_cast<int>(text.size())});
  update();
}

void FloatingLabelField::_submit() {
  // A one-line field arrives here from returnPressed, a multi-line one from eventFilter, and that
  // only when its action is not newline.
  const TextInputAction action =
      _setup.inputAction.value_or(isMultiLine() ? TextInputAction::newline : TextInputAction::done);
  // Done submits and leaves the caret where it is: after a refused sign-in
  // the user corrects the same field.
  if (action == TextInputAction::next) focusNextChild();
  if (_setup.onSubmitted) _setup.onSubmitted(text());
}

void FloatingLabelField::_updateLines() {
  if (_plainEdit == nullptr) return;
  // The layout of a QPlainTextEdit document gives its height in lines, wrapped ones included, not
  // in pixels.
  const int lines = qMax(1, qRound(_plainEdit->document()->documentLayout()->documentSize().height()));
  int shown = qMax(_setup.minLines, lines);
  // minLines wins over a smaller maxLines. With 3 and 5, one line of text shows 3 and eight lines
  // show 5, the rest being scrolled to.
  if (_setup.maxLines) shown = qMin(shown, qMax(*_setup.maxLines, _setup.minLines));
  if (shown == _visibleLines) return;
  _visibleLines = shown;
  _relayout();
}

void FloatingLabelField::_refreshHint() {
  const QString hint = isLabelFloating() ? _setup.hint : QString();
  if (_lineEdit != nullptr) {
    _lineEdit->setPlaceholderText(hint);
  } else {
    _plainEdit->setPlaceholderText(hint);
  }
  update();
}

bool FloatingLabelField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor()) {
    switch (event->type()) {
      case QEvent::FocusIn:
        // Returning true keeps the refused focus event from the editor, and the hint is left as it
        // was.
        if (KeyboardFocus::refuseWindowFocus(*editor(), *static_cast<QFocusEvent*>(event), _focusedBefore)) return true;
        _refreshHint();
        break;
      case QEvent::FocusOut: _refreshHint(); break;
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool submits =
            _lineEdit != nullptr || _setup.inputAction.value_or(TextInputAction::newline) != TextInputAction::newline;
        // A held key submits once, as the buttons press once: its repeats would send the form again and again.
        if (enter && submits && HeldKeys::isRepeat(*key)) return true;
        // QPlainTextEdit has no returnPressed signal, so Enter is handled here, and swallowed so
        // that it adds no line break. In a one-line field it goes on to QLineEdit.
        if (enter && _plainEdit != nullptr && submits) {
          _submit();
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return FormFieldWidget::eventFilter(watched, event);
}

bool FloatingLabelField::event(QEvent* event) {
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
  return FormFieldWidget::event(event);
}

void FloatingLabelField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  FormFieldWidget::changeEvent(event);
}

// An error outranks focus, and focus outranks the hover tint.
QColor FloatingLabelField::_borderColor() const {
  if (errorText()) return QColor::fromRgba(AppColors::kFieldError);
  if (editor()->hasFocus()) return _setup.focusedBorderColor;
  QColor color = _setup.borderColor;
  if (_setup.hoverTint && underMouse() && isEnabled()) {
    const QColor tint = *_setup.hoverTint;
    const double a = tint.alphaF();
    // Mixes the tint in by its own alpha and keeps the border's alpha: a tint of 0 at alpha 0.1
    // over a channel of 200 gives 180.
    color = QColor::fromRgbF(color.redF() * (1 - a) + tint.redF() * a, color.greenF() * (1 - a) + tint.greenF() * a,
                             color.blueF() * (1 - a) + tint.blueF() * a, color.alphaF());
  }
  return color;
}

void FloatingLabelField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled() || !_setup.enabled) painter.setOpacity(0.5);
  const Geometry g = _geometry(width());
  const double s = responsive().scale;
  const double radius = _setup.radius * s;
  const bool focused = editor()->hasFocus();
  const double borderWidth = focused ? _setup.focusedBorderWidth : _setup.borderWidth;
  const bool floating = isLabelFloating();

  QPainterPath box;
  box.addRoundedRect(g.container, radius, radius);
  if (_setup.fillColor) painter.fillPath(box, *_setup.fillColor);

  // Where the floating label sits on an outline, the outline leaves a gap.
  const QFontMetricsF floatingMetrics(_floatingLabelFont);
  const double labelLeft = _setup.outlined ? g.editor.left() : g.editor.left() + (_lineEdit ? kLineEditTextInset : 0);
  // Both kinds put the floated label at the very top: an outlined container begins half a label
  // height down, so subtracting that half gives 0.
  QRectF floatingRect(labelLeft, _setup.outlined ? g.container.top() - floatingMetrics.height() / 2 : 0,
                      floatingMetrics.horizontalAdvance(_setup.label), floatingMetrics.height());

  painter.save();
  QPen pen(_borderColor(), borderWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (_setup.outlined) {
    if (floating && !_setup.label.isEmpty()) {
      QRegion clip(rect());
      // Cuts the label's rectangle, a little wider on both sides, out of the area the outline may
      // be drawn in. The restore below lifts this clip again, or the label itself could not be
      // drawn there.
      clip -= QRegion(floatingRect.adjusted(-kNotchGap * s, 0, kNotchGap * s, 0).toAlignedRect());
      painter.setClipRegion(clip);
    }
    // A pen is centred on its path, so moving in by half its width keeps the whole stroke inside
    // the container: 1 pixel for a width of 2.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(g.container.adjusted(inset, inset, -inset, -inset), radius, radius);
  } else {
    const double y = g.container.bottom() - borderWidth / 2;
    painter.drawLine(QPointF(g.container.left(), y), QPointF(g.container.right(), y));
  }
  painter.restore();

  if (_setup.label.isEmpty()) return;
  painter.setPen(QColor::fromRgba(AppColors::kFieldLabel));
  if (floating) {
    painter.setFont(_floatingLabelFont);
    painter.drawText(floatingRect, Qt::AlignLeft | Qt::AlignVCenter, _setup.label);
  } else {
    painter.setFont(_labelFont);
    // In a multi-line field the resting label is centred in the first line, where typing starts,
    // not in the whole editor.
    const int firstLine = _lineEdit ? g.editor.height() : QFontMetrics(_textFont).lineSpacing();
    const double left = g.editor.left() + (_lineEdit ? kLineEditTextInset : 0);
    painter.drawText(QRectF(left, g.editor.top(), g.editor.width(), firstLine), Qt::AlignLeft | Qt::AlignVCenter,
                     _setup.label);
  }
}
