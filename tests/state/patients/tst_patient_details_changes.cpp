// What the details tab sends: only the changed keys, the birth date only for a
// changed age, and the medication list only when it really differs.
#include <QTest>

#include "data/models/patient_detail_model.h"
#include "state/patients/patient_details_changes.h"

using nlohmann::json;
using namespace PatientDetailsChanges;

namespace {
// A fixed today keeps the age arithmetic stable: the stored birthday in May has passed by 15
// December, so the record's 36 agrees with its birth date, and a typed age of 40 leads to 2026 -
// 40 = 1986.
const QDate kToday(2026, 12, 15);

// Born 17 May 1990, 36; every field filled.
PatientInformationData _stored() {
  // The record goes through the same JSON parsing as a server answer. json::array is spelled out
  // for the lists because nlohmann::json may read bare nested braces as an object. The lower-case
  // "weeks", the 10.05 and the capital L in the income are there on purpose: tests below check
  // that each survives a round trip through the form.
  json record = {{"id", "p1"},
                 {"patientId", "PT-1001"},
                 {"firstName", "Ava"},
                 {"lastName", "Stone"},
                 {"age", 36},
                 {"dob", "1990-05-17T00:00:00.000Z"},
                 {"sex", "female"},
                 {"handedness", "right"},
                 {"phoneNumber", "5550101"},
                 {"emailId", "ava@clinic.test"},
                 {"address", "14 Harbour Road"},
                 {"emergencyContactName", "Lena Moreau"},
                 {"emergencyContactNumber", "5550142"},
                 {"monthlyIncome", "between_5L_and_10L"},
                 {"occupation", "employed"},
                 {"education", "graduate"},
                 {"maritalStatus", "married"},
                 {"medicalHistory", "none"},
                 {"diagnosis", {{"id", "dx-f321"}, {"name", "Moderate depressive episode"}, {"code", "F32.1"},
                                {"type", "icd_10"}, {"remarks", "since 2023"}}},
                 {"comorbidities", json::array({{{"id", "dx-f411"}, {"name", "Generalized anxiety disorder"},
                                                 {"code", "F41.1"}, {"type", "icd_10"}, {"remarks", ""}}})},
                 {"currentMedication",
                  json::array({{{"medicineName", "Sertraline"}, {"dosageInMG", 10.05}, {"duration", "2 weeks"}}})}};
  return PatientInformationData::fromData(PatientDetailModel::Data::fromJson(record));
}

// Builds the update body against a newly made stored record and returns it as JSON text. Rows left
// out are replaced by those made from the stored list, so that part counts as untouched. Because
// the result is compared as text, key order and number format matter too: a dosage of 0.0 is not
// the same as 0.
QString _body(const QMap<QString, QString>& typed, std::optional<DiagnosisFormData> diagnosis = std::nullopt,
              std::optional<QList<MedicationRow>> rows = std::nullopt) {
  const PatientInformationData patient = _stored();
  const ordered_json body = buildUpdatePayload(patient, typed, rows.value_or(initMedicationRows(patient.data.currentMedication)),
                                               diagnosis, kToday);
  return QString::fromStdString(body.dump());
}

// What saving the untouched form writes: every control's start text.
QMap<QString, QString> _savedUntouched() {
  // These are display texts, not stored values: "Between 5l And 10l" stands for
  // between_5L_and_10L. The body builder has to map them back before comparing, otherwise the
  // untouched form would send most of its drop-down values. A new control needs its start text
  // here as well.
  return {{"firstName", "Ava"},     {"lastName", "Stone"},      {"age", "36"},
          {"sex", "Female"},        {"handedness", "Right"},     {"phoneNumber", "5550101"},
          {"emailId", "ava@clinic.test"}, {"emergencyContactName", "Lena Moreau"},
          {"emergencyContactNumber", "5550142"}, {"occupation", "Employed"},
          {"monthlyIncome", "Between 5l And 10l"}, {"education", "Graduate"},
          {"medicalHistory", "none"}, {"maritalStatus", "Married"}, {"address", "14 Harbour Road"}};
}
}  // namespace

class TestPatientDetailsChanges : public QObject {
  Q_OBJECT
 private slots:
  // Each row replaces one value of the untouched form, so its expected body also shows that none
  // of the other fourteen values leaks in.
  void updateBodyHoldsOnlyChangedKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("untouched form") << "" << "" << "{}";
    // Blank text cannot clear a stored name; it counts as no change.
    QTest::newRow("emptied field keeps the stored value") << "firstName" << "   " << "{}";
    QTest::newRow("e-mail alone: birth date kept") << "emailId" << "ava@new.test" << R"({"emailId":"ava@new.test"})";
    QTest::newRow("phone is never sent") << "phoneNumber" << "5550999" << "{}";
    QTest::newRow("left-handed") << "handedness" << "Left" << R"({"handedness":"left"})";
    QTest::newRow("ambidextrous") << "handedness" << "Ambidextrous" << R"({"handedness":"ambidextrous"})";
    // Lower-casing and underscores alone would give between_1l_and_5l, so the income needs its own
    // mapping to get the capital L back.
    QTest::newRow("income keeps its capital L") << "monthlyIncome" << "Between 1l And 5l"
                                                << R"({"monthlyIncome":"between_1L_and_5L"})";
    QTest::newRow("education in snake case") << "education" << "Post Graduate" << R"({"education":"post_graduate"})";
    // The blank is dropped before sending, and 5550143 differs from the stored 5550142 in its last
    // digit.
    QTest::newRow("emergency number as digits") << "emergencyContactNumber" << "555 0143"
                                                << R"({"emergencyContactNumber":"5550143"})";
    QTest::newRow("trimmed value") << "lastName" << "  Stoner " << R"({"lastName":"Stoner"})";
    // The age itself is not a key of the body. It is turned into a birth date: 2026 - 40 = 1986,
    // with day and month set to 1 January.
    QTest::newRow("changed age gives 1 January") << "age" << "40" << R"({"dob":"1986-01-01"})";
    QTest::newRow("age typed back to the stored one") << "age" << "36" << "{}";
  }
  void updateBodyHoldsOnlyChangedKeys() {
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QMap<QString, QString> values = _savedUntouched();
    // The untouched row has an empty key; writing it would add a nameless entry to the map instead
    // of leaving the form alone.
    if (!key.isEmpty()) values[key] = typed;
    QCOMPARE(_body(values), expected);
  }

  // The form writes the age text on every save: an untouched age must not
  // rewrite a birth date of 17 May as 1 January.
  void untouchedAgeNeverRewritesTheBirthDate() {
    // The map holds just two of the form's keys here. Fields missing from it count as unchanged,
    // so a caller may pass a partial map.
    QCOMPARE(_body({{"age", "36"}, {"emailId", "ava@new.test"}}), QStringLiteral(R"({"emailId":"ava@new.test"})"));
    // A changed age does give 1 January of its year.
    QCOMPARE(_body({{"age", "35"}}), QStringLiteral(R"({"dob":"1991-01-01"})"));
  }

  void diagnosisChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as stored") << "" << "{}";
    // The comparison sees the raw text, the body gets the trimmed one: " since 2023 " differs from
    // "since 2023", so the diagnosis is sent, yet with the very remark already stored. A changed
    // remark sends the whole diagnosis object, not the remark alone.
    QTest::newRow("remarks with spaces count as changed")
        << "remarks" << R"({"diagnosis":{"diagnosisId":"dx-f321","code":"F32.1","type":"icd_10","remarks":"since 2023"}})";
    QTest::newRow("primary deleted") << "delete" << R"({"diagnosis":null,"comorbidities":[]})";
    // An entry without an id is left out, so the list still equals the stored one and no key is
    // sent.
    QTest::newRow("comorbidity without id") << "add no id" << "{}";
    QTest::newRow("stored comorbidity removed") << "remove comorbidity" << R"({"comorbidities":[]})";
  }
  void diagnosisChanges() {
    QFETCH(QString, change);
    QFETCH(QString, expected);
    DiagnosisFormData data = buildInitialDiagnosisData(_stored());
    QCOMPARE(data.icdType, std::optional<QString>(QStringLiteral("ICD 10")));
    QCOMPARE(data.comorbidities.size(), 1);
    if (change == "remarks") data.remarks = QStringLiteral(" since 2023 ");
    // Deleting keeps the chosen type but empties everything else, the comorbidities included. That
    // is why the expected body carries an empty list next to the null diagnosis.
    if (change == "delete") data = DiagnosisFormData{QStringLiteral("ICD 10"), {}, {}, {}, {}, QString()};
    if (change == "add no id") data.comorbidities << DiagnosisEntry{QStringLiteral("ICD 11"), "X", "6B00", std::nullopt};
    if (change == "remove comorbidity") data.comorbidities.clear();
    QCOMPARE(_body({}, data), expected);
  }

  void medicationRowsFromTheStoredList() {
    // Three entries give two rows, since the one that is not an object is skipped. "2 Weeks" is
    // split into number and unit, while a bare "3" falls back to Days.
    const QList<MedicationRow> rows = initMedicationRows(
        {json{{"medicineName", " Drug A "}, {"dosageInMG", 10}, {"duration", "2 Weeks"}}, json("not an object"),
         json{{"medicineName", "Drug B"}, {"dosageInMG", 10.05}, {"duration", "3"}}});
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].medicineName, QStringLiteral("Drug A"));
    QCOMPARE(rows[0].dosageText, QStringLiteral("10 mg"));
    QCOMPARE(rows[0].durationNumber, QStringLiteral("2"));
    QCOMPARE(rows[0].durationUnit, QStringLiteral("Weeks"));
    QCOMPARE(rows[1].dosageText, QStringLiteral("10.05 mg"));
    QCOMPARE(rows[1].durationNumber, QStringLiteral("3"));
    QCOMPARE(rows[1].durationUnit, QStringLiteral("Days"));
    // An empty list still gives one blank row, so the form has a line to type in; code that counts
    // rows must not take it for a medication.
    const QList<MedicationRow> none = initMedicationRows({});
    QCOMPARE(none.size(), 1);
    QVERIFY(none[0].medicineName.isEmpty());
    QCOMPARE(none[0].durationUnit, QStringLiteral("Days"));
  }

  void medicationComparison_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    // Stored: Sertraline, 10.05, "2 weeks".
    QTest::newRow("untouched 10.05 and lower-case unit kept") << "" << "{}";
    QTest::newRow("all names emptied clears the list") << "empty names" << R"({"currentMedication":[]})";
    QTest::newRow("dosage 12.5, 3 Months")
        << "dosage"
        << R"({"currentMedication":[{"medicineName":"Sertraline","dosageInMG":12.5,"duration":"3 Months"}]})";
    // A unit without a number means nothing, so the duration becomes empty text rather than
    // "Weeks".
    QTest::newRow("number emptied sends no duration")
        << "no number" << R"({"currentMedication":[{"medicineName":"Sertraline","dosageInMG":10.05,"duration":""}]})";
    QTest::newRow("blank dosage is 0")
        << "blank dosage" << R"({"currentMedication":[{"medicineName":"Sertraline","dosageInMG":0.0,"duration":"2 weeks"}]})";
    QTest::newRow("added row without a name changes nothing") << "empty row" << "{}";
    // The same entries in another position count as a change. The added row has no duration number
    // and therefore sends an empty duration.
    QTest::newRow("new order is sent")
        << "reorder"
        << R"({"currentMedication":[{"medicineName":"Drug C","dosageInMG":5.0,"duration":""},{"medicineName":"Sertraline","dosageInMG":10.05,"duration":"2 weeks"}]})";
  }
  void medicationComparison() {
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    QList<MedicationRow> rows = initMedicationRows(_stored().data.currentMedication);
    QCOMPARE(rows[0].durationUnit, QStringLiteral("Weeks"));
    if (edit == "empty names") rows[0].typedName = QStringLiteral("  ");
    if (edit == "dosage") {
      rows[0].typedDosage = QStringLiteral("12.5");
      rows[0].typedDurationNumber = QStringLiteral("3");
      rows[0].durationUnit = QStringLiteral("Months");
      // Marks the unit as picked by the user, so that "3 Months" is built from the row's unit and
      // not from the stored text.
      rows[0].unitChosen = true;
    }
    if (edit == "no number") rows[0].typedDurationNumber = QString();
    // An empty typed text is an edit of its own: it sends 0.0, where the untouched row sends
    // nothing.
    if (edit == "blank dosage") rows[0].typedDosage = QString();
    if (edit == "empty row") rows << MedicationRow{};
    if (edit == "reorder") {
      MedicationRow first;
      first.typedName = QStringLiteral("Drug C");
      first.typedDosage = QStringLiteral("5");
      rows.prepend(first);
    }
    QCOMPARE(_body({}, std::nullopt, rows), expected);
  }

  // The plain number has no trailing zeros and no unit; the medication rows show it with " mg"
  // behind it.
  void dosageTexts_data() {
    QTest::addColumn<double>("mg");
    QTest::addColumn<QString>("text");
    QTest::newRow("10") << 10.0 << "10";
    QTest::newRow("2.5") << 2.5 << "2.5";
    QTest::newRow("10.05") << 10.05 << "10.05";
  }
  void dosageTexts() {
    QFETCH(double, mg);
    QFETCH(QString, text);
    QCOMPARE(dosageText(mg), text);
  }
};

QTEST_MAIN(TestPatientDetailsChanges)
#include "tst_patient_details_changes.moc"
