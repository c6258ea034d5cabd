#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "features/home/widgets/schedule_rows.h"

class QMenu;
class QToolButton;

// One session of the day: initials, name, the ID line, the status pill and
// the "more" menu. A tap anywhere opens the session details.
class ScheduleCard final : public QWidget {
  Q_OBJECT
 public:
  ScheduleCard(ScheduleRows::Row row, bool isPast, std::function<void()> onTap, std::function<void()> onGenerateReport,
               QWidget* parent = nullptr);

  const ScheduleRows::Row& row() const { return _row; }
  QToolButton* moreButton() const { return _more; }
  // The menu as the "more" button would open it.
  QMenu* buildMenu();
  // The menu the "more" button opened, while it is on screen; nullptr otherwise.
  QMenu* shownMenu() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ScheduleRows::Row _row;
  bool _isPast;
  std::function<void()> _onTap;
  std::function<void()> _onGenerateReport;
  QToolButton* _more = nullptr;
  QPointer<QMenu> _shown;
};
