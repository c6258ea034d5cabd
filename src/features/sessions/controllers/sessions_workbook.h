#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "data/models/doctor_all_sessions_model.h"

// The session-logs workbook: one sheet "Sheet1", a header row and one row per
// session, every cell a shared string.
namespace SessionsWorkbook {

QStringList headers();
// The nine cells of a session, as the workbook writes them.
QStringList rowOf(const DoctorAllSessions::Datum& session);
// The shortest decimal that reads back as the same value, with ".0" for whole values.
QString decimalText(double value);
// Writes the workbook to path (a file of that name is replaced); false when
// the writer failed, in which case the file may be incomplete. Touches
// nothing but its arguments, so it may run on a worker.
bool write(const QList<DoctorAllSessions::Datum>& sessions, const QString& path);

}  // namespace SessionsWorkbook
