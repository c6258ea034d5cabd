#pragma once

#include <QAbstractButton>

// The pill-shaped chips of the treatment report form: a choice (tolerability
// or functional domain) with its check circle, a chosen symptom with its
// close icon, and the dashed "Add" entries. Painted here, so the look
// follows the window's scale.
class ReportChip final : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { option, domain, symptom, add, addWide };

  ReportChip(Kind kind, const QString& text, bool chosen, QWidget* parent = nullptr);

  Kind kind() const { return _kind; }
  bool isChosen() const { return _chosen; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A symptom chip reacts only on its close icon.
  bool hitButton(const QPoint& pos) const override;

 private:
  QFont _font() const;
  double _iconSize() const;
  QRectF _closeRect() const;

  Kind _kind;
  bool _chosen;
};
