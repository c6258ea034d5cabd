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
// Behind the start picture, and the whole of the program's first frame.
inline constexpr QRgb kStartBackground = 0xFF18292E;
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
inline constexpr QRgb kNavSelected = 0xFF024379;
inline constexpr QRgb kNavUnselected = 0xFF18292E;
inline constexpr QRgb kSidebarTile = 0xFFE0EEFF;
inline constexpr QRgb kMutedText = 0xFF7A7A7A;
inline constexpr QRgb kSideMenuBackground = 0xFFFFFFFF;
inline constexpr QRgb kPageBackground = 0xFFF5F7FA;
inline constexpr QRgb kDivider = 0xFFE4E7EC;
// The entry under the pointer in a popup menu.
inline constexpr QRgb kMenuHighlight = 0xFFF0F4F8;
// Tap feedback laid over an unfilled or light button.
inline constexpr QRgb kTapHoverOverlayOnLight = 0x0A000000;
inline constexpr QRgb kTapPressedOverlayOnLight = 0x1F000000;
inline constexpr QRgb kDataLabel = 0xFF9C9C9C;
inline constexpr QRgb kInfoIcon = 0xFF565656;
inline constexpr QRgb kTooltipBackdrop = 0x33878787;
inline constexpr QRgb kTooltipTitle = 0xFF0F0C16;
inline constexpr QRgb kTooltipBody = 0x7F0F0C16;
inline constexpr QRgb kTooltipDotInactive = 0xFFD9D9D9;
inline constexpr QRgb kTooltipOutline = 0xFFD9D9D9;
// Form fields.
inline constexpr QRgb kFieldLabel = 0xFF9E9E9E;
inline constexpr QRgb kFieldLabelStrong = 0xFF424242;
inline constexpr QRgb kFieldOutline = 0xFFE0E0E0;
inline constexpr QRgb kFieldRequiredMark = 0xFFF44336;
inline constexpr QRgb kFieldError = 0xFFD32F2F;
inline constexpr QRgb kFieldHoverTint = 0x1A000000;
// Loading placeholders: the base grey and the band that sweeps over it.
inline constexpr QRgb kShimmerBase = 0xFFE0E0E0;
inline constexpr QRgb kShimmerHighlight = 0xFFF5F5F5;
inline constexpr QRgb kShimmerCardShadow = 0x08000000;
// Sign-in card and its forms.
inline constexpr QRgb kLink = 0xFF024397;
// The ring round the control that has the keyboard.
inline constexpr QRgb kFocusRing = 0xFF3A8DDE;
// Scroll bars: a faint track and the darker thumb that stands where the view is.
inline constexpr QRgb kScrollTrack = 0xFFF0F1F3;
inline constexpr QRgb kScrollThumb = 0xFFB0B5BD;
inline constexpr QRgb kScrollThumbActive = 0xFF8A9099;
inline constexpr QRgb kMutedButton = 0xFFA0A0A0;
inline constexpr QRgb kSubtleText = 0xFF8A8A8A;
inline constexpr QRgb kBodyDarkGrey = 0xFF4F4F4F;
inline constexpr QRgb kOtpCellBorder = 0xFFBDBDBD;
inline constexpr QRgb kOtpErrorFill = 0x14D32F2F;
inline constexpr QRgb kInfoNoteFill = 0x1418292E;
inline constexpr QRgb kWaitTooltipBackground = 0xE6303A3D;
// Update dialog: the barrier behind it, the banner's gradient and chip, texts and progress bar.
inline constexpr QRgb kUpdateBarrier = 0x73000000;
inline constexpr QRgb kUpdateBannerStart = 0xFF0B3D91;
inline constexpr QRgb kUpdateBannerEnd = 0xFF3A8DDE;
inline constexpr QRgb kUpdateChipFill = 0x33FFFFFF;
inline constexpr QRgb kUpdateHeading = 0xFF18292E;
inline constexpr QRgb kUpdateBody = 0xFF5F6B7A;
inline constexpr QRgb kUpdateProgressTrack = 0xFFE4E7EC;
inline constexpr QRgb kUpdateProgressFill = 0xFF024397;
inline constexpr QRgb kUpdateOutline = 0xFFD0D5DD;
// Session reports: the completed-session summary, the observation side and the report control.
inline constexpr QRgb kModalBarrier = 0x80000000;
inline constexpr QRgb kCompletedBanner = 0xFF3CD065;
inline constexpr QRgb kCompletedStatus = 0xFF00BC35;
inline constexpr QRgb kSummaryPanel = 0xFFF6F7F9;
inline constexpr QRgb kObservationHeader = 0xFFEEF0F3;
inline constexpr QRgb kObservationBorder = 0xFFD0D5DD;
inline constexpr QRgb kReportIdle = 0xFFC9C9C9;
// Patient directory: list rows, live status, chips and the record header.
inline constexpr QRgb kPanelSurface = 0xFFFFFFFF;
inline constexpr QRgb kRowBorder = 0xFFEAECF0;
inline constexpr QRgb kRowSelectedFill = 0xFFF0F0F0;
inline constexpr QRgb kRowSelectedBorder = 0xFFB0B5BD;
inline constexpr QRgb kRowHover = 0xFFF8F9FB;
inline constexpr QRgb kLiveOnline = 0xFF12B76A;
inline constexpr QRgb kLiveInSession = 0xFF2E90FA;
// Live session cards on the home page.
inline constexpr QRgb kSessionGreen = 0xFF12B76A;
inline constexpr QRgb kSessionRed = 0xFFD92D20;
inline constexpr QRgb kSessionAmber = 0xFFF79009;
inline constexpr QRgb kSessionOrange = 0xFFF26B1D;
inline constexpr QRgb kSessionGrey = 0xFFB0B5BD;
inline constexpr QRgb kSessionTrack = 0xFFE4E7EC;
inline constexpr QRgb kPhaseStripFill = 0xFFECFDF3;
inline constexpr QRgb kDangerFill = 0xFFFEF3F2;
inline constexpr QRgb kCardDim = 0x4D000000;
inline constexpr QRgb kConfirmDim = 0x73000000;
inline constexpr QRgb kPagerDotActive = 0xFF475467;
inline constexpr QRgb kPagerDotIdle = 0xFFD0D5DD;
inline constexpr QRgb kValueText = 0xFF101828;
inline constexpr QRgb kNewBadgeFill = 0xFFE3F1FF;
inline constexpr QRgb kNewBadgeText = 0xFF024397;
inline constexpr QRgb kChipFill = 0xFFF2F4F7;
inline constexpr QRgb kSearchFill = 0xFFF5F7FA;
inline constexpr QRgb kHeaderGradientStart = 0xFF2F6FD6;
inline constexpr QRgb kHeaderGradientEnd = 0xFF0B2E6B;
inline constexpr QRgb kAvatarText = 0xFF024397;
inline constexpr QRgb kDangerText = 0xFFD92D20;
inline constexpr QRgb kProfileDot = 0xFFF04438;
inline constexpr QRgb kWizardGradientTop = 0xFFE8F1FF;
inline constexpr QRgb kCardShadow = 0x14000000;
// Profile completion ring and its faint track.
inline constexpr QRgb kProfileRing = 0xFFF79009;
inline constexpr QRgb kProfileRingTrack = 0x33F79009;
// Session schedule: calendar cells and legend, the session table and the details dialog.
inline constexpr QRgb kScheduleDark = 0xFF18292E;
inline constexpr QRgb kScheduleCompleted = 0xFF00BC35;
inline constexpr QRgb kSchedulePartial = 0xFFB3CDA0;
inline constexpr QRgb kScheduleGrey90 = 0xE69E9E9E;
inline constexpr QRgb kScheduleBlue90 = 0xE62196F3;
inline constexpr QRgb kScheduleCellOutline = 0xFF565656;
inline constexpr QRgb kScheduleTodayOutline = 0xFF7C4DFF;
inline constexpr QRgb kScheduleTodayEmptyOutline = 0xFF6750A4;
inline constexpr QRgb kScheduleGreyedFill = 0x33565656;
inline constexpr QRgb kScheduleFaintOutline = 0x4D565656;
inline constexpr QRgb kScheduleGreyedText = 0x80565656;
inline constexpr QRgb kScheduleOtherMonthFill = 0x80FFFFFF;
inline constexpr QRgb kScheduleOtherMonthText = 0x4D18292E;
inline constexpr QRgb kScheduleMarkerDivider = 0x66FFFFFF;
inline constexpr QRgb kLegendCompleted = 0xFF00BC34;
inline constexpr QRgb kLegendMissed = 0xFFA0A0A0;
inline constexpr QRgb kLegendSoftText = 0xCC18292E;
inline constexpr QRgb kCapsuleGround = 0xFFF0F0F0;
inline constexpr QRgb kCapsuleSelected = 0xB3FFFFFF;
inline constexpr QRgb kCapsuleIdle = 0x99000000;
inline constexpr QRgb kTableBorder = 0xFFDFDFDF;
// Month calendars to pick a day from: the picked day's disc, the days, days that cannot be picked.
inline constexpr QRgb kCalendarPicked = 0xFF1E3A8A;
inline constexpr QRgb kCalendarDay = 0xFF111827;
inline constexpr QRgb kCalendarMuted = 0xFF9CA3AF;
inline constexpr QRgb kTableHeader = 0xFFF8F8F8;
inline constexpr QRgb kTableCompleted = 0xFF4CAF50;
inline constexpr QRgb kTableGrey = 0xFF9E9E9E;
inline constexpr QRgb kTableScheduled = 0xFFFF9800;
inline constexpr QRgb kDetailsInProgress = 0xFF024397;
inline constexpr QRgb kScheduleDanger = 0xFFC12300;
inline constexpr QRgb kEditSummaryFill = 0xFFF5F7FA;
// Settings page: the page pills, the profile card's buttons and the sign-out dialog.
inline constexpr QRgb kPillUnselected = 0xFF6B7280;
inline constexpr QRgb kLightBlueOutline = 0xFFB9D3F5;
inline constexpr QRgb kLogoutFill = 0xFFFDF0EE;
inline constexpr QRgb kLogoutText = 0xFFE0483A;
inline constexpr QRgb kDialogCancelBorder = 0xFFCCCCCC;
inline constexpr QRgb kDialogCancelText = 0xFF666666;
inline constexpr QRgb kAvatarDisc = 0xFFEEF0F3;
// Help button and support-ticket form.
inline constexpr QRgb kHelpPill = 0xFF024397;
inline constexpr QRgb kSupportBarrier = 0xB3808080;
inline constexpr QRgb kDropAreaFill = 0xFFF9FAFB;
inline constexpr QRgb kDropAreaBorder = 0xFFD0D5DD;
}  // namespace AppColors

// Style sheets for the few Qt controls that only take their look that way.
namespace AppStyles {
QString popupMenu();
// The support-ticket form's multi-line fields: white, thinly outlined, dark while focused.
QString outlinedTextEdit();
}  // namespace AppStyles

struct AppTheme {
  bool lightBrightness = true;
  QString fontFamily;
  MaterialColor primarySwatch;
};

// Built once on first use.
const AppTheme& baseTheme();

// The session review pages: status titles, recordings and report states.
namespace ReviewColors {
inline constexpr QRgb kCompleted = 0xFF64C564;
inline constexpr QRgb kPartiallyCompleted = 0xFFB3CDA0;
// Blue 0xFF2196F3 at 90 %.
inline constexpr QRgb kInProgress = 0xE62196F3;
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kChipLabel = 0xFFA0A0A0;
inline constexpr QRgb kHeaderPanel = 0xFFF9F9F9;
inline constexpr QRgb kTableHeader = 0xFFF5F5F5;
inline constexpr QRgb kTableBorder = 0x33000000;
inline constexpr QRgb kCardTitle = 0x99000000;
inline constexpr QRgb kEyeEnabled = 0xFF29B846;
inline constexpr QRgb kInert = 0xFFA0A0A0;
inline constexpr QRgb kNoData = 0xFF565656;
inline constexpr QRgb kSkipped = 0xFFFF9800;
inline constexpr QRgb kReportFound = 0xFFA5C600;
inline constexpr QRgb kReportMissing = 0xFFA8A8A8;
inline constexpr QRgb kReportDownload = 0xFF00BC35;
inline constexpr QRgb kStarFilled = 0xFFFFC300;
inline constexpr QRgb kStarEmpty = 0xFFBDBDBD;
inline constexpr QRgb kAccent = 0xFF18292E;
// The accent at 40 % and 60 %.
inline constexpr QRgb kAccentDisabled = 0x6618292E;
inline constexpr QRgb kAccentSpinner = 0x9918292E;
}  // namespace ReviewColors
