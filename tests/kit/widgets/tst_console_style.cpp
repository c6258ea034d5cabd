// The scroll bars of the console's window, as drawn: the thumb, the darker
// part, stands where the view is, in one piece.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/ovra_app.h"
#include "core/utils/registry.h"

namespace {
// The rows (or columns) along the bar, first to last, that are drawn darker
// than halfway between the bar's lightest and darkest line.
QList<bool> darkAlong(QScrollBar& bar) {
  const QImage image = bar.grab().toImage();
  const bool vertical = bar.orientation() == Qt::Vertical;
  const int length = vertical ? image.height() : image.width();
  const int across = vertical ? image.width() : image.height();
  QList<double> lightness;
  for (int i = 0; i < length; ++i) {
    double sum = 0;
    for (int j = 0; j < across; ++j) sum += qGray(vertical ? image.pixel(j, i) : image.pixel(i, j));
    lightness << sum / across;
  }
  const auto [lightest, darkest] = std::minmax_element(lightness.cbegin(), lightness.cend());
  const double middle = (*lightest + *darkest) / 2;
  QList<bool> out;
  for (const double each : lightness) out << (each < middle);
  return out;
}
}  // namespace

class TestConsoleStyle : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { Registry::instance().reset(); }

  void thumbStandsWhereTheViewIs_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<double>("position");
    for (const auto orientation : {Qt::Vertical, Qt::Horizontal}) {
      const char* name = orientation == Qt::Vertical ? "vertical" : "horizontal";
      QTest::newRow(qPrintable(QStringLiteral("%1 at the start").arg(name))) << orientation << 0.0;
      QTest::newRow(qPrintable(QStringLiteral("%1 half-way").arg(name))) << orientation << 0.5;
      QTest::newRow(qPrintable(QStringLiteral("%1 at the end").arg(name))) << orientation << 1.0;
    }
  }
  void thumbStandsWhereTheViewIs() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(double, position);
    OvraApp app;
    app.run(new QLabel(QStringLiteral("home")));
    QScrollArea area(&app);
    area.setWindowFlag(Qt::Window);
    auto* content = new QLabel(QStringLiteral("text"));
    content->setFixedSize(orientation == Qt::Vertical ? QSize(100, 1600) : QSize(1600, 100));
    area.setWidget(content);
    area.resize(400, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QScrollBar& bar = orientation == Qt::Vertical ? *area.verticalScrollBar() : *area.horizontalScrollBar();
    QTRY_VERIFY(bar.maximum() > 0);
    bar.setValue(bar.minimum() + qRound(position * (bar.maximum() - bar.minimum())));

    const QList<bool> dark = darkAlong(bar);
    const qsizetype first = dark.indexOf(true);
    const qsizetype last = dark.lastIndexOf(true);
    QVERIFY(first >= 0);
    // One thumb, not two pieces round a light one.
    QVERIFY2(!dark.mid(first, last - first + 1).contains(false),
             qPrintable(QStringLiteral("dark from %1 to %2 with a gap").arg(first).arg(last)));
    // About a quarter of the bar long (the view shows a quarter of the content),
    // and as far along as the view is.
    const double length = dark.size();
    const double thumb = last - first + 1;
    QVERIFY2(thumb < 0.4 * length, qPrintable(QStringLiteral("%1 of %2 dark").arg(thumb).arg(length)));
    const double expectedStart = position * (length - thumb);
    QVERIFY2(qAbs(first - expectedStart) <= 0.1 * length,
             qPrintable(QStringLiteral("thumb at %1, expected about %2 of %3").arg(first).arg(expectedStart).arg(length)));
  }
};

QTEST_MAIN(TestConsoleStyle)
#include "tst_console_style.moc"
