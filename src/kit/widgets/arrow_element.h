#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <numbers>

class ArrowContainer;

// Marks a widget inside an ArrowContainer as a node of its arrow diagram.
// With a target id, the container draws an arrow from this element to the
// element registered under that id. The element itself shows only its child.
class ArrowElement final : public QWidget {
  Q_OBJECT
 public:
  ArrowElement(const QString& id, QWidget* child, QWidget* parent = nullptr);
  ~ArrowElement() override;

  QString id() const { return _id; }
  // A changed id is registered beside the old one, which stays until this
  // element leaves its container.
  void setId(const QString& id);
  // Empty: this element is only a target.
  QString targetId() const { return _targetId; }
  void setTargetId(const QString& targetId);
  // Where the arrow leaves this element and meets its target: x and y each
  // from -1 (left/top) to 1 (right/bottom); see ArrowAnchor.
  QPointF sourceAnchor() const { return _sourceAnchor; }
  void setSourceAnchor(const QPointF& anchor);
  QPointF targetAnchor() const { return _targetAnchor; }
  void setTargetAnchor(const QPointF& anchor);
  QColor color() const { return _color; }
  void setColor(const QColor& color);
  double strokeWidth() const { return _strokeWidth; }
  void setStrokeWidth(double width);
  // Length of each stroke of the head.
  double tipLength() const { return _tipLength; }
  void setTipLength(double length);
  // Between each head stroke and the reversed line, in radians.
  double tipAngle() const { return _tipAngle; }
  void setTipAngle(double angle);
  double padStart() const { return _padStart; }
  void setPadStart(double pad);
  double padEnd() const { return _padEnd; }
  void setPadEnd(double pad);

  QWidget* child() const { return _child; }
  // The container this element registered with, if any.
  ArrowContainer* container() const { return _container; }

  // Registers with the nearest ArrowContainer above, leaving any other one.
  void findContainerAndAddOneself();

 protected:
  bool event(QEvent* event) override;

 private:
  friend class ArrowContainer;
  ArrowContainer* nearestContainer() const;
  // Registration after the element moved in the widget tree: only a change
  // of container counts, so a same-id element registered later keeps winning.
  void followContainer();
  void changed();

  QString _id;
  QString _targetId;
  QPointF _sourceAnchor{0, 0};
  QPointF _targetAnchor{0, 0};
  QWidget* _child;
  QColor _color;
  double _strokeWidth = 2;
  double _tipLength = 15;
  double _tipAngle = std::numbers::pi / 5;
  double _padStart = 0;
  double _padEnd = 0;
  QPointer<ArrowContainer> _container;
};
