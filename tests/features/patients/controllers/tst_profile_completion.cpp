/*
 * Checks the percentage calculateProfileCompletion gives for a patient record. Most rows start
 * from a fully filled record, blank out one item and compare the rounded result; the last row
 * fills a single item in an empty record instead.
 */
#include <QtTest>

#include "data/models/patient_detail_model.h"
#include "features/patients/controllers/profile_completion.h"

namespace {
// Every one of the 17 items filled.
PatientDetailModel::Data _complete() {
  PatientDetailModel::Data d;
  d.firstName = QStringLiteral("Ava");
  d.lastName = QStringLiteral("Stone");
  d.sex = QStringLiteral("female");
  d.handedness = QStringLiteral("right");
  d.phoneNumber = QStringLiteral("5550101");
  d.emailId = "ava@clinic.test";
  d.diagnosis.id = QStringLiteral("dx-1");
  // One default diagnosis is enough, because the list counts as filled when it is not empty.
  d.comorbidities = {PatientDetailModel::Diagnosis{}};
  d.currentMedication = {json::object()};
  d.emergencyContactName = "Lena";
  d.emergencyContactNumber = "5550142";
  d.occupation = "employed";
  d.monthlyIncome = "between_1L_and_5L";
  d.education = "graduate";
  d.medicalHistory = "none";
  d.maritalStatus = "married";
  d.address = "14 Harbour Road";
  return d;
}
}  // namespace

class TestProfileCompletion : public QObject {
  Q_OBJECT
 private slots:
  void weighsTheThreeGroups_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("percent");
    QTest::newRow("nothing missing") << "" << 100;
    QTest::newRow("one personal item (blank counts as empty)") << "lastName" << 93;
    QTest::newRow("one clinical item") << "comorbidities" << 87;
    // An item of this group weighs 2.5, so 100 - 2.5 = 97.5, which rounds up to 98.
    QTest::newRow("one other item") << "address" << 98;
    QTest::newRow("one other item alone: 2.5 rounds to 3") << "all but address" << 3;
  }
  void weighsTheThreeGroups() {
    QFETCH(QString, missing);
    QFETCH(int, percent);
    // An empty "missing" matches none of the branches below and leaves the record complete.
    PatientDetailModel::Data d = _complete();
    if (missing == "lastName") d.lastName = QStringLiteral("   ");
    if (missing == "comorbidities") d.comorbidities.clear();
    if (missing == "address") d.address = nullptr;
    if (missing == "all but address") {
      // Discards the complete record, so the address alone contributes to the result.
      d = PatientDetailModel::Data{};
      d.address = "14 Harbour Road";
    }
    QCOMPARE(calculateProfileCompletion(PatientInformationData::fromData(d)), percent);
  }
};

QTEST_MAIN(TestProfileCompletion)
#include "tst_profile_completion.moc"
