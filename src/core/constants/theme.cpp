/*
 * Derives a ten-shade palette from one seed colour, keeps it in a theme built on first use, and
 * fills in style sheets for text fields and menus.
 */
#include "core/constants/theme.h"

#include <cmath>

namespace {
int _shadeChannel(int c, double d) {
  // A positive d moves the channel towards 255, a negative one towards 0, by that share of the
  // distance left.
  const double moved = d >= 0 ? c + (255 - c) * d : c + c * d;
  return static_cast<int>(std::lround(moved)) & 0xFF;
}
}  // namespace

MaterialColor createMaterialColor(const QColor& seed) {
  MaterialColor color;
  color.primary = seed;
  QList<double> strengths{0.05};
  for (int i = 1; i < 10; ++i) strengths << 0.1 * i;
  for (const double s : strengths) {
    // Strength 0.5 gives the seed itself; lower ones lighten, higher ones darken. For a red of 24,
    // strength 0.05 gives d = 0.45 and 128 under key 50, and strength 0.9 gives d = -0.4 and 14
    // under key 900.
    const double d = 0.5 - s;
    const QColor shade(_shadeChannel(seed.red(), d), _shadeChannel(seed.green(), d), _shadeChannel(seed.blue(), d));
    color.shades.insert(static_cast<int>(std::lround(s * 1000)), shade);
  }
  return color;
}

const AppTheme& baseTheme() {
  static const AppTheme theme{true, QStringLiteral("PlusJakartaSans"), createMaterialColor(QColor::fromRgba(AppColors::kSeed))};
  return theme;
}

QString AppStyles::outlinedTextEdit() {
  return QStringLiteral(
             "QPlainTextEdit { background: #FFFFFF; border: 1px solid %1; border-radius: 8px; padding: 6px; }"
             "QPlainTextEdit:focus { border-color: %2; }")
      .arg(QColor::fromRgba(AppColors::kFieldOutline).name(), QColor::fromRgba(AppColors::kPrimaryButton).name());
}

QString AppStyles::popupMenu() {
  return QStringLiteral(
      // The size is the menu's own: set on its items only, it would draw them
      // larger than the menu measured them, cutting their last letters.
      "QMenu { background: white; border-radius: 12px; padding: 6px; font-size: 12pt; }"
      "QMenu::item { min-height: 48px; padding: 0 16px; color: #18292E; }"
      "QMenu::item:selected { background: #F0F4F8; }"
      "QMenu::separator { height: 1px; background: #E4E7EC; margin: 2px 8px; }");
}
