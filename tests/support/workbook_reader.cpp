/*
 * Turns the bytes of an xlsx package back into plain text that tests can compare. readWorkbookFile
 * loads a file and hands its bytes to readWorkbook, which unzips them through readZipEntries and
 * picks the sheet names, shared strings and first-sheet cells out of the XML with regular
 * expressions. The shared strings have to be collected before the cells, because a shared cell
 * holds only an index into them.
 */
#include "support/workbook_reader.h"

#include <QFile>
#include <QRegularExpression>

#include "support/zip_entries.h"

namespace {

// The ampersand goes last: the text &amp;lt; then ends as &lt; and is not unescaped a second time
// into a bare less-than sign.
QString _unescape(QString text) {
  return text.replace(QLatin1String("&lt;"), QLatin1String("<"))
      .replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&quot;"), QLatin1String("\""))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Shared strings as a spreadsheet reads them: every _xHHHH_ is the character it names.
QString _decodeEscapes(const QString& text) {
  static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
  QString out;
  qsizetype from = 0;
  // Matches never overlap and the output is not scanned again, so _x005F_x0041_ gives the literal
  // text _x0041_: its first seven characters become an underscore, and the rest has no opening
  // underscore left to match.
  for (auto it = escape.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    out += text.mid(from, match.capturedStart() - from);
    out += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
    from = match.capturedEnd();
  }
  return out + text.mid(from);
}

}  // namespace

std::optional<ReadWorkbook> readWorkbook(const QByteArray& xlsx) {
  const auto entries = readZipEntries(xlsx);
  if (!entries) return std::nullopt;
  ReadWorkbook book;
  const QString workbook = QString::fromUtf8(entries->value(QStringLiteral("xl/workbook.xml")));
  static const QRegularExpression sheetTag(QStringLiteral("<sheet name=\"([^\"]*)\""));
  for (auto it = sheetTag.globalMatch(workbook); it.hasNext();) book.sheetNames << _unescape(it.next().captured(1));
  QStringList strings;
  static const QRegularExpression stringTag(QStringLiteral("<si><t(?: [^>]*)?>([^<]*)</t></si>"));
  const QString shared = QString::fromUtf8(entries->value(QStringLiteral("xl/sharedStrings.xml")));
  for (auto it = stringTag.globalMatch(shared); it.hasNext();) strings << _decodeEscapes(_unescape(it.next().captured(1)));
  book.uniqueStrings = static_cast<int>(strings.size());
  const QString sheet = QString::fromUtf8(entries->value(QStringLiteral("xl/worksheets/sheet1.xml")));
  // The lazy match ends a row at the first closing tag; a greedy one would swallow all rows into
  // one.
  static const QRegularExpression rowTag(QStringLiteral("<row [^>]*>(.*?)</row>"),
                                         QRegularExpression::DotMatchesEverythingOption);
  // The value is optional, so a cell without one still adds an empty string and later columns keep
  // their place.
  static const QRegularExpression cellTag(QStringLiteral("<c ([^>]*)>(?:<v>([^<]*)</v>)?</c>"));
  for (auto rows = rowTag.globalMatch(sheet); rows.hasNext();) {
    QStringList row;
    const QString cells = rows.next().captured(1);
    for (auto it = cellTag.globalMatch(cells); it.hasNext();) {
      const auto cell = it.next();
      ++book.cells;
      // The closing quote in the search text keeps cells of type "str" out of this branch.
      if (cell.captured(1).contains(QLatin1String("t=\"s\""))) {
        ++book.sharedStringCells;
        row << strings.value(cell.captured(2).toInt());
      } else {
        row << cell.captured(2);
      }
    }
    book.rows << row;
  }
  return book;
}

std::optional<ReadWorkbook> readWorkbookFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return readWorkbook(file.readAll());
}
