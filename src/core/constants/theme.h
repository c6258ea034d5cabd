#pragma once

#include <QColor>
#include <QMap>
#include <QString>

// A primary colour with its ten shades (50, 100, 200 ... 900).
struct MaterialColor {
  QColor primary;
  QMap<int, QColor> shades;
  QColor shade(int key) const { return shades.value(key); }
};

MaterialColor createMaterialColor(const QColor& seed);

// Colours by role and the one font family; widgets paint through these, never literals.
namespace AppColors {
inline constexpr QRgb kSeed = 0xFF18292E;
inline constexpr QRgb kSuccess = 0xFF00BC35;
inline constexpr QRgb kWarning = 0xFFFFC300;
inline constexpr QRgb kError = 0xFFC12300;
inline constexpr QRgb kInfo = 0xFF024397;
inline constexpr QRgb kSnackText = 0xFF454545;
inline constexpr QRgb kSnackClose = 0xFF565656;
inline constexpr QRgb kProgressTrack = 0xFFA0A0A0;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kPrimaryButton = 0xFF18292E;
inline constexpr QRgb kDialogSurface = 0xFFFFFFFF;
inline constexpr QRgb kDialogText = 0xFF000000;
// Tap feedback laid over a filled button.
inline constexpr QRgb kTapHoverOverlay = 0x1FFFFFFF;
inline constexpr QRgb kTapPressedOverlay = 0x3DFFFFFF;
}  // namespace AppColors

struct AppTheme {
  bool lightBrightness = true;
  QString fontFamily;
  MaterialColor primarySwatch;
};

// Built once on first use.
const AppTheme& baseTheme();
