#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>

class QWidget;

// Keeps a window's keyboard with the layer that covers it and with the live
// cards beside it (LoadingOverlayWidget::keepAbove): Tab and Shift+Tab go
// round their controls only, focus that lands anywhere else in the window is
// brought back, and a key that would still reach the page behind goes
// nowhere. Of the layers up in one window the top one holds the keyboard;
// when a layer goes, the focus returns to where it was before it came.
class FocusFence final : public QObject {
  Q_OBJECT
 public:
  // The fence of layer, made on the first call and gone with the layer. The
  // layer holds the keyboard while it is visible.
  static FocusFence* of(QWidget* layer);
  // The fence that holds window's keyboard now; nullptr when none does.
  static FocusFence* holding(const QWidget* window);
  ~FocusFence() override;

  QWidget* layer() const { return _layer; }
  // A part of the page the layer leaves open to the doctor (a tour step's
  // target), in the layer's coordinates: its controls take the keyboard too.
  void setOpening(const QRegion& opening) { _opening = opening; }
  // Whether the keyboard may be on widget while this fence holds.
  bool admits(const QWidget* widget) const;
  // The controls Tab visits while this fence holds, in the window's order.
  QList<QWidget*> stops() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FocusKeeper;
  explicit FocusFence(QWidget* layer);

  // The stop after (or before) from in the window's focus order; nullptr when there is none.
  QWidget* _next(QWidget* from, bool forward) const;
  // Where the keyboard goes when it is brought back: the control last used in the layer, else the layer.
  QWidget* _resumePoint() const;

  QPointer<QWidget> _layer;
  QPointer<QWidget> _window;
  // Shown, and so holding the keyboard unless a layer above it does.
  bool _up = false;
  QRegion _opening;
  // Where the keyboard was when the layer came, and where it was last in the layer.
  QPointer<QWidget> _before;
  QPointer<QWidget> _resume;
};
