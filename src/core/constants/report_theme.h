#pragma once

#include <QRgb>

// Colours of the treatment report page, its form and the reports list, by role.
namespace AppColors {
inline constexpr QRgb kReportDark = 0xFF18292E;
inline constexpr QRgb kReportBreadcrumb = 0xFF17292E;
inline constexpr QRgb kReportError = 0xFFEF5350;
inline constexpr QRgb kReportCancelRed = 0xFFC12300;
inline constexpr QRgb kReportChosen = 0xFF00BC35;
inline constexpr QRgb kReportChosenFill = 0xFFE6F9EF;
inline constexpr QRgb kReportChipText = 0xFF565656;
inline constexpr QRgb kReportChipIdle = 0xFF808080;
inline constexpr QRgb kReportOutline = 0xFFBDBDBD;
inline constexpr QRgb kReportFaintOutline = 0xFFE0E0E0;
inline constexpr QRgb kReportCardBand = 0xFFF5F5F5;
inline constexpr QRgb kReportPatientCard = 0xFFF4F5F7;
inline constexpr QRgb kReportLabelGrey = 0xFF4A4A4A;
inline constexpr QRgb kReportValueGrey = 0xFF8A8A8A;
inline constexpr QRgb kReportHint = 0xFF9E9E9E;
inline constexpr QRgb kReportStepper = 0xFF757575;
inline constexpr QRgb kReportIdleIcon = 0xFFC9C9C9;
inline constexpr QRgb kReportTableHeader = 0xFFF8F8F8;
inline constexpr QRgb kReportProgressFill = 0x0F18292E;    // the dark at 6 %
inline constexpr QRgb kReportProgressBorder = 0x3318292E;  // the dark at 20 %
inline constexpr QRgb kReportDisabledFill = 0x0D000000;    // black at 5 %
}  // namespace AppColors
