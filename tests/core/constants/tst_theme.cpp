/*
 * Checks the colour swatch derived from one seed colour and the shared base theme made from it.
 * The shade rows hold expected channels worked out by hand, so a change to the blending or the
 * rounding shows as an exact difference.
 */
#include <QTest>

#include "core/constants/theme.h"

class TestTheme : public QObject {
  Q_OBJECT
 private slots:
  void shadeFiveHundredIsTheSeed() {
    const QColor seed = QColor::fromRgba(0xFF18292E);
    const MaterialColor color = createMaterialColor(seed);
    QCOMPARE(color.primary, seed);
    QCOMPARE(color.shade(500), seed);
    // This list comparison is sensitive to order as well as content, so the keys have to come out
    // ascending.
    QCOMPARE(color.shades.keys(), QList<int>({50, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
  }

  void shades_data() {
    QTest::addColumn<QRgb>("seed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QRgb>("expected");
    // Lighter shades move towards white by d = 0.5 - s, darker ones towards black.
    // 0x18 = 24: 24 + 231 * 0.45 = 127.95 -> 128; 0x29 = 41: 41 + 214 * 0.45 = 137.3 -> 137; 0x2E = 46: 46 + 209 * 0.45 = 140.05 -> 140
    QTest::newRow("50") << QRgb(0xFF18292E) << 50 << qRgb(128, 137, 140);
    // d = -0.4: 24 - 9.6 = 14.4 -> 14; 41 - 16.4 = 24.6 -> 25; 46 - 18.4 = 27.6 -> 28
    QTest::newRow("900") << QRgb(0xFF18292E) << 900 << qRgb(14, 25, 28);
    // d = 0.2: 24 + 46.2 -> 70; 41 + 42.8 -> 84; 46 + 41.8 -> 88
    QTest::newRow("300") << QRgb(0xFF18292E) << 300 << qRgb(70, 84, 88);
    // Darkening has nothing to take from a channel at 0: 0 - 0 * 0.4 = 0.
    QTest::newRow("black stays black") << QRgb(0xFF000000) << 900 << qRgb(0, 0, 0);
    QTest::newRow("white stays white") << QRgb(0xFFFFFFFF) << 50 << qRgb(255, 255, 255);
  }
  void shades() {
    QFETCH(QRgb, seed);
    QFETCH(int, key);
    QFETCH(QRgb, expected);
    const QColor shade = createMaterialColor(QColor::fromRgba(seed)).shade(key);
    QCOMPARE(shade.rgba(), expected);
    QCOMPARE(shade.alpha(), 255);
  }

  void baseThemeIsBuiltOnce() {
    // Compares addresses, not contents: an equal theme built anew on each call would fail here.
    QCOMPARE(&baseTheme(), &baseTheme());
    QCOMPARE(baseTheme().fontFamily, QStringLiteral("PlusJakartaSans"));
    QVERIFY(baseTheme().lightBrightness);
    QCOMPARE(baseTheme().primarySwatch.primary.rgba(), QRgb(0xFF18292E));
  }
};

QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
