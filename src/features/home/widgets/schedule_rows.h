#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QtGlobal>
#include <array>

#include "data/models/doctor_schedule_model.h"

// How the home page's schedule reads its rows: the four filters, their
// order, the status look and the card texts. Only "completed",
// "partially completed" and "inprogress" are known statuses; any other text
// is a session still to come, or missed on a past day.
namespace ScheduleRows {

using Row = DoctorScheduleModel::Datum;

enum Filter { all = 0, inProgress = 1, scheduled = 2, completed = 3 };

struct StatusLook {
  QRgb text;
  QRgb pill;
  QString label;
};

QString filterLabel(int filter, bool past);
// The rows of a filter in its order.
QList<Row> rowsFor(const QList<Row>& rows, int filter, bool past);
// Sizes of the four filters, in filter order.
std::array<int, 4> counts(const QList<Row>& rows);
int statusRank(const QString& status, bool past);
StatusLook statusLook(const QString& status, bool past);
// Only a finished session leads to its report.
bool offersReport(const QString& status, bool past);

QString initials(const QString& name);
QString toTitleCase(const QString& name);
QString sessionType(const Row& row);
// The EEG recording adds five minutes to the stimulation.
qint64 minutes(const Row& row);
// "ID: P-1 · tDCS + EEG · 25 min"
QString detailLine(const Row& row);

}  // namespace ScheduleRows
