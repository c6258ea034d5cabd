// The colour key under the session calendar.
#include <QLabel>
#include <QTest>

#include "core/utils/design_scale.h"
#include "kit/widgets/session_legend_widget.h"

class TestSessionLegendWidget : public QObject {
  Q_OBJECT

 private slots:
  void fiveEntriesInOrderWithTheirColours() {
    // Set before the legend is built, so its sizes and colours don't depend on a scale left from
    // elsewhere.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    SessionLegendWidget legend;
    legend.resize(900, 40);
    legend.show();
    QStringList labels;
    QList<QRgb> dots;
    QList<QRgb> texts;
    for (QLabel* label : legend.findChildren<QLabel*>(QStringLiteral("legend_label"))) {
      labels << label->text();
      texts << label->palette().color(QPalette::WindowText).rgba();
      // Label and dot are paired through their shared parent, which keeps the three lists in step
      // by index. The centre pixel avoids the dot's blended rim.
      const QImage dot = label->parentWidget()->findChild<QWidget*>(QStringLiteral("legend_dot"))->grab().toImage();
      dots << dot.pixel(dot.width() / 2, dot.height() / 2);
    }
    QCOMPARE(labels, QStringList({"Scheduled", "In Progress", "Missed/Skipped", "Completed", "Partially Completed"}));
    // Grabbed on white-less ground: a dot at 90 % is compared by its colour, not its alpha.
    QCOMPARE(qRgb(qRed(dots[0]), qGreen(dots[0]), qBlue(dots[0])), qRgb(0x18, 0x29, 0x2E));
    // These compare all four bytes, so the dots must also be fully opaque (alpha FF).
    QCOMPARE(dots[2], 0xFFA0A0A0u);
    QCOMPARE(dots[3], 0xFF00BC34u);
    QCOMPARE(dots[4], 0xFFB3CDA0u);
    // The ink 18292E at alpha CC, 204 of 255 or 80 %. Entries 2 and 4 share this fainter text,
    // while entry 0 must differ.
    QCOMPARE(texts[2], 0xCC18292Eu);
    QCOMPARE(texts[4], 0xCC18292Eu);
    QVERIFY(texts[0] != 0xCC18292Eu);
  }
};

QTEST_MAIN(TestSessionLegendWidget)
#include "tst_session_legend_widget.moc"
