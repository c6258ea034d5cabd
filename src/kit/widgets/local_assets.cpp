/*
 * Draws compiled-in pictures as widgets, one kind for SVG and one for raster images and
 * animations. Each constructor registers the resources, turns the asset path into a resource path,
 * loads it, warns if nothing loaded, and fixes the widget's size from the caller's numbers and the
 * picture's proportions. Painting places the picture with fitImageRect and, when a colour was
 * given, recolours it through _tint. Registration has to come before the first load, so both
 * constructors start with it.
 */
#include "kit/widgets/local_assets.h"

#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include "core/utils/app_logger.h"

// Resources compiled into a static library must be pulled in by hand.
static void _registerAssets() { Q_INIT_RESOURCE(assets); }

namespace {

// A function-local static is initialised once, so later views skip the registration; the comma
// expression just supplies a bool to store.
void _ensureAssets() {
  static const bool registered = (_registerAssets(), true);
  Q_UNUSED(registered)
}

// The set lasts for the whole run, so a picture that is built again and again logs its missing
// path once.
void _warnMissing(const QString& assetPath) {
  static QSet<QString> warned;
  if (warned.contains(assetPath)) return;
  warned.insert(assetPath);
  AppLogger::warn(QStringLiteral("Assets"), QStringLiteral("No asset at %1").arg(assetPath));
}

// The box a picture of intrinsic size gets when the caller gives only part of it.
QSize _boxFor(const QSizeF& intrinsic, std::optional<double> width, std::optional<double> height) {
  // -1 marks a side the caller left out. For a 200 x 100 picture, width 50 alone gives 50 x 25,
  // height 50 alone gives 100 x 50, and neither gives 200 x 100. With both given, the proportions
  // play no part.
  double w = width.value_or(-1);
  double h = height.value_or(-1);
  // Without a usable picture size the missing side becomes 0 instead of a division by zero; a side
  // the caller gave still keeps its room.
  const bool known = intrinsic.width() > 0 && intrinsic.height() > 0;
  if (w < 0 && h < 0) {
    w = known ? intrinsic.width() : 0;
    h = known ? intrinsic.height() : 0;
  } else if (w < 0) {
    w = known ? h * intrinsic.width() / intrinsic.height() : 0;
  } else if (h < 0) {
    h = known ? w * intrinsic.height() / intrinsic.width() : 0;
  }
  return {qMax(0, qRound(w)), qMax(0, qRound(h))};
}

// SourceIn keeps the alpha already in the image and replaces the colour, so soft edges stay soft.
// That needs an alpha channel, hence the premultiplied ARGB both callers pass.
QImage _tint(QImage image, const QColor& color) {
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  return image;
}

}  // namespace

QString assetResourcePath(const QString& assetPath) {
  if (assetPath.startsWith(QLatin1String(":/"))) return assetPath;
  static const QString prefix = QStringLiteral("assets/");
  if (assetPath.startsWith(prefix)) return QStringLiteral(":/") + assetPath.mid(prefix.size());
  // Other paths count from the resource root: "images/x.svg" becomes ":/images/x.svg".
  return QStringLiteral(":/") + assetPath;
}

QRectF fitImageRect(ImageFit fit, const QSizeF& imageSize, const QRectF& box) {
  if (imageSize.isEmpty() || box.isEmpty()) return {box.center(), QSizeF(0, 0)};
  const double sx = box.width() / imageSize.width();
  const double sy = box.height() / imageSize.height();
  QSizeF drawn;
  // For a 200 x 100 picture in a 100 x 100 box, sx is 0.5 and sy is 1: contain draws 100 x 50,
  // cover 200 x 100.
  switch (fit) {
    case ImageFit::fill: drawn = box.size(); break;
    case ImageFit::contain: drawn = imageSize * qMin(sx, sy); break;
    case ImageFit::cover: drawn = imageSize * qMax(sx, sy); break;
    case ImageFit::fitWidth: drawn = imageSize * sx; break;
    case ImageFit::fitHeight: drawn = imageSize * sy; break;
    case ImageFit::none: drawn = imageSize; break;
    // The cap at 1.0 shrinks a large picture but leaves a small one at its own size.
    case ImageFit::scaleDown: drawn = imageSize * qMin(1.0, qMin(sx, sy)); break;
  }
  QRectF placed(QPointF(0, 0), drawn);
  placed.moveCenter(box.center());
  return placed;
}

LocalSvgView::LocalSvgView(const QString& assetPath, std::optional<double> width, std::optional<double> height,
                           std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _assetPath(assetPath), _color(color) {
  _ensureAssets();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _renderer = new QSvgRenderer(assetResourcePath(assetPath), this);
  if (!_renderer->isValid()) _warnMissing(assetPath);
  setFixedSize(_boxFor(_renderer->isValid() ? QSizeF(_renderer->defaultSize()) : QSizeF(), width, height));
}

bool LocalSvgView::isLoaded() const { return _renderer->isValid(); }

void LocalSvgView::paintEvent(QPaintEvent*) {
  if (!_renderer->isValid() || width() == 0 || height() == 0) return;
  const QRectF target = fitImageRect(ImageFit::contain, _renderer->defaultSize(), rect());
  QPainter painter(this);
  if (!_color) {
    _renderer->render(&painter, target);
    return;
  }
  // The tinted copy is made in device pixels to stay sharp: a 40 x 40 target at ratio 1.5 needs a
  // 60 x 60 image.
  const double ratio = devicePixelRatioF();
  const QSize pixels = (target.size() * ratio).toSize();
  // Repaints at an unchanged pixel size reuse the cached image; the colour is fixed at
  // construction and needs no check.
  if (_tinted.size() != pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter imagePainter(&image);
    _renderer->render(&imagePainter);
    // Painting has to end before the image is moved out from under its painter.
    imagePainter.end();
    _tinted = _tint(std::move(image), *_color);
    _tinted.setDevicePixelRatio(ratio);
  }
  painter.drawImage(target.topLeft(), _tinted);
}

LocalImageView::LocalImageView(const QString& assetPath, std::optional<double> width, std::optional<double> height,
                               std::optional<ImageFit> fit, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _assetPath(assetPath), _fit(fit.value_or(ImageFit::scaleDown)), _color(color) {
  _ensureAssets();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QString resource = assetResourcePath(assetPath);
  QImageReader reader(resource);
  const QSize intrinsic = reader.size();
  // imageCount() is 0 when the format cannot tell, so the test is against 1; a single-frame file
  // is read as a still.
  if (reader.supportsAnimation() && reader.imageCount() != 1) {
    _movie = new QMovie(resource, QByteArray(), this);
    connect(_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    _movie->start();
  } else {
    _image = reader.read();
  }
  if (!isLoaded()) _warnMissing(assetPath);
  setFixedSize(_boxFor(isLoaded() ? QSizeF(intrinsic) : QSizeF(), width, height));
}

void LocalImageView::paintEvent(QPaintEvent*) {
  QImage frame = _movie != nullptr ? _movie->currentImage() : _image;
  if (frame.isNull()) return;
  // Tints a converted copy on each paint, so _image and the movie's frame keep their own colours.
  if (_color) frame = _tint(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied), *_color);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipRect(rect());
  painter.drawImage(fitImageRect(_fit, frame.size(), rect()), frame);
}

// The view comes back without a parent; the caller has to place it in one or delete it.
LocalImageView* showLocalImg(const QString& assetPath, std::optional<double> width, std::optional<double> height,
                             std::optional<ImageFit> fit, std::optional<QColor> color) {
  return new LocalImageView(assetPath, width, height, fit, color);
}

LocalSvgView* showLocalSvg(const QString& assetPath, std::optional<double> width, std::optional<double> height,
                           std::optional<QColor> color) {
  return new LocalSvgView(assetPath, width, height, color);
}
