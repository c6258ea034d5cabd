#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

// Measures the text a screen shows at the size it is really drawn: each visible
// widget paints itself into a recorder that keeps the font and scale of every
// run of text, so labels, buttons, fields, item views, style sheets, rich text
// and text drawn in a paintEvent are all measured the same way.
namespace ReadableText {

// Nothing a doctor reads may be drawn smaller than this, in logical pixels.
inline constexpr double kMinPixels = 11;

struct Finding {
  QString widget;  // class and the nearest object names, for the failure message
  QString text;
  double pixels = 0;
  QRectF box;      // where the run is drawn, in the painting widget's coordinates
  QSizeF within;   // the painting widget's size
};

// Every run of text that widget itself paints (not its children), with its size.
QList<Finding> paintedBy(QWidget& widget);
// The smallest text that widget itself paints; 0 when it paints none.
double smallestPaintedBy(QWidget& widget);
// The smallest text of an SVG picture drawn width pixels wide; 0 when it has none.
// Pictures draw their words as outlines, which the recorder cannot tell from shapes.
double smallestSvgText(const QString& file, double width);
// The text of root and its visible descendants drawn smaller than minPixels.
QList<Finding> smallerThan(QWidget& root, double minPixels = kMinPixels);
// The text of root and its visible descendants drawn partly outside the widget
// that paints it (cut by its edge), more than tolerance pixels.
QList<Finding> cutOff(QWidget& root, double tolerance = 0.5);
// One line per finding, for a failure message.
QString describe(const QList<Finding>& findings);

}  // namespace ReadableText
