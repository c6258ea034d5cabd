#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

// A written workbook read back: its sheet names and the first sheet's cells
// as text, row by row, with how many of them were shared strings.
struct ReadWorkbook {
  QStringList sheetNames;
  QList<QStringList> rows;
  int cells = 0;
  int sharedStringCells = 0;
  int uniqueStrings = 0;
};

// None when the package or its parts cannot be read.
std::optional<ReadWorkbook> readWorkbook(const QByteArray& xlsx);
std::optional<ReadWorkbook> readWorkbookFile(const QString& path);
