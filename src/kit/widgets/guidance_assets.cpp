/*
 * Registers the compiled-in resources once and draws SVG icons in a single colour.
 */
#include "kit/widgets/guidance_assets.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Resources compiled into a static library must be pulled in by hand.
static void _registerGuidanceAssets() { Q_INIT_RESOURCE(library); }

void ensureGuidanceAssets() {
  // The static's initialiser runs on the first call only, so repeated calls cost nothing.
  static const bool registered = (_registerGuidanceAssets(), true);
  Q_UNUSED(registered)
}

QPixmap tintedSvgIcon(const QString& resourcePath, int size, const QColor& color) {
  ensureGuidanceAssets();
  QImage image(qMax(1, size), qMax(1, size), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(resourcePath);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(image.rect()));
  // SourceIn keeps the icon's alpha and replaces its colour, so soft edges survive and empty
  // pixels stay transparent.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  painter.end();
  return QPixmap::fromImage(image);
}
