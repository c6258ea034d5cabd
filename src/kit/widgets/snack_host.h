#pragma once

#include <QPointer>
#include <QRegion>
#include <QRect>
#include <QWidget>
#include <functional>

#include "core/utils/snackbar.h"

class QPropertyAnimation;
class QTimer;
class SnackbarContent;
class UpdateSnackbarContent;

// Marks a control that no snack may cover (the floating help button, a
// document's download and close buttons): a snack that would, keeps clear of
// it while the control shows.
void keepClearOfSnacks(QWidget* control);

// Where a message along the bottom of window goes: `wanted`, but ending left
// of the controls it would cover, or above one it cannot end left of;
// heightFor gives its height at a width.
QRect bottomSnackSpot(const QWidget& window, const QRect& wanted, int gap, const std::function<int(int)>& heightFor);

// The messages along the bottom of window on screen now, in window's
// coordinates: a note put up there after them keeps clear of them.
QList<QRect> bottomMessages(const QWidget& window);

// One snack bar at the top right of the window: slides in from the top,
// stays for its duration, and can be closed or swiped away sideways.
class SnackBarFrame final : public QWidget {
  Q_OBJECT
 public:
  SnackBarFrame(const SnackRequest& request, QWidget* window);
  SnackBarFrame(const ActionSnackRequest& request, QWidget* window);

  // The ordinary content, or nullptr for an action snack.
  SnackbarContent* content() const { return _content; }
  // The action snack's content, or nullptr.
  UpdateSnackbarContent* actionContent() const { return _actionContent; }
  void showAnimated();
  void dismiss();
  void place();
  QRect targetGeometry() const;

  static constexpr int kSlideMs = 1000;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double _scale() const;
  void _setUp(QWidget* body, int durationMs);
  void _closeNow();

  SnackbarContent* _content = nullptr;
  UpdateSnackbarContent* _actionContent = nullptr;
  QWidget* _body = nullptr;
  QTimer* _lifetime = nullptr;
  QPropertyAnimation* _slide = nullptr;
  bool _dismissing = false;
  bool _dragging = false;
  // Slides in and out sideways rather than through the top edge.
  bool _fromSide = false;
  QPoint _pressGlobal;
};

// The navigation layer's plain message: dark, at the bottom of the window.
class PlainSnackFrame final : public QWidget {
  Q_OBJECT
 public:
  enum class Style { plain, alert };
  PlainSnackFrame(const QString& text, int durationMs, QWidget* window, Style style = Style::plain);
  QString text() const;
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class QLabel* _label = nullptr;
  Style _style;
};

// A titled message at the bottom of the window, with an optional action button.
class TitledSnackFrame final : public QWidget {
  Q_OBJECT
 public:
  TitledSnackFrame(const TitledSnackRequest& request, QWidget* window);
  QString title() const;
  QString message() const;
  class QAbstractButton* actionButton() const { return _action; }
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class QLabel* _title = nullptr;
  class QLabel* _message = nullptr;
  class QAbstractButton* _action = nullptr;
};

// Shows snack messages over one top-level window, one at a time.
class SnackHost final : public QObject, public SnackPresenter {
  Q_OBJECT
 public:
  explicit SnackHost(QWidget* window);
  ~SnackHost() override;

  void showSnack(const SnackRequest& request) override;
  void showPlainSnack(const QString& text, int durationMs) override;
  void showAlertSnack(const QString& title, const QString& text, int durationMs) override;
  void hideCurrentSnack() override;
  void showActionSnack(const ActionSnackRequest& request) override;
  void showTitledSnack(const TitledSnackRequest& request) override;

  SnackBarFrame* current() const { return _current; }
  PlainSnackFrame* currentPlain() const { return _plain; }
  TitledSnackFrame* currentTitled() const { return _titled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Puts the messages on screen back above whatever was raised over them.
  void _keepMessagesOnTop();
  bool _hasMessage() const;
  void _placeAll();
  void _placeAgainIfMoved();
  QRegion _keptNow() const;

  QPointer<QWidget> _window;
  QPointer<SnackBarFrame> _current;
  QPointer<PlainSnackFrame> _plain;
  QPointer<TitledSnackFrame> _titled;
  // The live cards and the top layer's buttons, as the messages last kept clear of them.
  QRegion _keptWhenPlaced;
};
