#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a round thumb, dark while on.
// A click emits toggled-by-user with the new position; the owner decides
// whether the switch shows it (setChecked), so a switch never shows a
// state its model did not take.
class AppSwitch final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AppSwitch(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 signals:
  void switched(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;
};
