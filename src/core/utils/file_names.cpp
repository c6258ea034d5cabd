/*
 * Checks and trims file names that Windows would treat differently from how they are written.
 */
#include "core/utils/file_names.h"

#include <QStringList>

namespace FileNames {

bool isReservedOnWindows(const QString& name) {
  // Only the part before the first dot counts: "con.tar.gz" gives "CON" and is reserved.
  const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
  static const QStringList kReserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
  if (kReserved.contains(stem)) return true;
  if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
    // COM0 passes, and COM10 never gets here because it has five characters.
    return stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
  }
  return false;
}

// Dots and blanks may alternate, so "a. ." becomes "a"; a name made only of them becomes empty.
QString withoutTrailingDotsAndBlanks(QString name) {
  while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))) name.chop(1);
  return name;
}

}  // namespace FileNames
