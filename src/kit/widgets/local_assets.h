#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

class QMovie;
class QSvgRenderer;

// How a picture fills the box it is given.
enum class ImageFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// "assets/images/x.svg" (the path the screens name) -> ":/images/x.svg", the
// compiled-in resource; a path that already names a resource stays as it is.
QString assetResourcePath(const QString& assetPath);

// Where a picture of imageSize lands in box under fit, centred. May exceed the
// box (cover, none); the caller clips.
QRectF fitImageRect(ImageFit fit, const QSizeF& imageSize, const QRectF& box);

// An SVG asset drawn at a given size, kept in proportion inside it; a colour
// tints every drawn pixel. A missing size follows the picture's proportions.
class LocalSvgView : public QWidget {
  Q_OBJECT
 public:
  LocalSvgView(const QString& assetPath, std::optional<double> width, std::optional<double> height,
               std::optional<QColor> color, QWidget* parent = nullptr);

  QString assetPath() const { return _assetPath; }
  std::optional<QColor> color() const { return _color; }
  bool isLoaded() const;
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _assetPath;
  std::optional<QColor> _color;
  QSvgRenderer* _renderer = nullptr;
  QImage _tinted;
};

// A raster asset (an animated one plays) in a box, placed by fit, optionally
// tinted. A missing size follows the picture's proportions.
class LocalImageView final : public QWidget {
  Q_OBJECT
 public:
  LocalImageView(const QString& assetPath, std::optional<double> width, std::optional<double> height,
                 std::optional<ImageFit> fit, std::optional<QColor> color, QWidget* parent = nullptr);

  QString assetPath() const { return _assetPath; }
  ImageFit fit() const { return _fit; }
  bool isLoaded() const { return !_image.isNull() || _movie != nullptr; }
  bool isAnimated() const { return _movie != nullptr; }
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _assetPath;
  ImageFit _fit;
  std::optional<QColor> _color;
  QImage _image;
  QMovie* _movie = nullptr;
};

LocalImageView* showLocalImg(const QString& assetPath, std::optional<double> width = {},
                             std::optional<double> height = {}, std::optional<ImageFit> fit = {},
                             std::optional<QColor> color = {});

LocalSvgView* showLocalSvg(const QString& assetPath, std::optional<double> width = {},
                           std::optional<double> height = {}, std::optional<QColor> color = {});
