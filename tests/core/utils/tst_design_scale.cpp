#include <QObject>
#include <QTest>
#include <memory>

#include "core/utils/design_scale.h"

// Sizes applied in design units follow the window only while their owner lives
// and only when the window's factors changed.
class TestDesignScale : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    DesignScale::setWindowSize({1920, 1080});
    DesignScale::windowResized();
  }

  void followersApplyAgainOnlyWhenTheFactorsMove() {
    auto owner = std::make_unique<QObject>();
    QList<double> widths;
    design::follow(owner.get(), [&widths] { widths << design::w(100); });
    QCOMPARE(widths, QList<double>{100});

    DesignScale::setWindowSize({1920, 1080});
    QVERIFY(!DesignScale::windowResized());
    QCOMPARE(widths.size(), 1);

    DesignScale::setWindowSize({1366, 768});
    QVERIFY(DesignScale::windowResized());
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths.last(), 100 * 1366 / 1920.0);

    owner.reset();
    DesignScale::setWindowSize({1920, 1080});
    QVERIFY(!DesignScale::windowResized());
    QCOMPARE(widths.size(), 2);
  }

  // A follower made while others apply (a page rebuilt at the new size) is
  // already at that size and is not applied twice.
  void aFollowerMadeDuringAnApplyIsAppliedOnce() {
    QObject owner;
    int inner = 0;
    bool made = false;
    design::follow(&owner, [&] {
      if (made || DesignScale::scaleWidth() == 1.0) return;
      made = true;
      design::follow(&owner, [&inner] { ++inner; });
    });
    DesignScale::setWindowSize({1366, 768});
    DesignScale::windowResized();
    QCOMPARE(inner, 1);
    DesignScale::setWindowSize({1280, 720});
    DesignScale::windowResized();
    QCOMPARE(inner, 2);
  }
};

QTEST_GUILESS_MAIN(TestDesignScale)
#include "tst_design_scale.moc"
