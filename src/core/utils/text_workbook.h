#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// A workbook of one sheet whose every cell is a shared string, encoded in
// memory. Built for exports of many rows: each distinct text is stored once,
// rows are appended as they come, and the package is deflated at the lowest
// level that keeps it about as small as the general xlsx libraries' files.
class TextWorkbook final {
 public:
  explicit TextWorkbook(QString sheetName = QStringLiteral("Sheet1"));
  ~TextWorkbook();
  TextWorkbook(const TextWorkbook&) = delete;
  TextWorkbook& operator=(const TextWorkbook&) = delete;

  void appendRow(const QStringList& cells);
  // The .xlsx bytes; empty when the package could not be encoded.
  QByteArray encode() const;

  // A sheet of Excel's own limits: rows past it are refused by the reader.
  static constexpr int kMaxRows = 1048576;
  static constexpr int kMaxColumns = 16384;
  // False once a row or column past those limits was appended.
  bool withinLimits() const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};
