/*
 * Feeds pairs of a QString and Latin-1 bytes to sameAsLatin1 and sameIgnoringCase and takes Qt's
 * answer for the same pair as the expected one. The rows therefore state no result, and a new case
 * needs only its two texts.
 */
#include <QTest>

#include "core/utils/ascii_text.h"

// The in-place comparisons must answer exactly as Qt's own.
class TestAsciiText : public QObject {
  Q_OBJECT
 private slots:
  void answersAsQtDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("same") << QStringLiteral("tdcs") << QByteArray("tdcs");
    QTest::newRow("other case") << QStringLiteral("TdCs") << QByteArray("tdcs");
    QTest::newRow("name in capitals") << QStringLiteral("ready") << QByteArray("READY");
    QTest::newRow("other letter") << QStringLiteral("tdca") << QByteArray("tdcs");
    QTest::newRow("longer") << QStringLiteral("tdcss") << QByteArray("tdcs");
    QTest::newRow("shorter") << QStringLiteral("tdc") << QByteArray("tdcs");
    QTest::newRow("both empty") << QString() << QByteArray();
    // Bytes 0x20 apart that are not letters differ in any case.
    QTest::newRow("@ and `") << QStringLiteral("a@") << QByteArray("a`");
    // 0x5B and 0x7B: folding case by setting bit 0x20 without checking for a letter would make
    // them equal.
    QTest::newRow("[ and {") << QStringLiteral("{") << QByteArray("[");
    // The literal is split because the hex escape would otherwise swallow the following "ee" as
    // more digits.
    QTest::newRow("_ and DEL") << QStringLiteral("pre_eeg") << QByteArray("pre\x7f" "eeg");
    // The explicit length keeps the NUL; without it the array would be empty.
    QTest::newRow("blank and NUL") << QStringLiteral(" ") << QByteArray("\0", 1);
    QTest::newRow("digits") << QStringLiteral("f7") << QByteArray("F7");
    // Beyond ASCII, case is folded the Unicode way.
    QTest::newRow("long s") << QStringLiteral("tdc\u017f") << QByteArray("tdcs");
    QTest::newRow("kelvin sign") << QStringLiteral("\u212a") << QByteArray("k");
    QTest::newRow("accented, other case") << QStringLiteral("\u00c9") << QByteArray("\xe9");
    QTest::newRow("non-ASCII after a difference") << QStringLiteral("x\u00e9") << QByteArray("ye");
    // Two UTF-16 units against two bytes, so the length alone cannot settle it.
    QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QByteArray("ab");
    QTest::newRow("latin-1 byte, same") << QStringLiteral("caf\u00e9") << QByteArray("caf\xe9");
    // Read as Latin-1, the two UTF-8 bytes are two characters, making five against four.
    QTest::newRow("latin-1 byte against its UTF-8") << QStringLiteral("caf\u00e9") << QByteArray("caf\xc3\xa9");
  }

  void answersAsQtDoes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, name);
    // Only a view: it points into name, which must stay alive and unchanged through both
    // comparisons.
    const QLatin1StringView latin1(name);
    QCOMPARE(sameAsLatin1(text, name), text == latin1);
    QCOMPARE(sameIgnoringCase(text, latin1), text.compare(latin1, Qt::CaseInsensitive) == 0);
  }
};

QTEST_GUILESS_MAIN(TestAsciiText)
#include "tst_ascii_text.moc"
