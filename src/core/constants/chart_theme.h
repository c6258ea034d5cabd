#pragma once

#include <QRgb>

// Colours of the session review's charts, by role.
namespace ChartColors {
inline constexpr QRgb kScreenBackground = 0xFFF5F5F5;
inline constexpr QRgb kExpectedCurrent = 0xFFF97153;
inline constexpr QRgb kActualCurrent = 0xFF18292E;
inline constexpr QRgb kEegLine = 0xFF024397;
inline constexpr QRgb kLegendBorder = 0xFFE5E7EB;
inline constexpr QRgb kSliderTrack = 0xFFD0D5DD;
inline constexpr QRgb kSliderRange = 0xFF18292E;
inline constexpr QRgb kAxisText = 0xFF565656;
}  // namespace ChartColors
