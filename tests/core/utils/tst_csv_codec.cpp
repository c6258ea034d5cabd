/*
 * Checks the CSV reader and writer and the column table that the reader fills. Small texts are
 * compared with hand-written cells, and harder inputs with the rows of a reference reader, after
 * both sides are turned into strings that carry each cell's kind. The table is also sent through
 * its serialized form, which must give the same cells back and must be refused when cut short or
 * extended. Further tests bound the memory a numeric table takes and build one directly, cell by
 * cell.
 */
#include <QTest>
#include <cmath>

#include "core/utils/csv_codec.h"
#include "support/demo_files.h"
#include "support/reference_csv_reader.h"

namespace {

// QVariant compares 1 and 1.0 as equal, so cells are compared by kind and
// value: "i:1", "r:1.5", "r:-0", "s:text", "b:true".
QString describeCell(const CsvCell& cell) {
  // The prefix comes from the stored type, not from the text, so a number 42 ("i:42") and a quoted
  // "42" ("s:42") never compare as equal.
  switch (cell.typeId()) {
    case QMetaType::LongLong:
      return QStringLiteral("i:") + QString::number(cell.toLongLong());
    case QMetaType::Double: {
      // The text of a negative zero may lose its sign.
      const double value = cell.toDouble();
      // -0.0 == 0 is true, so only the sign bit tells the two zeros apart.
      if (value == 0 && std::signbit(value)) return QStringLiteral("r:-0");
      // The shortest form has just enough digits to read back as the same double, so two different
      // reals cannot share a description.
      return QStringLiteral("r:") + QString::number(value, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QString:
      return QStringLiteral("s:") + cell.toString();
    case QMetaType::Bool:
      return QStringLiteral("b:") + (cell.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    default:
      return QStringLiteral("?:") + QString::fromLatin1(cell.typeName());
  }
}

QList<QStringList> describe(const CsvRows& rows) {
  QList<QStringList> out;
  for (const CsvRow& row : rows) {
    QStringList cells;
    for (const CsvCell& cell : row) cells.append(describeCell(cell));
    out.append(cells);
  }
  return out;
}

}  // namespace

class TestCsvCodec : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("expected");
    using Rows = QList<QStringList>;

    QTest::newRow("empty text has no rows") << QString() << Rows{};
    QTest::newRow("a lone line feed is one empty row") << QStringLiteral("\n") << Rows{{"s:"}};
    QTest::newRow("final line feed adds no row")
        << QStringLiteral("a,b\n1,2\n") << Rows{{"s:a", "s:b"}, {"i:1", "i:2"}};
    QTest::newRow("blank line inside is an empty row")
        << QStringLiteral("a\n\nb") << Rows{{"s:a"}, {"s:"}, {"s:b"}};
    QTest::newRow("CRLF keeps the last column numeric")
        << QStringLiteral("t,v\r\n1,2.5\r\n3,4\r\n") << Rows{{"s:t", "s:v"}, {"i:1", "r:2.5"}, {"i:3", "i:4"}};
    QTest::newRow("CRLF leaves no carriage return in text")
        << QStringLiteral("a,b\r\nx,y") << Rows{{"s:a", "s:b"}, {"s:x", "s:y"}};
    QTest::newRow("quoted field before CRLF")
        << QStringLiteral("\"x\"\r\n\"y\"") << Rows{{"s:x"}, {"s:y"}};
    // Whether a carriage return ends a row depends on the whole text: it does here, where no line
    // feed occurs, but in the next row the line feed at the end turns the earlier one into cell
    // text.
    QTest::newRow("lone carriage returns end rows when there is no line feed")
        << QStringLiteral("a,1\rb,2\r") << Rows{{"s:a", "i:1"}, {"s:b", "i:2"}};
    QTest::newRow("lone carriage return among line feeds is text")
        << QStringLiteral("a\rb,1\n") << Rows{{"s:a\rb", "i:1"}};
    QTest::newRow("quoted digits stay text, bare ones do not")
        << QStringLiteral("\"42\",42,1.5,\"1.5\"") << Rows{{"s:42", "i:42", "r:1.5", "s:1.5"}};
    QTest::newRow("doubled quotes inside quotes")
        << QStringLiteral("\"say \"\"hi\"\"\",x") << Rows{{"s:say \"hi\"", "s:x"}};
    QTest::newRow("quoted separator and line break")
        << QStringLiteral("\"a,b\",\"c\nd\"\n1") << Rows{{"s:a,b", "s:c\nd"}, {"i:1"}};
    QTest::newRow("empty cells") << QStringLiteral(",a,,") << Rows{{"s:", "s:a", "s:", "s:"}};
    QTest::newRow("empty quoted cell") << QStringLiteral("\"\",1") << Rows{{"s:", "i:1"}};
    // A decimal point or an exponent makes a cell real even when its value is whole, so 1e3 gives
    // r:1000 and 5. gives r:5, while +2 stays an integer.
    QTest::newRow("numbers with blanks around")
        << QStringLiteral(" 7 ,\t-3 ,+2, 1e3 ,.5,5.,-0.25E-2")
        << Rows{{"i:7", "i:-3", "i:2", "r:1000", "r:0.5", "r:5", "r:-0.0025"}};
    // Blanks are dropped only when a number is read; text cells keep theirs.
    QTest::newRow("blank cell stays as written") << QStringLiteral("  ,x") << Rows{{"s:  ", "s:x"}};
    // The last cell is an Arabic-Indic digit three: only ASCII digits make a number.
    QTest::newRow("texts that only look numeric")
        << QStringLiteral("1.2.3,12abc,0x1F,nan,inf,-,1e,1 000,\u0663")
        << Rows{{"s:1.2.3", "s:12abc", "s:0x1F", "s:nan", "s:inf", "s:-", "s:1e", "s:1 000", "s:\u0663"}};
    // The value overflows a double to infinity, which JSON cannot write.
    QTest::newRow("too large for JSON stays text") << QStringLiteral("1e999") << Rows{{"s:1e999"}};
    // The first value is the largest signed 64-bit integer. One more no longer fits and becomes
    // the double 2^63, whose shortest form has 16 digits, 9223372036854776, padded with three
    // zeros.
    QTest::newRow("too large for an integer becomes real")
        << QStringLiteral("9223372036854775807,9223372036854775808")
        << Rows{{"i:9223372036854775807", "r:9223372036854776000"}};
    // A quote opens a quoted field only at the field's start. Text after the closing quote is
    // joined on, so "x"y becomes xy.
    QTest::newRow("stray quotes are kept as text")
        << QStringLiteral("ab\"c,\"x\"y,1") << Rows{{"s:ab\"c", "s:xy", "i:1"}};
    QTest::newRow("quoted number with trailing text stays text")
        << QStringLiteral("\"1\"2") << Rows{{"s:12"}};
    QTest::newRow("unterminated quote runs to the end")
        << QStringLiteral("\"abc\n1,2") << Rows{{"s:abc\n1,2"}};
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, expected);
    QCOMPARE(describe(CsvCodec::parse(text.toUtf8()).toRows()), expected);
  }

  void encode_data() {
    QTest::addColumn<CsvRows>("rows");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no rows") << CsvRows{} << QString();
    // Rows are joined by CRLF, with none after the last row.
    QTest::newRow("cells and rows")
        << CsvRows{{QStringLiteral("a"), qint64(1)}, {2.5, true}} << QStringLiteral("a,1\r\n2.5,true");
    // Without the fraction, 2.0 would be written as 2 and read back as an integer.
    QTest::newRow("whole real keeps its fraction") << CsvRows{{2.0, qint64(2)}} << QStringLiteral("2.0,2");
    QTest::newRow("empty cells") << CsvRows{{QString(), QVariant()}} << QStringLiteral(",");
    // A separator, a quote, a line feed or a carriage return each forces quotes, and a quote
    // inside is doubled. The plain cell shows that other text is left bare.
    QTest::newRow("cells that need quotes")
        << CsvRows{{QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("l1\nl2"),
                    QStringLiteral("r\r"), QStringLiteral("plain")}}
        << QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",\"l1\nl2\",\"r\r\",plain");
  }
  void encode() {
    QFETCH(CsvRows, rows);
    QFETCH(QString, expected);
    QCOMPARE(CsvCodec::encode(rows), expected);
  }

  // What the writer puts out, the reader takes back with the same kinds.
  void encodedTableReadsBack() {
    const CsvRows rows{
        {QStringLiteral("name"), QStringLiteral("value"), QStringLiteral("note")},
        {QStringLiteral("a,b"), qint64(-12), QStringLiteral("line\r\nbreak")},
        {QStringLiteral("q\"uote"), 0.125, QString()},
        {QStringLiteral("big"), 1e300, QStringLiteral("x")},
    };
    QCOMPARE(describe(CsvCodec::parse(CsvCodec::encode(rows).toUtf8()).toRows()), describe(rows));
  }

  // The column store must give back exactly what the first reader gave,
  // kinds included, on inputs that stress its fast paths.
  void sameCellsAsTheFirstReader_data() {
    // The inputs are bytes because the codec parses UTF-8 directly, while the reference reader
    // takes decoded text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("quotes and doubled quotes") << QByteArray("\"a\"\"b\",\"\",x\"y,\"1\"2,\"\"\"\"\n\"open");
    QTest::newRow("CRLF") << QByteArray("t,v\r\n1,2.5\r\n\"q\"\r\n3,4\r\n");
    QTest::newRow("lone CR") << QByteArray("a,1\rb,2.25\r\r");
    QTest::newRow("lone CR among line feeds") << QByteArray("a\rb,1\n2\r,3\n");
    QTest::newRow("empty cells and rows") << QByteArray(",,\n\n,1,\n,");
    // These sit at the edges of a double: 1e309 overflows, 1e-400 underflows to zero and 4.9e-324
    // is the smallest positive value. 9007199254740993 is 2^53 + 1, which a double cannot hold
    // exactly, so it has to stay an integer.
    QTest::newRow("huge and tiny numbers")
        << QByteArray("1e308,1e309,-1e309,1e-320,1e-400,4.9e-324,2.2250738585072014e-308,123456789012345678901234567890\n"
                      "9007199254740993,-9007199254740993,9223372036854775807,-9223372036854775808,9223372036854775808\n"
                      "0.1,0.30000000000000004,123456789.123456789,-0.0,0.000,-0,+0.5,5.,.5,1234567890.5\n");
    // The cells need from zero to six decimals. 2147483647 just fits 32 bits as it stands but not
    // once scaled to match 0.001, and -2147.483648 at six decimals is exactly the lowest 32-bit
    // integer.
    QTest::newRow("scales that change down a column")
        << QByteArray("1\n1.5\n1.25\n2147483647\n0.001\n-2147.483648\n3\n");
    QTest::newRow("text in a numeric column") << QByteArray("h1,h2\n1.5,2\nabc,3\n2.5,\n3.5,nan\n");
    // The bytes c2 a0 are a no-break space. The literal is split before 12 because those digits
    // would otherwise be read as part of the hex escape.
    QTest::newRow("blanks around numbers") << QByteArray(" 7 ,\t-3 , 1e3 ,\xc2\xa0" "12\xc2\xa0, 4\n");
    // Plain decimals are read in the pass that finds the field's end: the
    // digit limit of that path, numbers at the very end, and what must fall back.
    QTest::newRow("plain decimals and their look-alikes")
        << QByteArray("1234567,12345678,123456789,-12345678.87654321,0.00000001,99999999.9,1234567890123456.78\n"
                      "123456789012345678,1234567890123456789,12345678901234567.8,123456789012345678.9,-0.000\n"
                      "00000000000000012,1.1234567e3,12345678e2,+12345678,12345678.,.12345678,12345678 ,9007199254740993.0\n"
                      "12345678:9,1234567\xc2\xb2,0,-7.5\r\n8,-1");
    QTest::newRow("ragged rows") << QByteArray("a,b,c\n1\n1,2,3,4,5\n\n6,7\n");
    QTest::newRow("non-ASCII text") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e,\"\xe2\x82\xac, \xe2\x82\xac\",\xd9\xa3\n");
    // A column holds kinds only up to its last change and rows their length
    // only up to the last change: changes at the start, the end and back.
    QTest::newRow("kinds that change late and back")
        << QByteArray("h,k\n1.5,1\n2.5,2\n3.5,3\nend,4.5\n4.5,x\n5,\n6,7\n");
    // An integer has no negative zero, so the sign must survive both in scaled decimals and after
    // 1e300, which is too large for them, turns up in the column.
    QTest::newRow("negative zeros, also after the column turns to doubles")
        << QByteArray("-0.000,1\n1.250,-0.0\n-0.000,2\n1e300,-0.00\n-0.0,3\n0.0,-0\n-0.000,-0.000\n");
    QTest::newRow("row lengths that change and change back")
        << QByteArray("x\n1,2\n3,4\n5\n6,7,8\n\n9,10,11\n12,13,14\n");
    QTest::newRow("only a header") << QByteArray("timestamp,F7,Fp1\n");
  }
  void sameCellsAsTheFirstReader() {
    QFETCH(QByteArray, bytes);
    const CsvRows expected = ReferenceCsvReader::parse(QString::fromUtf8(bytes));
    const CsvTable table = CsvCodec::parse(bytes);
    QCOMPARE(describe(table.toRows()), describe(expected));
    // The cached form reads back as the same table.
    const std::optional<CsvTable> back = CsvTable::deserialize(table.serialize());
    // A failed check returns from the test, so the empty optional is never dereferenced below.
    QVERIFY(back.has_value());
    QCOMPARE(describe(back->toRows()), describe(expected));
  }

  void demoRecordingMatchesTheFirstReader() {
    const QByteArray bytes = DemoFiles::eegCsv(10, 5) + DemoFiles::currentCsv(1.5, 1, 3);
    const CsvTable table = CsvCodec::parse(bytes);
    QCOMPARE(describe(table.toRows()), describe(ReferenceCsvReader::parse(QString::fromUtf8(bytes))));
    // Fixed three-decimal samples are held as 32-bit integers, not doubles.
    QVERIFY(table.storageBytes() < bytes.size());
  }

  // A header over rows of samples costs no kind per cell and no length per
  // row, negative zeros scattered down a column included.
  void numbersUnderAHeaderHoldFourBytesACell() {
    QByteArray bytes("timestamp,F7,Fp1\n");
    constexpr int kRows = 20000;
    for (int i = 0; i < kRows; ++i) {
      // Rows 5, 102, 199 and so on hold a negative zero; the others run from -200.5 to 199.5.
      const QByteArray sample = i % 97 == 5 ? QByteArray("-0.000") : QByteArray::number(i % 401 - 200.5, 'f', 3);
      bytes += QByteArray::number(i * 0.004, 'f', 3) + ',' + sample + ',' + QByteArray::number(i % 7) + '\n';
    }
    const CsvTable table = CsvCodec::parse(bytes);
    QCOMPARE(table.rowCount(), qsizetype(kRows) + 1);
    // The bound is 240000 bytes for the samples plus 4096 for the header and fixed costs. Even one
    // extra byte per cell would add 60000 and break it.
    QVERIFY2(table.storageBytes() < kRows * 3 * 4 + 4096, qPrintable(QString::number(table.storageBytes())));
    QCOMPARE(describe(table.toRows()), describe(ReferenceCsvReader::parse(QString::fromUtf8(bytes))));
  }

  // Past a megabyte the arrays come from their own mapping: grown cell by
  // cell from the heap into it, copied, and read back from the cached form.
  void largeColumnsKeepEveryValue() {
    constexpr int kRows = 700000;
    CsvTable table;
    for (int i = 0; i < kRows; ++i) {
      table.appendInteger(qint64(i) * 7 - 3);
      // Only each third row gets a second cell, so row lengths run 2, 1, 1. The value is in
      // hundredths, and the last argument is true exactly when it is negative: row 0 holds -1000,
      // read back as -10.0.
      if (i % 3 == 0) table.appendDecimal(i % 2000 - 1000, 2, i % 2000 < 1000);
      table.endRow();
    }
    const CsvTable copy = table;
    const std::optional<CsvTable> back = CsvTable::deserialize(table.serialize());
    QVERIFY(back.has_value());
    // Pointers let one loop check the built table, its copy and the restored one without copying
    // them again.
    for (const CsvTable* t : std::initializer_list<const CsvTable*>{&table, &copy, &*back}) {
      QCOMPARE(t->rowCount(), qsizetype(kRows));
      for (int i = 0; i < kRows; ++i) {
        if (t->integer(i, 0) != qint64(i) * 7 - 3 || t->cellCount(i) != (i % 3 == 0 ? 2 : 1)) QFAIL(qPrintable(QString::number(i)));
        if (i % 3 == 0 && t->number(i, 1) != (i % 2000 - 1000) / 100.0) QFAIL(qPrintable(QString::number(i)));
      }
    }
  }

  void damagedCachedFormIsRefused() {
    const QByteArray good = CsvCodec::parse("a,1\n2.5,\"x\"\n").serialize();
    QVERIFY(CsvTable::deserialize(good).has_value());
    QVERIFY(!CsvTable::deserialize(QByteArray()).has_value());
    QVERIFY(!CsvTable::deserialize(QByteArray("[[\"a\",1]]")).has_value());
    // Each shorter non-empty prefix must fail, wherever the cut falls; the empty input was checked
    // above.
    for (qsizetype cut = 1; cut < good.size(); ++cut) {
      QVERIFY2(!CsvTable::deserialize(good.left(cut)).has_value(), qPrintable(QString::number(cut)));
    }
    // Bytes left over after a complete table are an error too.
    QVERIFY(!CsvTable::deserialize(good + "x").has_value());
  }
};

QTEST_GUILESS_MAIN(TestCsvCodec)

#include "tst_csv_codec.moc"
