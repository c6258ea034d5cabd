/*
 * Lays out a label and a wrapping value side by side by hand, without a QLayout. The label gets
 * its natural width first and the value takes what is left, so the value's height depends on the
 * row's width. _applyFonts sets both fonts and then places the children again; a resize does just
 * the placing.
 */
#include "kit/widgets/patient_data_widget.h"

#include <QEvent>
#include <QLabel>
#include <QtMath>

#include "core/constants/theme.h"
#include "kit/widgets/screen_scale.h"

namespace {
void _paintText(QLabel* label, QRgb color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(palette);
}
}  // namespace

PatientDataWidget::PatientDataWidget(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)), _fullLabel(_params.label + QStringLiteral(" : ")) {
  _label = new QLabel(_fullLabel, this);
  _label->setObjectName(QStringLiteral("patient_data_label"));
  _label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  _paintText(_label, AppColors::kDataLabel);
  _value = new QLabel(_params.value, this);
  _value->setObjectName(QStringLiteral("patient_data_value"));
  _value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  _value->setWordWrap(true);
  _paintText(_value, AppColors::kBlack);
  _applyFonts();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool PatientDataWidget::event(QEvent* event) {
  // The constructor may run before the widget has reached its final window, so the scaled font
  // size is worked out again on show.
  if (event->type() == QEvent::Show) _applyFonts();
  return QWidget::event(event);
}

void PatientDataWidget::_applyFonts() {
  const int pixels = qMax(1, qRound(screenResponsive(this).sp(_params.fontSize)));
  QFont labelFont = font();
  labelFont.setPixelSize(pixels);
  labelFont.setWeight(QFont::Normal);
  _label->setFont(labelFont);
  QFont valueFont = font();
  valueFont.setPixelSize(pixels);
  valueFont.setWeight(_params.valueWeight);
  _value->setFont(valueFont);
  _layoutChildren();
  // New fonts change the size hints, so the parent layout has to ask for them again.
  updateGeometry();
}

int PatientDataWidget::_naturalLabelWidth() const {
  // Measured from _fullLabel, not from the label's current text: that may be the cut form, and the
  // label could then never grow back. The extra pixel leaves room for rounding.
  return qCeil(_label->fontMetrics().horizontalAdvance(_fullLabel)) + 1;
}

// With a natural width of 80, a row of 200 gives 80 and a row of 50 gives 50; a negative width
// counts as 0.
int PatientDataWidget::_labelWidthFor(int width) const { return qMin(_naturalLabelWidth(), qMax(0, width)); }

QSize PatientDataWidget::sizeHint() const {
  const int labelWidth = _naturalLabelWidth();
  const QSize value = _value->sizeHint();
  return {labelWidth + value.width(), qMax(_label->sizeHint().height(), value.height())};
}

QSize PatientDataWidget::minimumSizeHint() const { return {0, _label->sizeHint().height()}; }

int PatientDataWidget::heightForWidth(int width) const {
  // Must split the width just as _layoutChildren does, or the reserved height would not match the
  // wrapped text.
  const int valueWidth = qMax(1, width - _labelWidthFor(width));
  return qMax(_label->sizeHint().height(), _value->heightForWidth(valueWidth));
}

void PatientDataWidget::resizeEvent(QResizeEvent* event) {
  _layoutChildren();
  QWidget::resizeEvent(event);
}

void PatientDataWidget::_layoutChildren() {
  const int labelWidth = _labelWidthFor(width());
  const QFontMetrics metrics = _label->fontMetrics();
  _label->setText(labelWidth >= _naturalLabelWidth() ? _fullLabel
                                                     : metrics.elidedText(_fullLabel, Qt::ElideRight, labelWidth));
  _label->setGeometry(0, 0, labelWidth, _label->sizeHint().height());
  const int valueWidth = width() - labelWidth;
  // The value is measured at a width of at least 1 even when the label takes the whole row. Qt
  // uses -1 for "no height for width", hence the floor of 0.
  _value->setGeometry(labelWidth, 0, valueWidth, qMax(_value->heightForWidth(qMax(1, valueWidth)), 0));
}
