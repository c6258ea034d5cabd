// Workbooks read back through an independent unzip (checksums checked) and
// the sheet's XML: every text comes back as written, and each distinct text
// is stored once.
#include <QXmlStreamReader>
#include <QTest>

#include "core/utils/text_workbook.h"
#include "support/workbook_reader.h"
#include "support/zip_entries.h"

namespace {
bool wellFormed(const QByteArray& xml) {
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) reader.readNext();
  return !reader.hasError();
}
}  // namespace

class TestTextWorkbook : public QObject {
  Q_OBJECT
 private slots:
  void textsComeBackAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("Ben <Ortiz> & \"co\"");
    QTest::newRow("accents and symbols") << QStringLiteral("Zoë Ærø – 患者 🧠");
    QTest::newRow("blanks at the ends") << QStringLiteral("  padded\t");
    QTest::newRow("line break") << QStringLiteral("two\nlines");
    QTest::newRow("empty") << QString();
    QTest::newRow("looks like a number") << QStringLiteral("007");
    // Readers decode _xHHHH_: a literal one must not come back as "A".
    QTest::newRow("looks like an escape") << QStringLiteral("_x0041_");
    QTest::newRow("escape shape, lower-case hex, inside") << QStringLiteral("id_x00e9_2");
    QTest::newRow("underscores of no escape") << QStringLiteral("_x004_ __x_ a_b");
    QTest::newRow("control character") << QStringLiteral("a\x01z");
  }
  void textsComeBackAsWritten() {
    QFETCH(QString, text);
    TextWorkbook workbook;
    workbook.appendRow({QStringLiteral("head"), text});
    const auto book = readWorkbook(workbook.encode());
    QVERIFY(book);
    QCOMPARE(book->rows, (QList<QStringList>{{QStringLiteral("head"), text}}));
  }

  // XML 1.0 cannot carry most control characters: they travel escaped, and
  // the sheet's XML must stay well formed.
  void controlCharactersAreEscaped() {
    TextWorkbook workbook;
    workbook.appendRow({QStringLiteral("a\x01z")});
    const auto entries = readZipEntries(workbook.encode());
    QVERIFY(entries);
    QVERIFY(entries->value(QStringLiteral("xl/sharedStrings.xml")).contains("a_x0001_z"));
    QVERIFY(wellFormed(entries->value(QStringLiteral("xl/sharedStrings.xml"))));
  }

  void repeatedTextsAreStoredOnce() {
    TextWorkbook workbook;
    for (int row = 0; row < 50; ++row) {
      workbook.appendRow({QStringLiteral("Patient %1").arg(row % 5), QStringLiteral("Yes"), QStringLiteral("Yes")});
    }
    const auto book = readWorkbook(workbook.encode());
    QVERIFY(book);
    QCOMPARE(book->rows.size(), 50);
    QCOMPARE(book->rows.at(47), (QStringList{"Patient 2", "Yes", "Yes"}));
    QCOMPARE(book->cells, 150);
    QCOMPARE(book->sharedStringCells, 150);
    QCOMPARE(book->uniqueStrings, 6);
  }

  void cellsAreAddressedPastColumnZ() {
    QStringList wide;
    for (int column = 0; column < 54; ++column) wide << QString::number(column);
    TextWorkbook workbook;
    workbook.appendRow(wide);
    workbook.appendRow(wide);
    const auto entries = readZipEntries(workbook.encode());
    QVERIFY(entries);
    const QByteArray sheet = entries->value(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains("<dimension ref=\"A1:BB2\"/>"));
    for (const char* address : {"r=\"Z2\"", "r=\"AA2\"", "r=\"AZ2\"", "r=\"BA2\"", "r=\"BB2\""}) {
      QVERIFY2(sheet.contains(address), address);
    }
    QCOMPARE(readWorkbook(workbook.encode())->rows.at(1), wide);
  }

  void everyPartIsWellFormed() {
    TextWorkbook workbook(QStringLiteral("Sheet1"));
    workbook.appendRow({QStringLiteral("x")});
    const auto entries = readZipEntries(workbook.encode());
    QVERIFY(entries);
    QCOMPARE(entries->keys(), (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                           "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                                           "xl/worksheets/sheet1.xml"}));
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
      QVERIFY2(wellFormed(it.value()), qPrintable(it.key()));
    }
  }

  void anEmptyWorkbookIsStillAWorkbook() {
    const auto book = readWorkbook(TextWorkbook().encode());
    QVERIFY(book);
    QCOMPARE(book->sheetNames, QStringList{"Sheet1"});
    QVERIFY(book->rows.isEmpty());
  }

  // A large sheet's text is kept in pieces of a few megabytes: rows, cells and
  // texts that straddle a piece's end come back whole and in order.
  void aSheetOfManyMegabytesComesBackWhole() {
    TextWorkbook workbook;
    QList<QStringList> rows;
    for (int row = 0; row < 60000; ++row) {
      QStringList cells{QStringLiteral("Patient %1").arg(row), QStringLiteral("<%1 & more>").arg(row * 7),
                        QStringLiteral("Yes")};
      // Long texts now and then as well.
      if (row % 997 == 0) cells << QString(30000, QLatin1Char('a' + row % 26));
      workbook.appendRow(cells);
      rows << cells;
    }
    const auto book = readWorkbook(workbook.encode());
    QVERIFY(book);
    QCOMPARE(book->rows.size(), rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) QCOMPARE(book->rows.at(row), rows.at(row));
  }

  // A cell Excel would refuse to open makes no file at all.
  void textPastTheCellLimitIsRefused() {
    TextWorkbook workbook;
    workbook.appendRow({QString(32767, QLatin1Char('a'))});
    QVERIFY(workbook.withinLimits());
    workbook.appendRow({QString(32768, QLatin1Char('a'))});
    QVERIFY(!workbook.withinLimits());
    QVERIFY(workbook.encode().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestTextWorkbook)
#include "tst_text_workbook.moc"
