/*
 * Checks that page content follows the size of its window: ResponsivePage limits and centres its
 * child, and ResponsiveBuilder calls its function again with a new scale.
 */
#include <QLabel>
#include <QTest>

#include "kit/widgets/responsive_page.h"

class TestResponsivePage : public QObject {
  Q_OBJECT
 private slots:
  void pageIsCentredWithinTheTierWidth() {
    QWidget window;
    window.resize(1920, 1080);
    auto* child = new QLabel(QStringLiteral("content"));
    auto* page = new ResponsivePage(child, &window);
    page->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Large tier: 1440 wide at most, centred; padding 20 x 1.35 at the top.
    QCOMPARE(child->width(), 1440);
    QCOMPARE(child->x(), (1920 - 1440) / 2);
    QCOMPARE(child->y(), qRound(20 * 1.35));
  }

  void builderRebuildsWhenTheWindowResizes() {
    QWidget window;
    window.resize(1280, 800);
    QList<double> scales;
    auto* builder = new ResponsiveBuilder(
        [&scales](QWidget* parent, const Responsive& r) {
          // Records one scale per build, so the last entry tells which size the current content
          // was built for.
          scales << r.scale;
          return new QLabel(QString::number(r.scale), parent);
        },
        &window);
    builder->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only the window is resized, and no layout passes that on to the builder, so the rebuild has
    // to come from the builder following its window.
    window.resize(1920, 1080);
    QTRY_COMPARE(scales.last(), 1.35);
    // The content must be the newly built label, not the one from 1280 x 800.
    QCOMPARE(qobject_cast<QLabel*>(builder->content())->text(), QStringLiteral("1.35"));
  }
};

QTEST_MAIN(TestResponsivePage)
#include "tst_responsive_page.moc"
