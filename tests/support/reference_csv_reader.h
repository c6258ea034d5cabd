#pragma once

#include <QString>

#include "core/utils/csv_table.h"

// The console's first CSV reader (a QVariant per cell, a regular expression
// per unquoted field), kept only so that tests can check that the fast reader
// gives the same cells.
namespace ReferenceCsvReader {
CsvRows parse(const QString& text);
}
