#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "data/models/doctor_all_sessions_model.h"

// The session-logs workbook: one sheet "Sheet1", a header row and one row per
// session, every cell a shared string.
namespace SessionsWorkbook {

QStringList headers();
// The nine cells of a session, as the workbook writes them; its two times in
// the clinic's zone with their offset (SessionDay::clinicIso), so their dates
// are the days the console shows.
QStringList rowOf(const DoctorAllSessions::Datum& session);
// The shortest decimal that reads back as the same value, with ".0" for whole values.
QString decimalText(double value);
// The .xlsx bytes; empty when they could not be encoded (a sheet past the
// format's limits). Touches nothing but its argument, so it may run on a worker.
QByteArray encode(const QList<DoctorAllSessions::Datum>& sessions);

}  // namespace SessionsWorkbook
