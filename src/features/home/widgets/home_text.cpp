/*
 * Makes the home page's labels: homeText sets the object name, font and colour, and
 * centredHomeText builds on it with text, centring and word wrap.
 */
#include "features/home/widgets/home_text.h"

#include <QLabel>

#include "kit/widgets/field_style.h"

QLabel* homeText(const char* key, double size, QFont::Weight weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(key));
  followDesignFont(label, size, weight);
  QPalette palette = label->palette();
  // WindowText is the palette role a QLabel draws its plain text with.
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(palette);
  return label;
}

QLabel* centredHomeText(const char* key, double size, QFont::Weight weight, QRgb color, QWidget* parent,
                        const QString& text) {
  QLabel* label = homeText(key, size, weight, color, parent);
  label->setText(text);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}
