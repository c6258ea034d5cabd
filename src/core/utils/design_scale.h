#pragma once

#include <QSizeF>
#include <algorithm>
#include <functional>

class QObject;

// Units of the 1920x1080 design canvas, scaled to the window the root shows.
// The root updates the window size whenever it changes; screens read the
// factors through w/h/sp/r.
class DesignScale final {
 public:
  static constexpr double kDesignWidth = 1920;
  static constexpr double kDesignHeight = 1080;
  // Text a doctor reads is never drawn smaller than this, however small the window.
  static constexpr double kMinTextPixels = 11;

  static void setWindowSize(const QSizeF& size);
  // The root window answers with its current size, so a screen laid out in
  // the middle of a resize already scales to the new one.
  static void setWindowSizeSource(std::function<QSizeF()> source);
  static QSizeF windowSize();
  static double scaleWidth();
  static double scaleHeight();
  // Radius factor: the smaller of the width and height factors.
  static double scaleRadius();
  // Font sizes follow the width factor.
  static double scaleText();
  // The window calls this once it has its new size: when the factors moved,
  // every follower (design::follow) applies its sizes again. True when they moved.
  static bool windowResized();
};

namespace design {
inline double w(double x) { return x * DesignScale::scaleWidth(); }
inline double h(double x) { return x * DesignScale::scaleHeight(); }
// A font size: it shrinks with the window down to the readable minimum, no further.
// Lengths that merely follow the text take w, which does not stop there.
inline double sp(double x) { return std::max(x * DesignScale::scaleText(), DesignScale::kMinTextPixels); }
inline double r(double x) { return x * DesignScale::scaleRadius(); }
// Runs apply now, and again after each change of the window's factors for as
// long as owner lives: sizes a widget fixes in design units at construction
// follow a window that was resized under it.
void follow(QObject* owner, std::function<void()> apply);
}  // namespace design
