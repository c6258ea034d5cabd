#pragma once

#include <QStyledItemDelegate>

// Draws one patient row: the formatted name in bold, cut to fit, a "New"
// badge, the live status with its dot at the line's end, and "Patient ID: "
// under it. The selected patient's row is light grey with a darker border.
class PatientListDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Each part capitalised; past 20 characters the last name shrinks to its initial.
  static QString formattedName(const QString& firstName, const QString& lastName);
  // "Active now", "In-Session" or "Offline".
  static QString liveStatusText(int status);

  static constexpr int kMaxNameLength = 20;
  // Design heights of a row and of the gap under it.
  static constexpr double kRowHeight = 74;
  static constexpr double kRowGap = 8;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
