#pragma once

#include <QString>
#include <functional>

#include "core/utils/csv_table.h"

class QWidget;

// Makes the EEG and current chart screens for the review pages. The chart
// screens live in their own library (the only code that links the plotting
// library), which installs the makers; without them nothing opens.
namespace SessionChartScreens {
using MakeEeg = std::function<QWidget*(const QString& title, CsvTablePtr rows)>;
using MakeTdcs = std::function<QWidget*(const QString& title, CsvTablePtr rows, double current)>;

void setMakers(MakeEeg eeg, MakeTdcs tdcs);
// nullptr when no maker is installed.
QWidget* makeEeg(const QString& title, CsvTablePtr rows);
QWidget* makeTdcs(const QString& title, CsvTablePtr rows, double current);
}  // namespace SessionChartScreens

// Installs the chart screens' makers; defined with the chart screens, called once at start-up.
void installSessionChartScreens();
