/*
 * Supplies the fonts, palettes and small widgets that form fields share. Fonts are sized in
 * pixels, either once or through a callback that sizes them again. Colours are set by copying a
 * widget's palette, changing the roles needed and putting it back, so the other roles keep their
 * values.
 */
#include "kit/widgets/field_style.h"

#include <QFrame>
#include <QLabel>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

QFont fieldFont(double pixelSize, int weight, const QString& family) {
  QFont font;
  if (!family.isEmpty()) font.setFamilies({family});
  // QFont refuses a pixel size of zero or less, so 0.3, which rounds to 0, becomes 1.
  font.setPixelSize(qMax(1, qRound(pixelSize)));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  return font;
}

void followDesignFont(QWidget* widget, double designSize, QFont::Weight weight, double letterSpacing) {
  design::follow(widget, [widget, designSize, weight, letterSpacing] {
    // Starting from the widget's current font keeps its family and style.
    QFont font = widget->font();
    font.setPixelSize(qRound(design::sp(designSize)));
    font.setWeight(weight);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    widget->setFont(font);
  });
}

QLabel* makeScaledLabel(const QString& text, double designSize, QFont::Weight weight, QRgb colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  followDesignFont(label, designSize, weight);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  label->setPalette(palette);
  return label;
}

void setFieldTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  // Labels draw with WindowText and text editors with Text, so both are set.
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

QFrame* makeDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kDivider));
  line->setPalette(palette);
  return line;
}

QLabel* makeFieldErrorLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("field_error"));
  // Plain text shows any markup in a message literally.
  label->setTextFormat(Qt::PlainText);
  // Messages such as a password's missing rules are long: they wrap, never cut.
  label->setWordWrap(true);
  label->setVisible(false);
  setFieldTextColor(label, QColor::fromRgba(AppColors::kFieldError));
  return label;
}
