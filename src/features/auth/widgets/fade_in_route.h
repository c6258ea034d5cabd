#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// A screen that fades in over the screen it was pushed on: it keeps a picture
// of the screen that was on top when it was made and lays its own content
// over it, from transparent to opaque.
class FadeInRoute : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFadeMs = 300;

  explicit FadeInRoute(QWidget* parent = nullptr);

  // The screen's content; it fills the route.
  void setContent(QWidget* content);
  QWidget* content() const { return _content; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _finish();

  QPixmap _under;
  QPointer<QWidget> _content;
  QPointer<QGraphicsOpacityEffect> _effect;
  QVariantAnimation* _fade = nullptr;
  bool _started = false;
};
