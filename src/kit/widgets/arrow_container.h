#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

class ArrowElement;

// Wraps a region of a screen and draws, over it, the arrows between the
// ArrowElements inside it. The elements register themselves; the arrows are
// measured from wherever layout puts them.
class ArrowContainer final : public QWidget {
  Q_OBJECT
 public:
  using Entry = std::pair<QString, QPointer<ArrowElement>>;

  explicit ArrowContainer(QWidget* child, QWidget* parent = nullptr);
  ~ArrowContainer() override;

  QWidget* child() const { return _child; }

  // Stores `element` under its id, in place of an earlier entry with that id.
  void addArrow(ArrowElement* element);
  // Drops the entries that are `element`; an entry that a later element with
  // the same id took over stays.
  void removeArrow(ArrowElement* element);

  // Registered elements by id, in the order their ids were first registered.
  const QList<Entry>& arrows() const { return _arrows; }
  ArrowElement* arrow(const QString& id) const;

 signals:
  void arrowsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ArrowElement;
  void watchGeometry(ArrowElement* element);
  void notify();

  QWidget* _child;
  QWidget* _overlay;
  QList<Entry> _arrows;
  bool _disposing = false;
};
