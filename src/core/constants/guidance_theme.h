/*
 * Adds compile-time colours, written 0xAARRGGBB, to the AppColors namespace that theme.h and
 * report_theme.h also fill. A name must therefore be unique across these headers, or a source
 * including two of them fails to compile.
 */
#pragma once

#include <QRgb>

// Colours of the document library, the What's New page and the titled bottom message.
namespace AppColors {
inline constexpr QRgb kTitledSnackFill = 0xFF323232;
inline constexpr QRgb kTitledSnackAction = 0xFF8AB4F8;
// Document library.
inline constexpr QRgb kLibraryCardBorder = 0xFFEAECF0;
inline constexpr QRgb kLibraryFolderFill = 0xFFF8FAFC;
inline constexpr QRgb kLibraryFolderIcon = 0xFFF5B041;
inline constexpr QRgb kLibraryCount = 0xFF667085;
inline constexpr QRgb kLibraryPdfBadge = 0xFFD92D20;
inline constexpr QRgb kLibraryRowSelectedFill = 0xFFEEF4FB;
inline constexpr QRgb kLibraryRowSelectedBorder = 0xFF18292E;
inline constexpr QRgb kLibraryViewerBackground = 0xFFE9ECEF;
inline constexpr QRgb kLibraryPromptIcon = 0xFFB0B5BD;
// What's New page.
inline constexpr QRgb kWhatsNewBackground = 0xFFF2F2F2;
inline constexpr QRgb kWhatsNewSpinner = 0xFF18292E;
inline constexpr QRgb kWhatsNewBadge = 0xFF024379;
// The badge's own blue at alpha 0x14, 20 of 255 or about 8 %. QColor's constructor from a QRgb
// drops the alpha, so the translucent values here need QColor::fromRgba().
inline constexpr QRgb kWhatsNewBadgeFill = 0x14024379;
inline constexpr QRgb kWhatsNewTitle = 0xFF101828;
inline constexpr QRgb kWhatsNewBody = 0xFF667085;
inline constexpr QRgb kWhatsNewDivider = 0xFFE4E7EC;
inline constexpr QRgb kWhatsNewShadow = 0x12000000;
inline constexpr QRgb kWhatsNewRoadmap = 0xFF4ADE80;
inline constexpr QRgb kWhatsNewComingFill = 0x0FFFFFFF;
// White at 36 of 255, about 14 %.
inline constexpr QRgb kWhatsNewComingBorder = 0x24FFFFFF;
inline constexpr QRgb kWhatsNewComingText = 0x80FFFFFF;
inline constexpr QRgb kWhatsNewHeaderPill = 0x33FFFFFF;
}  // namespace AppColors
