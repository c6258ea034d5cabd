/*
 * Turns sessions into the bytes of a spreadsheet: encode writes the header row, then one row from
 * rowOf for each session in the order given, and returns what TextWorkbook makes of them.
 */
#include "state/sessions/sessions_workbook.h"

#include <QLocale>

#include "core/utils/session_day.h"
#include "core/utils/text_workbook.h"

namespace SessionsWorkbook {

// Matched with rowOf by position alone: a heading moved or added here needs the same change there.
QStringList headers() {
  return {QStringLiteral("Patient Name"), QStringLiteral("Patient ID"),   QStringLiteral("Status"),
          QStringLiteral("Completed On Date"), QStringLiteral("Resumed"), QStringLiteral("EEG Required"),
          QStringLiteral("Current (mA)"), QStringLiteral("tDCS Duration (min)"), QStringLiteral("Created At")};
}

QString decimalText(double value) {
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  const bool plainWhole = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
                          !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
  // 2 becomes 2.0 and 1.5 stays; a text with an exponent, inf or nan is left alone, as a trailing
  // .0 would spoil it.
  if (plainWhole) text += QStringLiteral(".0");
  return text;
}

QStringList rowOf(const DoctorAllSessions::Datum& session) {
  const auto yesNo = [](bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); };
  return {session.patientName,
          session.patientId,
          session.status,
          session.completedOnDate ? SessionDay::clinicIso(*session.completedOnDate) : QStringLiteral("N/A"),
          yesNo(session.resumed),
          yesNo(session.eegRequired),
          decimalText(session.current),
          QString::number(session.tdcsDuration),
          SessionDay::clinicIso(session.createdAt)};
}

// An empty list still gives a workbook with its header row.
QByteArray encode(const QList<DoctorAllSessions::Datum>& sessions) {
  TextWorkbook workbook(QStringLiteral("Sheet1"));
  workbook.appendRow(headers());
  for (const auto& session : sessions) workbook.appendRow(rowOf(session));
  return workbook.encode();
}

}  // namespace SessionsWorkbook
