#pragma once

#include <QMarginsF>
#include <QSizeF>

// Size class of the window, by width alone.
enum class DesktopTier { small, medium, large };

// Weight, size and line height of one text style; colour and family come from the theme.
struct RTextStyle {
  int weight = 400;
  double fontSize = 12;
  double lineHeight = 1.0;
};

struct RText {
  RTextStyle h1;
  RTextStyle h2;
  RTextStyle body;
  RTextStyle small;
};

// Per-window scale record against a 1280x800 reference window. It is made afresh
// from the window's current logical size whenever a screen needs it.
class Responsive final {
 public:
  static constexpr double kReferenceWidth = 1280;
  static constexpr double kReferenceHeight = 800;
  static constexpr double kMinScale = 0.45;
  static constexpr double kMaxScale = 1.5;
  static constexpr double kMinFont = 8;
  static constexpr double kMaxFont = 56;

  static Responsive fromSize(const QSizeF& windowSize);

  double width = 0;
  double height = 0;
  double scaleW = 1;
  double scaleH = 1;
  double scale = 1;
  DesktopTier tier = DesktopTier::medium;
  RText text;

  double sp(double designFontSize) const;
  // The size of text a doctor reads: sp, but never under the readable minimum.
  double readableSp(double designFontSize) const;
  double buttonHeight() const { return scaleH * 30; }
  QMarginsF cardPadding() const { return {16 * scale, 16 * scale, 16 * scale, 16 * scale}; }
  double gap() const { return 20 * scale; }
  QMarginsF pagePadding() const { return {24 * scale, 20 * scale, 24 * scale, 20 * scale}; }
  double maxContentWidth() const;
  template <class T>
  T v(T forSmall, T forMedium, T forLarge) const {
    switch (tier) {
      case DesktopTier::small: return forSmall;
      case DesktopTier::medium: return forMedium;
      case DesktopTier::large: return forLarge;
    }
    return forMedium;
  }

  static DesktopTier tierFor(double width);
};
