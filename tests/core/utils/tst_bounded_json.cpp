/*
 * Checks that JSON text nested past a limit is refused instead of being turned into a value. One
 * test drives the depth count alone with small texts, the next gives the parser texts on both
 * sides of its own limit, and the last goes through the object reader, where the refusal arrives
 * as a JsonReadError.
 */
#include <QTest>

#include "core/utils/bounded_json.h"
#include "core/utils/json_reader.h"

namespace {
QByteArray nested(int depth, char open = '[', char close = ']') {
  return QByteArray(depth, open) + QByteArray(depth, close);
}
}  // namespace

class TestBoundedJson : public QObject {
  Q_OBJECT
 private slots:
  void depthIsCountedOutsideStringsOnly_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("within");
    QTest::newRow("flat") << QByteArray("{\"a\":1}") << 1 << true;
    QTest::newRow("at the limit") << nested(3) << 3 << true;
    QTest::newRow("one past") << nested(4) << 3 << false;
    QTest::newRow("objects count as arrays do") << QByteArray("{\"a\":{\"b\":[{}]}}") << 3 << false;
    QTest::newRow("siblings do not add up") << QByteArray("[[],[],[[]]]") << 3 << true;
    QTest::newRow("brackets in a string") << QByteArray("[\"[[[[{{{{\"]") << 1 << true;
    QTest::newRow("escaped quote keeps the string open") << QByteArray("[\"\\\"[[[[\"]") << 1 << true;
    // The text is ["\\",[[]]]: the second backslash is the escaped one, so the quote after it ends
    // the string and the arrays that follow count, reaching depth 3.
    QTest::newRow("escaped backslash closes it") << QByteArray("[\"\\\\\",[[]]]") << 2 << false;
    // A count that dropped below zero on closers would stand at -4 before the arrays and peak at
    // -1, so extra closers must leave it at zero.
    QTest::newRow("stray closers do not buy depth") << QByteArray("]]]]" + nested(3)) << 2 << false;
    QTest::newRow("unclosed, not JSON") << QByteArray(100, '{') << 99 << false;
  }
  void depthIsCountedOutsideStringsOnly() {
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(bool, within);
    QCOMPARE(BoundedJson::withinDepth(text, limit), within);
  }

  void tooDeepTextIsDiscardedNotBuilt() {
    QVERIFY(BoundedJson::parse(nested(100000)).is_discarded());
    QVERIFY(BoundedJson::parse("{").is_discarded());
    const auto value = BoundedJson::parse(nested(BoundedJson::kMaxDepth));
    QVERIFY(value.is_array());
    // Held values may be copied and written out freely.
    const nlohmann::json copy = value;
    // Each level writes one opening and one closing bracket and nothing else.
    QCOMPARE(copy.dump().size(), std::size_t(2 * BoundedJson::kMaxDepth));
  }

  // Models read answers through parseObject; a text field nested deep fails the read, not the program.
  void modelReaderRefusesADeepAnswer() {
    const QByteArray text = QByteArray("{\"id\":\"p1\",\"notes\":") + nested(100000) + "}";
    QVERIFY_THROWS_EXCEPTION(JsonReadError, JsonRead::parseObject(text));
  }
};

QTEST_GUILESS_MAIN(TestBoundedJson)
#include "tst_bounded_json.moc"
