#pragma once

#include <QRgb>

// The protocol wizard's own colours by role: option tiles, plan calendars and
// the assessment diagram. The shared ones come from the theme.
namespace ProtocolColors {
inline constexpr QRgb kTick = 0xFF08A045;
inline constexpr QRgb kTickMark = 0xFFF8F3EB;
inline constexpr QRgb kTileText = 0xFF717A97;
inline constexpr QRgb kRecommended = 0xFF2196F3;
inline constexpr QRgb kPastDay = 0xFFA0A0A0;
inline constexpr QRgb kGreyedCircle = 0xFFBABABA;
inline constexpr QRgb kArrow = 0xFF565656;
inline constexpr QRgb kGreenArrow = 0xFF11B738;
inline constexpr QRgb kGreenBorder = 0xFF00BC35;
inline constexpr QRgb kAssessmentTop = 0xFFFFF1DC;
inline constexpr QRgb kAssessmentBottom = 0xFFFFE0B8;
inline constexpr QRgb kPlanBox = 0xFFDFF5E3;
inline constexpr QRgb kInfoFill = 0xFFF4F5F7;
inline constexpr QRgb kGreyText = 0xFF7A7A7A;
inline constexpr QRgb kDisabledMenuText = 0x5918292E;  // the dark text at 35 %
}  // namespace ProtocolColors
