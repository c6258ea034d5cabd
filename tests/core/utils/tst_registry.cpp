/*
 * Checks the life of objects held by the process-wide registry: registration, lazy creation,
 * lookup, removal and reset. Probes write each lifecycle call to one shared journal, and the tests
 * compare it with the exact expected order. Since registry and journal outlive a single test, both
 * are emptied before each one.
 */
#include <QTest>

#include "core/utils/registry.h"

namespace {
// Records every lifecycle step of every probe, in order.
QStringList journal;

// Its destructor writes to the journal as well, so an entry shows when the registry lets go of an
// object and not just when it closes it.
class Probe : public QObject, public Lifecycle {
 public:
  explicit Probe(QString name) : name(std::move(name)) {}
  ~Probe() override { journal << name + ":destroyed"; }
  void onInit() override { journal << name + ":init"; }
  void onReady() override { journal << name + ":ready"; }
  void onClose() override { journal << name + ":close"; }
  QString name;
};

// A type of its own, so it can be registered next to a Probe; the registry keeps one object per
// type.
class OtherProbe final : public Probe {
 public:
  OtherProbe() : Probe(QStringLiteral("other")) {}
};

// Not every registered object takes part in the lifecycle.
class Plain final : public QObject {};
}  // namespace

class TestRegistry : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // The reset comes first because closing leftover probes writes to the journal, which is then
    // cleared.
    Registry::instance().reset();
    journal.clear();
  }
  void cleanup() { Registry::instance().reset(); }

  void firstRegistrationWinsAndTheSecondIsNeverInitialised() {
    auto& registry = Registry::instance();
    Probe* first = registry.put(std::make_unique<Probe>(QStringLiteral("a")));
    // The registry takes ownership either way: the rejected object is destroyed within this call,
    // and the caller gets the one already there.
    Probe* returned = registry.put(std::make_unique<Probe>(QStringLiteral("b")));
    QCOMPARE(returned, first);
    QCOMPARE(registry.find<Probe>(), first);
    QCOMPARE(journal, QStringList({"a:init", "b:destroyed"}));
  }

  void onReadyWaitsForTheFirstFrame() {
    auto& registry = Registry::instance();
    registry.put(std::make_unique<Probe>(QStringLiteral("a")));
    registry.put(std::make_unique<OtherProbe>());
    QCOMPARE(journal, QStringList({"a:init", "other:init"}));
    // Turning the event loop is not enough to make objects ready; the frame notice has to arrive.
    QCoreApplication::processEvents();
    QCOMPARE(journal.size(), 2);
    // Both objects become ready inside this call, in the order they were registered.
    registry.notifyFrameDrawn();
    QCOMPARE(journal, QStringList({"a:init", "other:init", "a:ready", "other:ready"}));
  }

  void registrationAfterTheFirstFrameGetsReadyOnALaterTurn() {
    auto& registry = Registry::instance();
    registry.notifyFrameDrawn();
    registry.put(std::make_unique<Probe>(QStringLiteral("late")));
    // put() itself runs only onInit(); onReady() follows once the event loop turns, which the next
    // check waits for.
    QCOMPARE(journal, QStringList({"late:init"}));
    QTRY_COMPARE(journal, QStringList({"late:init", "late:ready"}));
  }

  void lazyFactoryRunsOnFirstLookupOnly() {
    auto& registry = Registry::instance();
    int made = 0;
    registry.lazyPut<Probe>([&made] {
      ++made;
      return std::make_unique<Probe>(QStringLiteral("lazy"));
    });
    // A lazy registration counts as registered although its object has not been made.
    QVERIFY(registry.isRegistered<Probe>());
    QCOMPARE(made, 0);
    QVERIFY(journal.isEmpty());
    Probe* first = registry.find<Probe>();
    Probe* second = registry.find<Probe>();
    QCOMPARE(made, 1);
    QCOMPARE(first, second);
    QCOMPARE(journal, QStringList({"lazy:init"}));
  }

  void putOverALazyRegistrationKeepsTheLazyOne() {
    auto& registry = Registry::instance();
    registry.lazyPut<Probe>([] { return std::make_unique<Probe>(QStringLiteral("lazy")); });
    // The stored factory runs now: the lazy object is made, initialised and returned, and only
    // then is the offered one destroyed.
    Probe* got = registry.put(std::make_unique<Probe>(QStringLiteral("eager")));
    QCOMPARE(got->name, QStringLiteral("lazy"));
    QCOMPARE(journal, QStringList({"lazy:init", "eager:destroyed"}));
  }

  void permanentRegistrationSurvivesRemove() {
    auto& registry = Registry::instance();
    // The second argument makes the registration permanent: a plain remove() returns false and
    // leaves it alone, while remove(true) takes it out.
    registry.put(std::make_unique<Probe>(QStringLiteral("kept")), true);
    QVERIFY(!registry.remove<Probe>());
    QVERIFY(registry.find<Probe>() != nullptr);
    QVERIFY(registry.remove<Probe>(true));
    QCOMPARE(registry.find<Probe>(), nullptr);
    QCOMPARE(journal, QStringList({"kept:init", "kept:close", "kept:destroyed"}));
  }

  void removeClosesAndAllowsANewInstance() {
    auto& registry = Registry::instance();
    registry.put(std::make_unique<Probe>(QStringLiteral("a")));
    QCOMPARE(registry.find<Probe>()->name, QStringLiteral("a"));
    QVERIFY(registry.remove<Probe>());
    // A lookup of a type that is not registered gives null and creates nothing.
    QCOMPARE(registry.find<Probe>(), nullptr);
    Probe* b = registry.put(std::make_unique<Probe>(QStringLiteral("b")));
    QCOMPARE(b->name, QStringLiteral("b"));
    QCOMPARE(registry.find<Probe>(), b);
    QCOMPARE(journal, QStringList({"a:init", "a:close", "a:destroyed", "b:init"}));
    registry.reset();
    QCOMPARE(registry.find<Probe>(), nullptr);
  }

  void removedBeforeTheFrameNeverGetsReady() {
    auto& registry = Registry::instance();
    registry.put(std::make_unique<Probe>(QStringLiteral("a")));
    registry.remove<Probe>();
    // The removed probe must no longer be waiting for this notice, or onReady() would be called on
    // a destroyed object.
    registry.notifyFrameDrawn();
    QVERIFY(!journal.contains("a:ready"));
  }

  void ensureMakesOnceAndTypesStayApart() {
    auto& registry = Registry::instance();
    Plain& plain = registry.ensure<Plain>();
    // The addresses are compared to show that the second call returns the same object and not an
    // equal one.
    QCOMPARE(&registry.ensure<Plain>(), &plain);
    QCOMPARE(registry.find<Probe>(), nullptr);
    QVERIFY(!registry.isRegistered<OtherProbe>());
  }

  void resetClosesNewestFirst() {
    auto& registry = Registry::instance();
    registry.put(std::make_unique<Probe>(QStringLiteral("a")), true);
    registry.put(std::make_unique<OtherProbe>());
    journal.clear();
    // Reset also takes permanent registrations. Each object is closed and destroyed before the
    // next older one is touched, so a newer object can still use an older one while it closes.
    registry.reset();
    QCOMPARE(journal, QStringList({"other:close", "other:destroyed", "a:close", "a:destroyed"}));
  }
};

// Provides a QCoreApplication without a GUI, whose event loop the delayed onReady() needs.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
