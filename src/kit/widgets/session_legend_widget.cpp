/*
 * Lays out a horizontal legend of five dot-and-label pairs. The constructor walks a local table
 * and passes each row to the static item builder, which returns a finished child widget. Pixel
 * sizes are set in callbacks handed to design::follow, while colours are set once during
 * construction.
 */
#include "kit/widgets/session_legend_widget.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/rounded_fill.h"

SessionLegendWidget::SessionLegendWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("session_legend_widget"));
  auto* row = new QHBoxLayout(this);
  design::follow(this, [row] { row->setContentsMargins(0, qRound(design::h(6)), 0, qRound(design::h(6))); });
  row->setSpacing(0);
  // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores.
  const QColor soft = QColor::fromRgba(AppColors::kLegendSoftText);
  // One stretch here and one after each item give six equal stretches around five items, so the
  // outer margins match the gaps.
  row->addStretch(1);
  const struct {
    QRgb dot;
    const char* label;
    bool soft;
  } entries[] = {{AppColors::kScheduleDark, "Scheduled", false},
                 {AppColors::kScheduleBlue90, "In Progress", false},
                 {AppColors::kLegendMissed, "Missed/Skipped", true},
                 {AppColors::kLegendCompleted, "Completed", true},
                 {AppColors::kSchedulePartial, "Partially Completed", true}};
  for (const auto& entry : entries) {
    // An empty optional leaves the label with its default palette colour.
    row->addWidget(_buildLegendItem(QColor::fromRgba(entry.dot), QString::fromLatin1(entry.label),
                                    entry.soft ? std::optional<QColor>(soft) : std::nullopt, this));
    row->addStretch(1);
  }
}

QWidget* SessionLegendWidget::_buildLegendItem(const QColor& color, const QString& label,
                                               std::optional<QColor> textColor, QWidget* parent) {
  auto* item = new QWidget(parent);
  item->setObjectName(QStringLiteral("legend_") + label);
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 0, 0);
  auto* dot = new RoundedFill(color.rgba(), RoundedFill::halfHeight(), item);
  dot->setObjectName(QStringLiteral("legend_dot"));
  row->addWidget(dot);
  auto* text = new QLabel(label, item);
  text->setObjectName(QStringLiteral("legend_label"));
  // The callback holds raw pointers to the layout, dot and label, all owned by item, which is also
  // the object passed to follow.
  design::follow(item, [row, dot, text] {
    row->setSpacing(qRound(design::w(6)));
    // The floor keeps the dot visible at small scales: a scaled 4.4 rounds to 4 and becomes 6.
    const int size = qMax(6, qRound(design::r(10)));
    dot->setFixedSize(size, size);
    QFont font = text->font();
    font.setPixelSize(qMax(8, qRound(design::sp(13))));
    font.setWeight(QFont::Medium);
    text->setFont(font);
  });
  if (textColor) {
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, *textColor);
    text->setPalette(palette);
  }
  row->addWidget(text);
  return item;
}
