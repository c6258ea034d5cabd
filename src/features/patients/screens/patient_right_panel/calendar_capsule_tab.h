#pragma once

#include <QAbstractButton>
#include <QString>
#include <functional>

// One pill of the Calendar/Tabular switch; two side by side form a capsule.
class CalendarCapsuleTab final : public QAbstractButton {
  Q_OBJECT
 public:
  struct Params {
    QString label;
    QString icon;  // asset path
    bool isSelected = false;
    std::function<void()> onTap;
    bool curvedLeft = false;
    bool curvedRight = false;
  };
  explicit CalendarCapsuleTab(Params params, QWidget* parent = nullptr);

  bool isSelected() const { return _params.isSelected; }
  void setSelected(bool selected);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Params _params;
};
