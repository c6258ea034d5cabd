#pragma once

#include <QWidget>
#include <functional>

#include "features/home/widgets/schedule_rows.h"

class QMenu;
class QVBoxLayout;
class SidebarFilter;

// The schedule under its title: the loading placeholder, the failure with
// its retry, or the filters beside the day's cards. It keeps no rows of its
// own: it always shows the doctor's last schedule answer.
class ScheduleBody final : public QWidget {
  Q_OBJECT
 public:
  using RowAction = std::function<void(const ScheduleRows::Row&)>;

  ScheduleBody(RowAction onOpenDetails, RowAction onGenerateReport, QWidget* parent = nullptr);

  int selectedFilter() const { return _selectedFilter; }
  void selectFilter(int filter);
  SidebarFilter* sidebar() const { return _sidebar; }
  // The rows of the cards now shown, in order.
  QList<ScheduleRows::Row> shownRows() const;

  // Redraws from the doctor's schedule, its flags and the day chosen; while
  // the doctor has a card's menu open, once that menu has closed.
  void rebuild();

 private:
  void _rebuildList();
  void _clear();
  QMenu* _shownCardMenu() const;
  // The live cards change the schedule only by whether there are several of them.
  void _onActivePatientsChanged();
  bool _compact = false;
  // A rebuild waits for a card's menu to close.
  bool _rebuildHeld = false;

  RowAction _onOpenDetails;
  RowAction _onGenerateReport;
  int _selectedFilter = 0;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  SidebarFilter* _sidebar = nullptr;
  QWidget* _listArea = nullptr;
  QList<ScheduleRows::Row> _shown;
};
