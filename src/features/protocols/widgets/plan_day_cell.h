#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

// One day of a protocol wizard calendar. The entire-protocol page shows a
// pill per day; the review page adds the assessment label above and the
// assessment markers beside it.
struct PlanDayCellSpec {
  enum class Shape { pill, circle, none };
  Shape shape = Shape::pill;
  int sessionCount = 0;
  bool greyed = false;
  // Entire-protocol cells: outlined and transparent while free.
  bool outlinedWhenFree = true;
  QString label;
  bool markerBefore = false;
  bool markerAfter = false;
  bool bottomMargin = false;
};

class PlanDayCell final : public QWidget {
  Q_OBJECT
 public:
  PlanDayCell(const QDate& date, PlanDayCellSpec spec, QWidget* parent = nullptr);

  QDate date() const { return _date; }
  const PlanDayCellSpec& spec() const { return _spec; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QDate _date;
  PlanDayCellSpec _spec;
};

// A picture on a dark circle: the legends' session mark and the brand logo.
QWidget* makeDarkBadge(const QString& assetPath, double designSize, QWidget* parent);
