#pragma once

#include <QMenu>

// The side menu's Assistance popup: a white box with rounded corners (12)
// lifted off the page by a soft shadow (elevation 4), its entries 48 units
// high with a 16-unit icon before a 12-point label, as wide as its longest
// label needs.
class AssistanceMenu final : public QMenu {
  Q_OBJECT
 public:
  explicit AssistanceMenu(QWidget* parent = nullptr);

  // Room around the box for its shadow, in pixels.
  static constexpr int kShadowMargin = 10;
  // The box, inside the shadow's margin.
  QRect boxRect() const;

 protected:
  void showEvent(QShowEvent* event) override;
};
