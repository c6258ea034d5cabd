/*
 * Builds the cards, labels and fields of a form and ties the fields to their data. The field
 * builders share fieldTextFont and fieldStyle, and setDropdownError swaps the style sheet of a box
 * that already exists. Text fields sync with a TextController through bind, while dropdown and
 * closeIcon report through a callback. Field sizes and fonts are worked out when the widget is
 * made, so a field keeps them until it is styled again or rebuilt.
 */
#include "features/patients/screens/patient_right_panel/reports/report_form_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/text_controller.h"
#include "kit/widgets/field_style.h"

namespace ReportFormParts {
namespace {
// HexArgb keeps the alpha, as #AARRGGBB, a form that Qt style sheets accept.
QString colour(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }
// The floor of 1 keeps thin gaps and borders from rounding to nothing at a small scale: 0.3 gives
// 1, not 0.
int partsPx(double units) { return qMax(1, qRound(design::w(units))); }
}  // namespace

// trailing may be null; otherwise it is moved under the band, which then owns it. The margins of 1
// keep the children off the outline that paintEvent draws.
Card::Card(const QString& title, QWidget* trailing, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  _band = new QWidget(this);
  auto* band = new QHBoxLayout(_band);
  band->setContentsMargins(partsPx(16), partsPx(10), partsPx(12), partsPx(10));
  auto* heading = new QLabel(title, _band);
  heading->setObjectName(QStringLiteral("report_card_title"));
  heading->setFont(fieldFont(qMax(8.0, design::sp(16)), 600));
  band->addWidget(heading, 1);
  if (trailing != nullptr) {
    trailing->setParent(_band);
    band->addWidget(trailing);
  }
  column->addWidget(_band);
  _body = new QWidget(this);
  column->addWidget(_body);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = design::r(10);
  // The half-pixel inset centres the 1 px pen on whole pixels, so the outline stays sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  painter.fillPath(shape, QColor::fromRgba(AppColors::kWhite));
  painter.save();
  painter.setClipPath(shape);
  // The clip rounds the band's top corners. QRect::bottom() is y + height - 1, hence the + 1: a
  // band at y 1 with height 40 has bottom 40, and the fill covers 41 px from the top. The clip is
  // dropped before the outline is drawn, or it would cut off the pen's outer half.
  painter.fillRect(QRectF(0, 0, width(), _band->geometry().bottom() + 1), QColor::fromRgba(AppColors::kReportCardBand));
  painter.restore();
  painter.setPen(QPen(QColor::fromRgba(AppColors::kReportFaintOutline), 1));
  painter.drawPath(shape);
}

QLabel* label(const QString& text, QWidget* parent) {
  auto* out = new QLabel(text, parent);
  out->setFont(fieldFont(qMax(8.0, design::sp(16)), 400));
  setFieldTextColor(out, QColor::fromRgba(AppColors::kBlack));
  return out;
}

QLabel* errorLine(const QString& text, QWidget* parent) {
  auto* out = new QLabel(text, parent);
  out->setFont(fieldFont(qMax(8.0, design::sp(12)), 400));
  setFieldTextColor(out, QColor::fromRgba(AppColors::kReportError));
  return out;
}

QFont fieldTextFont() { return fieldFont(qMax(8.0, design::sp(14)), 400); }

// An error colours both the resting and the focused border, so focusing a wrong field does not
// hide its state.
QString fieldStyle(bool hasError) {
  const QString outline = colour(hasError ? AppColors::kReportError : AppColors::kReportOutline);
  const QString focus = colour(hasError ? AppColors::kReportError : AppColors::kReportDark);
  const QString radius = QString::number(partsPx(8));
  return QStringLiteral(
             "QLineEdit, QPlainTextEdit, QComboBox { background: %1; color: %2; border: 1px solid %3; "
             "border-radius: %4px; padding: %5px %6px; }"
             "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 1px solid %7; }"
             "QComboBox::drop-down { border: none; width: %8px; }")
      .arg(colour(AppColors::kWhite), colour(AppColors::kBlack), outline, radius, QString::number(partsPx(6)),
           QString::number(partsPx(10)), focus, QString::number(partsPx(28)));
}

QLineEdit* lineEdit(const QString& hint, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(hint);
  field->setFont(fieldTextFont());
  field->setStyleSheet(fieldStyle());
  field->setMinimumHeight(partsPx(40));
  return field;
}

QPlainTextEdit* multiLineEdit(const QString& hint, int lines, QWidget* parent) {
  auto* field = new QPlainTextEdit(parent);
  field->setPlaceholderText(hint);
  field->setFont(fieldTextFont());
  field->setStyleSheet(fieldStyle());
  // Tab moves to the next field instead of typing a tab character.
  field->setTabChangesFocus(true);
  const int line = QFontMetrics(field->font()).lineSpacing();
  // The extra units leave room for padding and frame: 4 lines of 17 px with 26 px extra make 94
  // px.
  field->setFixedHeight(line * lines + partsPx(26));
  return field;
}

// The controller's text wins at the start, and is copied before the signals are connected. After
// that each side writes only when the texts differ, which stops the echo and keeps the cursor from
// jumping while typing. Each connection ends when either object is destroyed.
void bind(QLineEdit* field, TextController* text) {
  field->setText(text->text());
  QObject::connect(field, &QLineEdit::textChanged, text, [text](const QString& value) {
    if (text->text() != value) text->setText(value);
  });
  QObject::connect(text, &TextController::textChanged, field, [field](const QString& value) {
    if (field->text() != value) field->setText(value);
  });
}

void bind(QPlainTextEdit* field, TextController* text) {
  field->setPlainText(text->text());
  // This signal carries no text, so the value is read from the field.
  QObject::connect(field, &QPlainTextEdit::textChanged, text, [field, text] {
    const QString value = field->toPlainText();
    if (text->text() != value) text->setText(value);
  });
  QObject::connect(text, &TextController::textChanged, field, [field](const QString& value) {
    if (field->toPlainText() != value) field->setPlainText(value);
  });
}

QComboBox* dropdown(const QString& hint, const QStringList& options, const QString& value, bool hasError,
                    std::function<void(const QString&)> onChange, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setFont(fieldTextFont());
  box->setMinimumHeight(partsPx(40));
  box->setStyleSheet(fieldStyle(hasError));
  box->setPlaceholderText(hint);
  box->addItems(options);
  // A value outside the options gives index -1, which shows the hint. The index is set before the
  // connection, so onChange does not fire for the starting value.
  box->setCurrentIndex(options.indexOf(value));
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, onChange = std::move(onChange)](int index) {
    onChange(index < 0 ? QString() : box->itemText(index));
  });
  return box;
}

void setDropdownError(QComboBox* box, bool hasError) { box->setStyleSheet(fieldStyle(hasError)); }

// action is called without a check, so it must not be empty.
QWidget* closeIcon(std::function<void()> action, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(QStringLiteral("✕"));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(fieldFont(qMax(8.0, design::sp(14)), 400));
  setFieldTextColor(button, QColor::fromRgba(AppColors::kReportChipIdle));
  QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
  return button;
}

}  // namespace ReportFormParts
