/*
 * Paints one row of the patient list and reports its height, taking what it shows from the roles
 * of PatientListModel. The gap between rows belongs to the row itself: sizeHint adds it to the
 * height and paint takes it off the tile's bottom, so both must use the same kRowGap. On the first
 * line the status is measured first, from the right edge, and the name gets the width that remains
 * after the badge. The name arrives already shortened, because the model answers Qt::DisplayRole
 * through formattedName.
 */
#include "features/patients/widgets/patient_list_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/enums.h"
#include "features/patients/widgets/patient_list_model.h"

namespace {
// Only the first character is raised and all others are lowered, so "mcCOY" becomes "Mccoy" and
// "mary ann" becomes "Mary ann".
QString _capitalisedName(const QString& part) {
  if (part.isEmpty()) return part;
  return part.left(1).toUpper() + part.mid(1).toLower();
}

QFont _delegateFont(const QFont& base, double designSize, QFont::Weight weight) {
  QFont font = base;
  // The floor of 8 pixels keeps text legible at small scales and the size above zero, which
  // setPixelSize requires.
  font.setPixelSize(qMax(8, qRound(design::sp(designSize))));
  font.setWeight(weight);
  return font;
}
}  // namespace

// "christopher" and "montgomery" make 11 + 1 + 10 = 22 characters, over the limit of 20, so the
// result is "Christopher M.". A whole name of exactly 20 stays. The first name is never cut here,
// so a long one can still pass the limit and is left to the eliding in paint.
QString PatientListDelegate::formattedName(const QString& firstName, const QString& lastName) {
  const QString first = _capitalisedName(firstName);
  const QString last = _capitalisedName(lastName);
  const QString whole = (first + QLatin1Char(' ') + last).trimmed();
  if (whole.size() <= kMaxNameLength) return whole;
  // Without this return a long first name with no last name would end in a stray " .".
  if (last.isEmpty()) return first.trimmed();
  return (first + QLatin1Char(' ') + last.left(1).toUpper() + QLatin1Char('.')).trimmed();
}

// Takes an int because the status travels through the model's QVariant in that form; a number that
// matches no case also reads "Offline".
QString PatientListDelegate::liveStatusText(int status) {
  switch (static_cast<EnumPatientStatus>(status)) {
    case EnumPatientStatus::online:
      return QStringLiteral("Active now");
    case EnumPatientStatus::inSession:
      return QStringLiteral("In-Session");
    case EnumPatientStatus::offline:
      break;
  }
  return QStringLiteral("Offline");
}

QSize PatientListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The height is 74 + 8 = 82 design units, scaled and then rounded to whole pixels.
  return {option.rect.width(), qRound(design::h(kRowHeight + kRowGap))};
}

void PatientListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view's painter is shared with whatever is drawn next, so pen, brush, font and render hint
  // are put back by the restore at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const bool selected = index.data(PatientListModel::IsSelectedRole).toBool();
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
  // The half-pixel inset keeps the centred border stroke inside the row's rectangle; the bottom
  // edge also gives up the gap.
  const QRectF tile = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -design::h(kRowGap) - 0.5);
  QPainterPath outline;
  outline.addRoundedRect(tile, design::r(10), design::r(10));
  // Selection wins over hover, so a selected row keeps its fill under the mouse.
  const QRgb fill = selected ? AppColors::kRowSelectedFill : hovered ? AppColors::kRowHover : AppColors::kPanelSurface;
  painter->fillPath(outline, QColor::fromRgba(fill));
  painter->setPen(QPen(QColor::fromRgba(selected ? AppColors::kRowSelectedBorder : AppColors::kRowBorder),
                       selected ? 1.5 : 1.0));
  painter->drawPath(outline);

  const QRectF content = tile.adjusted(design::w(16), design::h(12), -design::w(16), -design::h(12));
  const double lineHeight = content.height() / 2;
  const QRectF firstLine(content.left(), content.top(), content.width(), lineHeight);

  // The live status at the first line's end.
  const int status = index.data(PatientListModel::LiveStatusRole).toInt();
  const QString statusText = liveStatusText(status);
  const QFont statusFont = _delegateFont(option.font, 12, QFont::Medium);
  const QFontMetricsF statusMetrics(statusFont);
  const double dot = design::r(8);
  const double dotGap = design::w(6);
  const bool hasDot = static_cast<EnumPatientStatus>(status) != EnumPatientStatus::offline;
  // The dot and its gap count towards the width, so the text after them ends at the line's right
  // edge.
  const double statusWidth = statusMetrics.horizontalAdvance(statusText) + (hasDot ? dot + dotGap : 0);
  const double statusLeft = firstLine.right() - statusWidth;
  if (hasDot) {
    const QRgb dotColour =
        static_cast<EnumPatientStatus>(status) == EnumPatientStatus::online ? AppColors::kLiveOnline : AppColors::kLiveInSession;
    // Without this the dot would be outlined with the tile's border pen. The text below needs a
    // real pen again, since NoPen draws no text.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(dotColour));
    painter->drawEllipse(QRectF(statusLeft, firstLine.center().y() - dot / 2, dot, dot));
  }
  painter->setFont(statusFont);
  painter->setPen(QColor::fromRgba(AppColors::kMutedText));
  painter->drawText(QRectF(statusLeft + (hasDot ? dot + dotGap : 0), firstLine.top(), statusWidth, lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, statusText);

  // The name, cut to what is left beside the badge and the status.
  const bool isNew = index.data(PatientListModel::IsNewRole).toBool();
  const QFont badgeFont = _delegateFont(option.font, 10, QFont::DemiBold);
  const QFontMetricsF badgeMetrics(badgeFont);
  const double badgePad = design::w(6);
  const double badgeWidth = isNew ? badgeMetrics.horizontalAdvance(QStringLiteral("New")) + 2 * badgePad : 0;
  const double badgeGap = isNew ? design::w(8) : 0;
  const QFont nameFont = _delegateFont(option.font, 15, QFont::Bold);
  const QFontMetricsF nameMetrics(nameFont);
  // With the line starting at 16, the status at 200, a gap of 12, a badge of 36 and its gap of 8,
  // the name gets 200 - 12 - 16 - 36 - 8 = 128. The floor of zero covers rows too narrow for all
  // parts.
  const double nameRoom = qMax(0.0, statusLeft - design::w(12) - firstLine.left() - badgeWidth - badgeGap);
  const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRoom);
  painter->setFont(nameFont);
  painter->setPen(QColor::fromRgba(AppColors::kNavUnselected));
  painter->drawText(QRectF(firstLine.left(), firstLine.top(), nameRoom, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
  if (isNew) {
    // Measured on the elided text, so the badge follows the name as drawn instead of standing at
    // the end of its room.
    const double nameWidth = nameMetrics.horizontalAdvance(name);
    const double badgeHeight = badgeMetrics.height() + design::h(4);
    const QRectF badge(firstLine.left() + nameWidth + badgeGap, firstLine.center().y() - badgeHeight / 2, badgeWidth,
                       badgeHeight);
    QPainterPath pill;
    // A radius of half the height makes the ends full half circles.
    pill.addRoundedRect(badge, badgeHeight / 2, badgeHeight / 2);
    painter->fillPath(pill, QColor::fromRgba(AppColors::kNewBadgeFill));
    painter->setFont(badgeFont);
    painter->setPen(QColor::fromRgba(AppColors::kNewBadgeText));
    painter->drawText(badge, Qt::AlignCenter, QStringLiteral("New"));
  }

  painter->setFont(_delegateFont(option.font, 13, QFont::Normal));
  painter->setPen(QColor::fromRgba(AppColors::kMutedText));
  painter->drawText(QRectF(content.left(), content.top() + lineHeight, content.width(), lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Patient ID: ") + index.data(PatientListModel::PatientIdRole).toString());
  painter->restore();
}
