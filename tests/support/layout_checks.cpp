/*
 * Measures widgets for layout tests: where they stand, whether a label's text fits, and how tall
 * their painted content is. Positions and sizes are read as they are at the call, so settle() has
 * to come first while layout requests are still queued. The two height measures share one pixel
 * scan and differ only in the pixels they count.
 */
#include "support/layout_checks.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QWidget>

namespace LayoutChecks {

void settle() {
  // A layout done moves its widgets, which may ask their parents' layouts again;
  // deeper than any screen nests them.
  for (int depth = 0; depth < 16; ++depth) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
  return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Checks width, then height, then the label's box against each parent up to and including within,
// and returns the first misfit, or an empty string. The text is measured as one line: 120 px of
// text in a 100 px room is reported even if the label wraps.
QString clippedText(const QLabel* label, const QWidget* within) {
  const QString text = label->text();
  const QFontMetrics metrics = label->fontMetrics();
  const QRect room = label->contentsRect();
  if (metrics.horizontalAdvance(text) > room.width()) {
    return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(metrics.horizontalAdvance(text)).arg(room.width());
  }
  if (metrics.height() > room.height()) {
    return QStringLiteral("\"%1\" needs %2 px high, has %3").arg(text).arg(metrics.height()).arg(room.height());
  }
  // Each parent clips its children to its own box.
  for (const QWidget* parent = label->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    const QRect box = rectIn(label, parent);
    if (!parent->rect().contains(box)) {
      return QStringLiteral("\"%1\" at %2,%3 %4x%5 is cut by %6 (%7x%8)")
          .arg(text)
          .arg(box.x())
          .arg(box.y())
          .arg(box.width())
          .arg(box.height())
          .arg(parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                              : parent->objectName())
          .arg(parent->width())
          .arg(parent->height());
    }
    if (parent == within) break;
  }
  return QString();
}

void grab(QWidget& window, const QString& name) {
  const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
  if (dir.isEmpty()) return;
  window.grab().save(QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(window.width()).arg(window.height()));
}

namespace {
// Rows from the first to the last that hold a pixel `counts` picks.
int heightOf(QWidget* widget, bool (*counts)(const QColor&)) {
  // The picture is in device pixels, so at a scale of 2 a mark 10 px high counts as 20.
  const QImage picture = widget->grab().toImage();
  int top = picture.height();
  int bottom = -1;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (counts(picture.pixelColor(x, y))) {
        top = qMin(top, y);
        bottom = qMax(bottom, y);
      }
    }
  }
  // Both end rows count, and so do blank rows between them: 3 to 7 gives 5.
  return bottom - top + 1;
}
}  // namespace

int inkHeight(QWidget* widget) {
  return heightOf(widget, [](const QColor& pixel) { return pixel.alpha() > 128 && pixel.lightness() < 128; });
}

int drawnHeight(QWidget* widget) {
  return heightOf(widget, [](const QColor& pixel) { return pixel.alpha() > 128; });
}

}  // namespace LayoutChecks
