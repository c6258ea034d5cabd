#pragma once

#include <QString>

namespace FileNames {

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any extension: Windows opens a
// device, not a file, under such a name.
bool isReservedOnWindows(const QString& name);

// Without the trailing dots and blanks that Windows drops, which would change the name.
QString withoutTrailingDotsAndBlanks(QString name);

}  // namespace FileNames
