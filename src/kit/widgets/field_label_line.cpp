/*
 * Builds a label line as rich text out of its parts. New parts, new sizes and a change of the
 * enabled state all lead to the same render step, which rebuilds the whole text from the stored
 * parts and sizes.
 */
#include "kit/widgets/field_label_line.h"

#include <QEvent>

#include "core/constants/theme.h"
#include "core/utils/responsive.h"
#include "kit/widgets/field_style.h"

namespace {
constexpr double kLabelSize = 14;
constexpr double kCounterSize = 12;

QString _span(const QString& text, const QColor& color, double pixelSize, bool italic = false) {
  // Escaping must come before the spaces are replaced, or the ampersand of the inserted entity
  // would be escaped as well: "A & B" becomes "A&nbsp;&amp;&nbsp;B". The arguments go into one
  // arg() call, so a "%1" inside the text is not taken for a placeholder.
  return QStringLiteral("<span style=\"color:%1; font-size:%2px;%3\">%4</span>")
      .arg(color.name(), QString::number(qRound(pixelSize)), italic ? QStringLiteral(" font-style:italic;") : QString(),
           text.toHtmlEscaped().replace(u' ', QStringLiteral("&nbsp;")));
}
}  // namespace

FieldLabelLine::FieldLabelLine(const Parts& parts, QWidget* parent) : QLabel(parent), _parts(parts) {
  setObjectName(QStringLiteral("field_label"));
  setTextFormat(Qt::RichText);
  _render();
}

void FieldLabelLine::setParts(const Parts& parts) {
  _parts = parts;
  _render();
}

// Repeats the order and the wording of _render(), so a change to a suffix has to be made in both.
QString FieldLabelLine::plainText() const {
  QString out = _parts.label;
  if (_parts.counter) out += *_parts.counter;
  if (_parts.required) out += QStringLiteral(" *");
  if (_parts.optional) out += QStringLiteral(" (optional)");
  return out;
}

void FieldLabelLine::applyResponsive(const Responsive& r) {
  // The scaled sizes are kept because later renders, after new parts or an enabled change, write
  // them into the spans again.
  _labelPx = r.sp(kLabelSize);
  _counterPx = r.sp(kCounterSize);
  setFont(fieldFont(_labelPx, 400, kFieldFontFamily));
  _render();
}

void FieldLabelLine::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) _render();
}

void FieldLabelLine::_render() {
  const bool enabled = isEnabled();
  const QColor strong = QColor::fromRgba(enabled ? AppColors::kFieldLabelStrong : AppColors::kFieldLabel);
  const QColor mark = QColor::fromRgba(enabled ? AppColors::kFieldRequiredMark : AppColors::kFieldLabel);
  QString html = _span(_parts.label, strong, _labelPx);
  if (_parts.counter) html += _span(*_parts.counter, strong, _counterPx);
  if (_parts.required) html += _span(QStringLiteral(" *"), mark, _labelPx);
  if (_parts.optional) {
    html += _span(QStringLiteral(" (optional)"), QColor::fromRgba(AppColors::kFieldLabel), _labelPx, true);
  }
  setText(html);
}
