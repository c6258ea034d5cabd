/*
 * Checks how the signed-in doctor is looked up through the registry, and how storage keys are made
 * from that doctor's id. The registry outlives a single test, so init() empties it and signInAs()
 * puts a doctor in where one is needed.
 */
#include <QTest>

#include "core/utils/registry.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"

namespace {
void signInAs(const QString& id) {
  DoctorModel model;
  model.data = DoctorModel::Data{};
  model.data->id = id;
  doctorController().setDoctor(model);
}
}  // namespace

class TestControllers : public QObject {
  Q_OBJECT
 private slots:
  void init() { Registry::instance().reset(); }
  void cleanupTestCase() { Registry::instance().reset(); }

  void beforeSignInThereIsNoDoctorAndNoneIsMade() {
    QCOMPARE(ownDoctorId(), QString());
    // Asking for the id must not create a controller as a side effect.
    QVERIFY(!Registry::instance().isRegistered<DoctorController>());
  }

  void perDoctorStorageKey_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("doctorId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no doctor") << false << QString() << "tour_home";
    QTest::newRow("doctor 42") << true << "42" << "tour_home:42";
    // An empty id counts as no doctor: the plain key is used, without a trailing colon.
    QTest::newRow("empty id") << true << "" << "tour_home";
  }
  void perDoctorStorageKey() {
    QFETCH(bool, signedIn);
    QFETCH(QString, doctorId);
    if (signedIn) signInAs(doctorId);
    // The leading colons reach the free function, which this slot's own name hides.
    QTEST(::perDoctorStorageKey(QStringLiteral("tour_home")), "expected");
  }

  void ownDoctorIdFollowsTheRecord() {
    signInAs(QStringLiteral("42"));
    QCOMPARE(ownDoctorId(), QStringLiteral("42"));
    // A record without data takes the id away again, though the controller stays registered.
    doctorController().setDoctor(DoctorModel{});
    QCOMPARE(ownDoctorId(), QString());
  }

  void accessorGivesTheRegisteredInstance() {
    auto* registered = Registry::instance().put(std::make_unique<DoctorController>());
    QCOMPARE(&doctorController(), registered);
    QCOMPARE(&DoctorController::to(), registered);
  }
};

QTEST_GUILESS_MAIN(TestControllers)
#include "tst_controllers.moc"
