/*
 * Checks the percentage that calculateProfileCompletion gives for full, nearly full and sparse
 * records. The 17 items fall into three groups, and the expected numbers work out to 40 points for
 * six personal items, 40 for three clinical ones and 20 for eight others. Each test edits a
 * record, wraps it with fromData and compares the rounded result.
 */
#include <QTest>

#include "data/models/patient_detail_model.h"
#include "state/patients/profile_completion.h"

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
  // An id alone makes the diagnosis count; further down a name alone does so too.
  d.diagnosis.id = QStringLiteral("dx-1");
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
    // 100 - 40/6 = 93.33, rounded to 93.
    QTest::newRow("one personal item (blank counts as empty)") << "lastName" << 93;
    // 100 - 40/3 = 86.67, rounded to 87.
    QTest::newRow("one clinical item") << "comorbidities" << 87;
    // 100 - 20/8 = 97.5, and the half is rounded up.
    QTest::newRow("one other item") << "address" << 98;
    QTest::newRow("one other item alone: 2.5 rounds to 3") << "all but address" << 3;
  }
  void weighsTheThreeGroups() {
    QFETCH(QString, missing);
    QFETCH(int, percent);
    PatientDetailModel::Data d = _complete();
    if (missing == "lastName") d.lastName = QStringLiteral("   ");
    if (missing == "comorbidities") d.comorbidities.clear();
    // JSON null counts as empty, like blank text.
    if (missing == "address") d.address = nullptr;
    if (missing == "all but address") {
      d = PatientDetailModel::Data{};
      d.address = "14 Harbour Road";
    }
    QCOMPARE(calculateProfileCompletion(PatientInformationData::fromData(d)), percent);
  }

  void partlyFilledRecords_data() {
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<int>("percent");
    // 5 * 6.67 + 13.33 = 46.67.
    QTest::newRow("five personal items and a diagnosis: 46.67")
        << QStringList({"firstName", "lastName", "sex", "handedness", "phoneNumber", "diagnosis"}) << 47;
    // 6.67 + 13.33 + 2.5 = 22.5, again rounded up.
    QTest::newRow("one item of each group: 22.5") << QStringList({"firstName", "diagnosis", "address"}) << 23;
    QTest::newRow("an e-mail of spaces is not filled") << QStringList({"email spaces"}) << 0;
    // The entry has no field set; the list being non-empty is what earns the 13.33.
    QTest::newRow("one comorbidity of any content counts") << QStringList({"comorbidity"}) << 13;
  }
  void partlyFilledRecords() {
    QFETCH(QStringList, filled);
    QFETCH(int, percent);
    // Starts from an empty record, so the percentage comes from the listed items alone.
    PatientDetailModel::Data d;
    for (const QString& item : filled) {
      if (item == "firstName") d.firstName = QStringLiteral("Ava");
      if (item == "lastName") d.lastName = QStringLiteral("Stone");
      if (item == "sex") d.sex = QStringLiteral("female");
      if (item == "handedness") d.handedness = QStringLiteral("right");
      if (item == "phoneNumber") d.phoneNumber = QStringLiteral("5550101");
      if (item == "diagnosis") d.diagnosis.name = QStringLiteral("Moderate depressive episode");
      if (item == "address") d.address = "14 Harbour Road";
      if (item == "email spaces") d.emailId = "   ";
      if (item == "comorbidity") d.comorbidities = {PatientDetailModel::Diagnosis{}};
    }
    QCOMPARE(calculateProfileCompletion(PatientInformationData::fromData(d)), percent);
  }
};

QTEST_MAIN(TestProfileCompletion)
#include "tst_profile_completion.moc"
