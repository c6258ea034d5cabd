/*
 * Shows a title as one centred, word-wrapped, muted label that fills the widget, and takes the
 * given key as its object name so that it can be found by it.
 */
#include "kit/widgets/page_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

PagePlaceholder::PagePlaceholder(const QString& key, const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  auto* column = new QVBoxLayout(this);
  _title = new QLabel(title, this);
  _title->setAlignment(Qt::AlignCenter);
  _title->setWordWrap(true);
  QFont font = _title->font();
  // However small the design scale gets, the text stays at 8 pixels or more.
  font.setPixelSize(qMax(8, qRound(design::sp(16))));
  _title->setFont(font);
  QPalette palette = _title->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kMutedText));
  _title->setPalette(palette);
  column->addWidget(_title);
}

QString PagePlaceholder::title() const { return _title->text(); }
