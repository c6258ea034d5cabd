#pragma once

#include <QAbstractButton>

// One choice of the add dialogs: a small box (green with a tick when chosen,
// white with a green outline otherwise) and its label in an outlined frame,
// with "Recommended" under the frame where it applies.
class ScheduleOptionTile final : public QAbstractButton {
  Q_OBJECT
 public:
  ScheduleOptionTile(const QString& label, bool selected, bool recommended, double designWidth,
                     QWidget* parent = nullptr);

  bool isSelected() const { return _selected; }
  bool isRecommended() const { return _recommended; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _selected;
  bool _recommended;
  double _designWidth;
};
