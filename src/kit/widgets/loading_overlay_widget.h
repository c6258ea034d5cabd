#pragma once

#include <QPointer>
#include <QWidget>

#include "core/utils/loading_overlay.h"

class QVariantAnimation;

// Covers the whole window while loading: a transparent mask that takes every
// click and key press, with a white dual-ring indicator on a dark box. The
// keyboard stays where the doctor left it, and what is kept above loading
// (a live patient's controls) answers throughout.
class LoadingOverlayWidget final : public QWidget, public LoadingOverlayPresenter {
  Q_OBJECT
 public:
  explicit LoadingOverlayWidget(QWidget* window);
  ~LoadingOverlayWidget() override;

  // widget and everything in it keep taking clicks and keys while the overlay
  // shows, and take the first click while a popup is open.
  static void keepAbove(QWidget* widget);
  // Every widget kept above that still exists (a covering layer leaves them uncovered too).
  static QList<QWidget*> keptAboveWidgets();

  void setVisible(bool visible) override;
  void setProgress(double fraction, const QString& status) override;

  // Start-up styling: the indicator and box colours.
  void applyStyle();
  bool showsProgress() const { return _progress >= 0; }
  QString status() const { return _status; }

  static constexpr int kIndicatorSize = 40;
  static constexpr int kBoxPadding = 20;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _isBeneath(QObject* object) const;

  QPointer<QWidget> _window;
  QVariantAnimation* _spin = nullptr;
  double _angle = 0;
  double _progress = -1;
  QString _status;
  QColor _indicatorColor = Qt::white;
  QColor _boxColor = QColor(0, 0, 0, 230);
};
