#pragma once

#include <QObject>

// Keeps the mouse wheel from changing a dropdown or a spin box: a doctor
// scrolling a form past one must not change a clinical value. The wheel goes
// on to the page under the control instead, so the page scrolls.
class WheelGuard final : public QObject {
  Q_OBJECT
 public:
  // Watches every widget of the application; installing again does nothing.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
