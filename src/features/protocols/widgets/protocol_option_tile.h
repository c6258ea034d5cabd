#pragma once

#include <QFont>
#include <QWidget>
#include <functional>

// A choice of the protocol pages: a tick box and a label, usually in an
// outlined frame. Green and ticked while selected; a tap anywhere runs the
// action, selected or not. "Recommended" marks the advised value.
class ProtocolOptionTile final : public QWidget {
  Q_OBJECT
 public:
  enum class Recommended { none, endOfLine, underFrame };
  struct Params {
    QString label;
    double width = 110;  // design units
    Recommended recommended = Recommended::none;
    bool framed = true;
    std::function<void()> onTap;
  };
  static constexpr double kFrameHeight = 48;

  explicit ProtocolOptionTile(Params params, QWidget* parent = nullptr);

  QString label() const { return _params.label; }
  bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  bool showsRecommended() const { return _params.recommended != Recommended::none; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Params _params;
  bool _selected = false;
};

// Draws the green tick box of the protocol pages in `box`.
class QPainter;
void paintProtocolTickBox(QPainter& painter, const QRectF& box, bool ticked);

class AppButton;
// The dark "Submit" button of the protocol dialogs.
AppButton* protocolSubmitButton(std::function<void()> onTap, QWidget* parent);
