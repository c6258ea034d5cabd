/*
 * Measures the text that widgets paint by rendering them into a paint device whose engine records
 * text items instead of drawing them. Each widget is rendered without its children, so a finding
 * carries that widget's name and coordinates. The searches over a widget tree filter these
 * recordings, and describe() turns the result into lines for a test's message. SVG files are
 * measured apart from this, from the font sizes in their XML.
 */
#include "support/readable_text.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>
#include <QXmlStreamReader>
#include <cmath>

namespace ReadableText {
namespace {

// Draws nothing; keeps each run of text with the size it would have on screen.
class TextRecorder final : public QPaintEngine {
 public:
  // Every feature claimed, so the painter hands text over as text, never as outlines.
  TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}

  double dpi = 96;
  QList<Finding> found;
  QString owner;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    // Text items arrive in untransformed coordinates, so the latest transform is kept to work out
    // their size and place on the widget.
    if (state.state() & QPaintEngine::DirtyTransform) _transform = state.transform();
  }
  // Shapes and pictures are not measured (the two polygon defaults would call each other for ever).
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // Laid-out text (rich text, SVG) arrives as glyphs without its characters.
    const QString text = item.text().isEmpty() ? QStringLiteral("(glyphs)") : item.text().trimmed();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    // pixelSize() is -1 for a font set in points, which is then converted: 9 pt at 96 dpi gives 9
    // * 96 / 72 = 12 pixels.
    const double nominal = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
    // A scaled painter (a picture fitted to its box) scales its text too.
    const double scale = std::sqrt(std::abs(_transform.determinant()));
    // The point given is on the baseline, so the box starts one ascent above it.
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    // The scale is the square root of the area factor: halving both directions gives a determinant
    // of 0.25 and a scale of 0.5, and a rotation leaves it at 1.
    found.append({owner, text, nominal * scale, _transform.mapRect(box), QSizeF()});
  }

 private:
  QTransform _transform;
};

class RecordingDevice final : public QPaintDevice {
 public:
  RecordingDevice(QSize size, double dpi) : _size(size) { _engine.dpi = dpi; }
  TextRecorder& recorder() { return _engine; }
  QPaintEngine* paintEngine() const override { return const_cast<TextRecorder*>(&_engine); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      // The millimetres must agree with the dpi reported below: 960 pixels at 96 dpi are 254 mm.
      case PdmWidthMM: return qRound(_size.width() * 25.4 / _engine.dpi);
      case PdmHeightMM: return qRound(_size.height() * 25.4 / _engine.dpi);
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return qRound(_engine.dpi);
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return qRound(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize _size;
  TextRecorder _engine;
};

// A label without a name inside "header" becomes "QLabel in header".
QString widgetNameOf(const QWidget& widget) {
  QString name = QString::fromLatin1(widget.metaObject()->className());
  if (!widget.objectName().isEmpty()) name += QLatin1Char(' ') + widget.objectName();
  // The nearest named ancestor tells where an unnamed widget sits.
  for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
    if (!up->objectName().isEmpty()) return name + QStringLiteral(" in ") + up->objectName();
  }
  return name;
}
}  // namespace

QList<Finding> paintedBy(QWidget& widget) {
  if (widget.size().isEmpty()) return {};
  RecordingDevice device(widget.size(), widget.logicalDpiY());
  device.recorder().owner = widgetNameOf(widget);
  // The empty flags leave out DrawChildren, which is on by default; with it a child's text would
  // also be recorded under its parent's name.
  widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  QList<Finding> found = device.recorder().found;
  for (Finding& run : found) run.within = widget.size();
  return found;
}

// Returns 0 when the widget paints no text, so a caller must not take 0 for a size.
double smallestPaintedBy(QWidget& widget) {
  double smallest = 0;
  for (const Finding& run : paintedBy(widget)) {
    if (smallest == 0 || run.pixels < smallest) smallest = run.pixels;
  }
  return smallest;
}

// Scales the smallest font size as the picture scales: 12 in a viewBox 240 wide, shown 120 wide,
// gives 12 * 120 / 240 = 6. An unreadable file, or one without a usable width, gives 0.
double smallestSvgText(const QString& file, double width) {
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) return 0;
  QXmlStreamReader xml(&source);
  double canvas = 0;
  double smallest = 0;
  static const QRegularExpression inStyle(QStringLiteral("font-size\\s*:\\s*([0-9.]+)"));
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    if (xml.name() == QLatin1String("svg") && canvas == 0) {
      const QStringList box = attributes.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
      canvas = box.size() == 4 ? box[2].toDouble() : attributes.value(QLatin1String("width")).toDouble();
    }
    double size = attributes.value(QLatin1String("font-size")).toDouble();
    // A size in the style wins over the attribute, as it does in SVG itself.
    if (const auto match = inStyle.match(attributes.value(QLatin1String("style"))); match.hasMatch()) {
      size = match.captured(1).toDouble();
    }
    if (size > 0 && (smallest == 0 || size < smallest)) smallest = size;
  }
  return canvas > 0 ? smallest * width / canvas : 0;
}

QList<Finding> smallerThan(QWidget& root, double minPixels) {
  QList<Finding> small;
  QList<QWidget*> widgets{&root};
  widgets += root.findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    // isVisible() is also false while the window has not been shown, so show the root first or
    // nothing is reported.
    if (!widget->isVisible()) continue;
    for (const Finding& run : paintedBy(*widget)) {
      if (run.pixels < minPixels) small.append(run);
    }
  }
  return small;
}

QList<Finding> cutOff(QWidget& root, double tolerance) {
  QList<Finding> cut;
  QList<QWidget*> widgets{&root};
  widgets += root.findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    if (!widget->isVisible()) continue;
    for (const Finding& run : paintedBy(*widget)) {
      // The tolerance widens the widget's area on every side: with 1 and a width of 100, text
      // ending at 101.5 is reported and text ending at 100.5 is not.
      const QRectF inside = QRectF(QPointF(0, 0), run.within).adjusted(-tolerance, -tolerance, tolerance, tolerance);
      if (!inside.contains(run.box)) cut.append(run);
    }
  }
  return cut;
}

QString describe(const QList<Finding>& findings) {
  QStringList lines;
  for (const Finding& run : findings) {
    // Text and widget name go in through one arg() call, so a "%3" inside the painted text is not
    // taken for a placeholder.
    QString line = QStringLiteral("%1 px \"%2\" (%3)").arg(run.pixels, 0, 'f', 1).arg(run.text.left(40), run.widget);
    if (!run.within.isEmpty()) {
      line += QStringLiteral(" at %1,%2 %3x%4 in %5x%6")
                  .arg(run.box.x(), 0, 'f', 1)
                  .arg(run.box.y(), 0, 'f', 1)
                  .arg(run.box.width(), 0, 'f', 1)
                  .arg(run.box.height(), 0, 'f', 1)
                  .arg(run.within.width())
                  .arg(run.within.height());
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace ReadableText
