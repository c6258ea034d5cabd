#pragma once

#include <QString>
#include <QtGlobal>

// The overview card's arithmetic: the change against the previous month and
// the tDCS hours text.
namespace OverviewStats {

struct Change {
  int percent = 0;
  bool up = true;
};

// Whole percent, halves away from zero; 0 when there was nothing before.
Change percentChangeVsPrevMonth(double current, double previous);
// A badge only from one percent.
inline bool showsBadge(const Change& change) { return change.percent >= 1; }

struct Hours {
  QString value;
  QString suffix;  // "+" when a whole-hour figure hides a part hour
};
Hours formatTdcsMinutes(qint64 minutes);

}  // namespace OverviewStats
