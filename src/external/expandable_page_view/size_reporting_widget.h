#pragma once

#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

// Holds one widget and reports its laid-out size whenever that size differs
// from the last one reported, always after the layout that changed it.
class SizeReportingWidget final : public QWidget {
  Q_OBJECT
 public:
  using SizeCallback = std::function<void(const QSizeF&)>;

  SizeReportingWidget(QWidget* child, SizeCallback onSizeChange, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  // The height the child takes at `width` when nothing limits its height.
  int naturalHeight(int width) const;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void scheduleNotify();
  void _notifySize();

  QWidget* _child;
  SizeCallback _onSizeChange;
  std::optional<QSizeF> oldSize;
  bool _notifyScheduled = false;
};
