/*
 * Exports sessions to an xlsx file, writing every cell as text. write puts the headers in row 0
 * and the cells from rowOf below them, stopping at the first cell that fails.
 */
#include "features/sessions/controllers/sessions_workbook.h"

#include <QFile>
#include <QLocale>
#include <xlsxwriter.h>

namespace SessionsWorkbook {

QStringList headers() {
  return {QStringLiteral("Patient Name"), QStringLiteral("Patient ID"),   QStringLiteral("Status"),
          QStringLiteral("Completed On Date"), QStringLiteral("Resumed"), QStringLiteral("EEG Required"),
          QStringLiteral("Current (mA)"), QStringLiteral("tDCS Duration (min)"), QStringLiteral("Created At")};
}

// 2 becomes "2.0" and 1.5 stays "1.5". Text with an exponent, such as "1e+20", and inf or nan get
// no suffix, since ".0" would spoil them.
QString decimalText(double value) {
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  const bool plainWhole = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
                          !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
  if (plainWhole) text += QStringLiteral(".0");
  return text;
}

QStringList rowOf(const DoctorAllSessions::Datum& session) {
  const auto yesNo = [](bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); };
  // The order must match headers(), as cells are placed by position alone.
  return {session.patientName,
          session.patientId,
          session.status,
          session.completedOnDate ? session.completedOnDate->toIso() : QStringLiteral("N/A"),
          yesNo(session.resumed),
          yesNo(session.eegRequired),
          decimalText(session.current),
          QString::number(session.tdcsDuration),
          session.createdAt.toIso()};
}

bool write(const QList<DoctorAllSessions::Datum>& sessions, const QString& path) {
  const QByteArray fileName = QFile::encodeName(path);
  lxw_workbook* workbook = workbook_new(fileName.constData());
  if (workbook == nullptr) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  // Shared by all the writing below: once false, put does nothing more, so a null sheet is never
  // written to.
  bool written = sheet != nullptr;
  const auto put = [&](lxw_row_t row, const QStringList& cells) {
    for (int column = 0; written && column < cells.size(); ++column) {
      const QByteArray text = cells.at(column).toUtf8();
      written = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), text.constData(), nullptr) ==
                LXW_NO_ERROR;
    }
  };
  put(0, headers());
  // Session i goes to row i + 1, below the headers.
  for (qsizetype i = 0; written && i < sessions.size(); ++i) put(static_cast<lxw_row_t>(i + 1), rowOf(sessions.at(i)));
  // Closing writes the file, and frees the workbook even after a failed cell.
  const bool closed = workbook_close(workbook) == LXW_NO_ERROR;
  // Cells that were all accepted are not enough, since the file can still fail to be written on
  // closing.
  return written && closed;
}

}  // namespace SessionsWorkbook
