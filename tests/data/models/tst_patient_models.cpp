/*
 * Feeds JSON answers about patients and diagnoses to the models and checks what they read, what
 * they write back and which input makes them throw JsonReadError. Most of the parsing tests start
 * from one complete answer and change a single value per data row, so a row's result can be put
 * down to that value. Other tests build models directly and check shared live values, trimmed
 * getters, the diagnosis payload and the starting values of session and impedance data. Local
 * times depend on the zone that initTestCase sets before the other slots run.
 */
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <functional>

#include "data/models/create_patient_response_model.h"
#include "data/models/diagnosis_models.h"
#include "data/models/diagnosis_search.h"
#include "data/models/patient_detail_model.h"
#include "data/models/patient_model.h"
#include "data/models/simple_patient_model.h"

#include "support/model_cases.h"

using namespace ModelCases;

namespace {

// Complete answers, keys in the order toJson writes them, so that a round
// trip must give them back verbatim. Free-form values (medication rows, meta)
// keep their content, not their key order, so theirs are sorted here.
const char* const kList =
    R"({"data":[{"id":"p1","patientId":"PT-1001","firstName":"Ava","lastName":"Stone","sex":"female","age":34,)"
    R"("lastSessionDate":"2025-03-03T09:30:00.000Z","courseStatus":"ACTIVE","courseStatusReason":null,)"
    R"("diagnosisCode":"F32.1","patientStatus":0},)"
    R"({"id":"p3","patientId":"PT-1003","firstName":"Chloe","lastName":"Park","sex":"others","age":27,)"
    R"("lastSessionDate":null,"courseStatus":"INACTIVE","courseStatusReason":"Moved away",)"
    R"("diagnosisCode":null,"patientStatus":2}],)"
    R"("statusCode":200,"error":false,"message":"Success"})";

// The blanks around medicalHistory, the null emailId and the numeric emergencyContactNumber must
// survive the round trip untouched. recordData() takes the data part as its base, so a changed
// name or id here also changes what the information tests expect.
const char* const kRecord =
    R"({"data":{"id":"p1","patientId":"PT-1001","name":"Ava Stone","firstName":"Ava","lastName":"Stone","age":34,)"
    R"("dob":"1991-01-01T00:00:00.000Z","sex":"female","address":"14 Harbour Road","phoneNumber":"5550101",)"
    R"("emailId":null,"emergencyContactName":"Lena Moreau","emergencyContactNumber":5550142,)"
    R"("monthlyIncome":"between_5L_and_10L","occupation":"employed","education":"graduate","handedness":"right",)"
    R"("maritalStatus":"married","medicalHistory":"  Two prior episodes.  ",)"
    R"("diagnosis":{"id":"dx-f321","name":"Moderate depressive episode","code":"F32.1","type":"icd_10","remarks":"since 2023"},)"
    R"("comorbidities":[{"id":"dx-f411","name":"Generalized anxiety disorder","code":"F41.1","type":"icd_10","remarks":""}],)"
    R"("currentMedication":[{"dosageInMG":50,"duration":"6 months","medicineName":"Sertraline"}],)"
    R"("meta":{"protocol_id":"proto-11"}},)"
    R"("statusCode":200,"error":false,"message":"Success"})";

const char* const kCreated =
    R"({"data":{"patientId":"PT-2001","id":"new-1"},"statusCode":200,"error":false,"message":"Patient created"})";

const char* const kSearch =
    R"({"data":[{"_id":"dx-f321","code":"F32.1","type":"icd_10","name":"Moderate depressive episode"},)"
    R"({"_id":"dx-6a70","code":"6A70","type":"icd_11","name":"Single episode depressive disorder"}],)"
    R"("statusCode":200,"error":false,"message":"Success"})";

const char* const kItem = R"({"description":"Moderate depressive episode","code":"F32.1","id":"dx-f321"})";


// Builds the record model from kRecord after letting the caller alter the parsed JSON. The text is
// parsed anew on each call, so a change made for one test cannot reach another; with no function
// given the record is read as it stands.
PatientDetailModel::Data recordData(const std::function<void(json&)>& change = {}) {
  json input = json::parse(kRecord)["data"];
  if (change) change(input);
  return PatientDetailModel::Data::fromJson(input);
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot named with _data fills the
// table for the slot of the same name without it. A new slot has to be declared here to be run, as
// moc finds the slots from this class.
class TestPatientModels : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void patientList_data();
  void patientList() { checkCase(parserOf<ShortPatientModel>(), kList); }
  void patientRecord_data();
  void patientRecord() { checkCase(parserOf<PatientDetailModel>(), kRecord); }
  void creationAnswer_data();
  void creationAnswer() { checkCase(parserOf<CreatePatientResponseModel>(), kCreated); }
  void diagnosisSearch_data();
  void diagnosisSearch() { checkCase(parserOf<DiagnosisSearch>(), kSearch); }
  void diagnosisItem_data();
  void diagnosisItem() { checkCase(parserOf<DiagnosisSearchItem>(), kItem); }
  void diagnosisCodeFallback_data();
  void diagnosisCodeFallback();
  void creationIdsBesideTheEnvelope();
  void roundTrip_data();
  void roundTrip();
  void answerTextMustBeAnObject();
  void missingBirthDateIsTheTimeOfReading();
  void statusIsSharedByCopiesOfARow();
  void informationGetters_data();
  void informationGetters();
  void informationAggregatesHaveTheirOwnLiveHolders();
  void emptyInformationIsTheSlotOfNoPatient();
  void diagnosisPayload_data();
  void diagnosisPayload();
  void classificationTexts_data();
  void classificationTexts();
  void selectedSessionStartsBlank();
  void freshImpedanceIsUnknownContact();
};

// Date-only and zone-less times are local; a zone without daylight saving
// keeps the written wall-clock text the same on every machine.
void TestPatientModels::initTestCase() {
  // POSIX zone text counts hours west of Greenwich, so -5:30 means five and a half hours ahead of
  // UTC. tzset() then makes the C library take up the changed variable; it must happen before a
  // local time is computed.
  qputenv("TZ", "XST-5:30");
  tzset();
}

// Rows give a JSON pointer into kList, the text to put there, and the text expected back at that
// place, or kThrows. One unreadable row rejects the whole list, it is not skipped, and an absent
// name or age falls back to empty or 0 while a value of the wrong JSON kind throws.
void TestPatientModels::patientList_data() {
  addCaseColumns();
  row("in session", "/data/0/patientStatus", "2", "2");
  row("online", "/data/0/patientStatus", "1", "1");
  row("status absent is offline", "/data/1/patientStatus", kAbsent, "0");
  row("status null is offline", "/data/1/patientStatus", "null", "0");
  row("status 3 fails the whole list", "/data/1/patientStatus", "3", kThrows);
  row("status -1 fails the whole list", "/data/0/patientStatus", "-1", kThrows);
  // The JSON parser keeps 1.0 as a floating-point number, a different kind from the integer 1, so
  // a whole value written with a fraction is refused. The same holds for age 34.0 below.
  row("status 1.0 fails", "/data/0/patientStatus", "1.0", kThrows);
  row("status as text fails", "/data/0/patientStatus", R"("1")", kThrows);
  row("neither code nor diagnosis", "/data/0/diagnosisCode", kAbsent, "null");
  row("code as number fails", "/data/0/diagnosisCode", "321", kThrows);
  row("last session null is written as null", "/data/0/lastSessionDate", "null", "null");
  row("last session absent", "/data/0/lastSessionDate", kAbsent, "null");
  // 15:00 at five and a half hours ahead is 09:30 UTC. A time with a zone is written in UTC with
  // Z, whereas the next row, which names no zone, keeps its wall-clock digits and gets no Z.
  row("last session with offset written in UTC", "/data/0/lastSessionDate", R"("2025-03-03T15:00:00+05:30")",
      R"("2025-03-03T09:30:00.000Z")");
  row("last session without zone stays local", "/data/0/lastSessionDate", R"("2025-03-03T09:30:00")",
      R"("2025-03-03T09:30:00.000")");
  row("last session unparsable fails", "/data/0/lastSessionDate", R"("last Monday")", kThrows);
  row("last session as number fails", "/data/0/lastSessionDate", "1741000000", kThrows);
  row("id as number fails", "/data/0/id", "1", kThrows);
  row("first name absent is empty", "/data/0/firstName", kAbsent, R"("")");
  row("sex null is empty", "/data/1/sex", "null", R"("")");
  row("age absent is 0", "/data/0/age", kAbsent, "0");
  row("age 34.0 fails", "/data/0/age", "34.0", kThrows);
  row("age as text fails", "/data/0/age", R"("34")", kThrows);
  row("reason absent", "/data/1/courseStatusReason", kAbsent, "null");
  row("reason as list fails", "/data/1/courseStatusReason", R"(["a"])", kThrows);
  row("row not an object fails", "/data/1", R"("p3")", kThrows);
  row("empty list", "/data", "[]", "[]");
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data as object fails", "/data", "{}", kThrows);
  row("statusCode absent fails", "/statusCode", kAbsent, kThrows);
  row("error null fails", "/error", "null", kThrows);
  row("message absent fails", "/message", kAbsent, kThrows);
}

// The record is more lenient than the list on ids and other plain text: a number or boolean is
// turned into its text, where the list throws for a numeric id. Age, the containers and the
// envelope still have to be of the right kind.
void TestPatientModels::patientRecord_data() {
  addCaseColumns();
  row("numeric id is its text", "/data/id", "123", R"("123")");
  row("numeric patient id is its text", "/data/patientId", "1001", R"("1001")");
  row("real phone number keeps its fraction", "/data/phoneNumber", "5.5", R"("5.5")");
  row("boolean handedness is its text", "/data/handedness", "true", R"("true")");
  row("name absent is empty", "/data/name", kAbsent, R"("")");
  row("sex null is empty", "/data/sex", "null", R"("")");
  row("age absent is 0", "/data/age", kAbsent, "0");
  row("age as text fails", "/data/age", R"("34")", kThrows);
  row("age 34.0 fails", "/data/age", "34.0", kThrows);
  row("dob with offset written in UTC", "/data/dob", R"("1991-01-01T05:30:00+05:30")",
      R"("1991-01-01T00:00:00.000Z")");
  row("dob date only is local midnight", "/data/dob", R"("1991-01-01")", R"("1991-01-01T00:00:00.000")");
  row("dob unparsable fails", "/data/dob", R"("first of January")", kThrows);
  // The number becomes the text 19910101, which reads as a date without separators, year 1991,
  // month 01, day 01, and so gives local midnight of that day.
  row("dob number read through its text", "/data/dob", "19910101", R"("1991-01-01T00:00:00.000")");
  row("address kept as received", "/data/address", R"({"city":"Porto"})", R"({"city":"Porto"})");
  row("address absent is null", "/data/address", kAbsent, "null");
  row("number kept as a number", "/data/emergencyContactNumber", "5550142", "5550142");
  row("email absent is null", "/data/emailId", kAbsent, "null");
  row("diagnosis absent is empty", "/data/diagnosis", kAbsent,
      R"({"id":"","name":"","code":"","type":"","remarks":""})");
  row("diagnosis null is empty", "/data/diagnosis", "null",
      R"({"id":"","name":"","code":"","type":"","remarks":""})");
  row("diagnosis as list fails", "/data/diagnosis", "[]", kThrows);
  row("diagnosis code as number is its text", "/data/diagnosis/code", "5", R"("5")");
  row("diagnosis remarks null is empty", "/data/diagnosis/remarks", "null", R"("")");
  row("comorbidities absent", "/data/comorbidities", kAbsent, "[]");
  row("comorbidities as object fails", "/data/comorbidities", "{}", kThrows);
  row("comorbidity not an object fails", "/data/comorbidities/0", R"("F41.1")", kThrows);
  // The entry keeps whatever keys it came with, unknown ones included. They are expected in sorted
  // order because the plain json type stores an object's keys sorted, so extra comes before
  // medicineName.
  row("medication kept as received", "/data/currentMedication/0", R"({"medicineName":"X","extra":[1]})",
      R"({"extra":[1],"medicineName":"X"})");
  row("medication absent", "/data/currentMedication", kAbsent, "[]");
  row("medication as object fails", "/data/currentMedication", "{}", kThrows);
  row("meta absent is empty", "/data/meta", kAbsent, "{}");
  row("meta as list fails", "/data/meta", "[]", kThrows);
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data as list fails", "/data", "[]", kThrows);
  row("statusCode as text fails", "/statusCode", R"("200")", kThrows);
  row("error absent fails", "/error", kAbsent, kThrows);
  row("message null fails", "/message", "null", kThrows);
}

// The envelope is optional here, unlike in the list and the record: a missing statusCode, error or
// message gets a default, though a statusCode or error of the wrong kind throws.
void TestPatientModels::creationAnswer_data() {
  addCaseColumns();
  // With data null the ids are looked for beside the envelope fields. kCreated has none there, so
  // both come out empty, and the written answer still nests them under data.
  row("data null reads the top level", "/data", "null", R"({"patientId":"","id":""})", "/data");
  row("statusCode absent is 200", "/statusCode", kAbsent, "200");
  row("error absent is false", "/error", kAbsent, "false");
  row("message absent is empty", "/message", kAbsent, R"("")");
  row("statusCode as text fails", "/statusCode", R"("201")", kThrows);
  row("error as text fails", "/error", R"("no")", kThrows);
  row("id absent is empty", "/data/id", kAbsent, R"("")");
  row("patient id as number fails", "/data/patientId", "2001", kThrows);
}

// Data that is null, missing or an object gives an empty result, but once data is a list, an
// element that is not an object throws. A missing statusCode or message stays null instead of
// getting a default.
void TestPatientModels::diagnosisSearch_data() {
  addCaseColumns();
  row("data null is empty", "/data", "null", "[]");
  row("data absent is empty", "/data", kAbsent, "[]");
  row("data as object is empty", "/data", R"({"_id":"x"})", "[]");
  row("element not an object fails", "/data/1", R"("6A70")", kThrows);
  row("statusCode absent is null", "/statusCode", kAbsent, "null");
  row("statusCode as text fails", "/statusCode", R"("200")", kThrows);
  row("error absent is false", "/error", kAbsent, "false");
  row("error as number fails", "/error", "0", kThrows);
  row("message absent is null", "/message", kAbsent, "null");
  row("message as number fails", "/message", "5", kThrows);
  row("ICD-11 kept", "/data/1/type", R"("icd_11")", R"("icd_11")");
  // The wire type is matched exactly, so the upper-case text is not taken for ICD-11 and falls
  // back to icd_10. diagnosisApiTypeToDisplay(), tested further down, is looser and also accepts
  // upper case and surrounding blanks.
  row("upper-case type reads as ICD-10", "/data/1/type", R"("ICD_11")", R"("icd_10")");
  row("type absent reads as ICD-10", "/data/1/type", kAbsent, R"("icd_10")");
  row("type as number fails", "/data/1/type", "11", kThrows);
  row("id as number fails", "/data/0/_id", "7", kThrows);
  row("name absent is empty", "/data/0/name", kAbsent, R"("")");
  row("code null is empty", "/data/0/code", "null", R"("")");
}

void TestPatientModels::diagnosisItem_data() {
  addCaseColumns();
  row("id absent is written as null", "/id", kAbsent, "null");
  row("id null", "/id", "null", "null");
  row("empty id kept", "/id", R"("")", R"("")");
  row("id as number fails", "/id", "7", kThrows);
  row("description absent is empty", "/description", kAbsent, R"("")");
  row("description as number fails", "/description", "1", kThrows);
  row("code as number fails", "/code", "32.1", kThrows);
}

// diagnosisCode is taken first, and diagnosis is used when it is absent or null. In the last row
// diagnosis is the number 7 and the code still comes through, so an unusable fallback does no harm
// when a code is present.
void TestPatientModels::diagnosisCodeFallback_data() {
  QTest::addColumn<QString>("diagnosisCode");  // JSON text, or kAbsent
  QTest::addColumn<QString>("diagnosis");      // JSON text, or kAbsent
  QTest::addColumn<QString>("expected");       // JSON text of the written code, or kThrows
  QTest::newRow("code absent") << kAbsent << R"("F41.1")" << R"("F41.1")";
  QTest::newRow("code null") << "null" << R"("F41.1")" << R"("F41.1")";
  QTest::newRow("code wins") << R"("F32.1")" << R"("F41.1")" << R"("F32.1")";
  QTest::newRow("fallback null") << kAbsent << "null" << "null";
  QTest::newRow("fallback as object fails") << kAbsent << R"({"code":"F41.1"})" << kThrows;
  QTest::newRow("fallback unread when code present") << R"("F32.1")" << "7" << R"("F32.1")";
}

void TestPatientModels::diagnosisCodeFallback() {
  QFETCH(QString, diagnosisCode);
  QFETCH(QString, diagnosis);
  QFETCH(QString, expected);
  json input = json::parse(kList)["data"][0];
  // The row taken from kList already has a diagnosisCode; without removing it, kAbsent would test
  // the original F32.1 instead of a missing key.
  input.erase("diagnosisCode");
  if (diagnosisCode != kAbsent) input["diagnosisCode"] = json::parse(diagnosisCode.toStdString());
  if (diagnosis != kAbsent) input["diagnosis"] = json::parse(diagnosis.toStdString());
  QString actual;
  try {
    const ordered_json written = ShortPatientData::fromJson(input).toJson();
    actual = QString::fromStdString(written["diagnosisCode"].dump());
    // The fallback key is for reading alone: whichever source gave the code, it is written under
    // diagnosisCode.
    QVERIFY(!written.contains("diagnosis"));
  } catch (const JsonReadError&) {
    actual = kThrows;
  }
  QCOMPARE(actual, expected);
}

void TestPatientModels::creationIdsBesideTheEnvelope() {
  const auto answer = CreatePatientResponseModel::fromJson(json::parse(R"({"message":"Created","patientId":"PT-9","id":"r-9"})"));
  QCOMPARE(answer.data.patientId, QStringLiteral("PT-9"));
  QCOMPARE(answer.data.id, QStringLiteral("r-9"));
  QCOMPARE(answer.statusCode, 200);
  QCOMPARE(answer.error, false);
  QCOMPARE(QString::fromStdString(answer.toJson().dump()),
           QStringLiteral(R"({"data":{"patientId":"PT-9","id":"r-9"},"statusCode":200,"error":false,"message":"Created"})"));
}

void TestPatientModels::roundTrip_data() {
  QTest::addColumn<QString>("model");
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("patient list") << "list" << QByteArray(kList);
  QTest::newRow("patient record") << "record" << QByteArray(kRecord);
  QTest::newRow("creation answer") << "created" << QByteArray(kCreated);
  QTest::newRow("diagnosis search") << "search" << QByteArray(kSearch);
  QTest::newRow("diagnosis item") << "item" << QByteArray(kItem);
}

void TestPatientModels::roundTrip() {
  QFETCH(QString, model);
  QFETCH(QByteArray, text);
  // Parsing into json sorts the object keys, so the input's order is gone before the model sees
  // it, and the order of the written text must come from toJson().
  const json input = json::parse(text.toStdString());
  ordered_json written;
  if (model == "list") written = ShortPatientModel::fromJson(input).toJson();
  if (model == "record") written = PatientDetailModel::fromJson(input).toJson();
  if (model == "created") written = CreatePatientResponseModel::fromJson(input).toJson();
  if (model == "search") written = DiagnosisSearch::fromJson(input).toJson();
  if (model == "item") written = DiagnosisSearchItem::fromJson(input).toJson();
  // Comparing bytes also checks key order and number form. A model name that matches none of the
  // branches leaves written as null and fails here.
  QCOMPARE(QByteArray::fromStdString(written.dump()), text);
}

void TestPatientModels::answerTextMustBeAnObject() {
  QCOMPARE(shortPatientModelFromJson(kList).data.size(), 2);
  QCOMPARE(patientDetailModelFromJson(kRecord).data.id, QStringLiteral("p1"));
  // A list where an object is expected and text that is not JSON both have to arrive as
  // JsonReadError, so a caller can handle the two with one catch.
  QVERIFY_THROWS_EXCEPTION(JsonReadError, shortPatientModelFromJson("[]"));
  QVERIFY_THROWS_EXCEPTION(JsonReadError, patientDetailModelFromJson("not json"));
}

void TestPatientModels::missingBirthDateIsTheTimeOfReading() {
  // The reading time must lie between two clock samples; a millisecond is added on both sides so
  // that rounding to whole milliseconds cannot push it outside.
  const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
  const auto data = recordData([](json& d) { d.erase("dob"); });
  const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
  QVERIFY(!data.dob.isUtc());
  QVERIFY(data.dob.toDateTime() >= before && data.dob.toDateTime() <= after);
}

// The list and the telemetry link hold copies of a row; a presence change
// through one must reach the others and tell their observers.
void TestPatientModels::statusIsSharedByCopiesOfARow() {
  const auto list = ShortPatientModel::fromJson(json::parse(kList));
  ShortPatientData inList = list.data[0];
  // held is a copy of a copy, and its patientStatus still refers to the same holder. The spy sits
  // on inList's notifier while the change goes through held, so a holder copied by value would
  // leave the count at 0. The row starts with patientStatus 0 in kList, so setting inSession is a
  // real change, while setting it a second time must not notify again.
  ShortPatientData held = inList;
  QSignalSpy changed(inList.patientStatus.notifier(), &RxNotifier::changed);
  held.patientStatus.set(EnumPatientStatus::inSession);
  QCOMPARE(inList.patientStatus.value(), EnumPatientStatus::inSession);
  QCOMPARE(inList.toJson()["patientStatus"], 2);
  QCOMPARE(changed.count(), 1);
  held.patientStatus.set(EnumPatientStatus::inSession);
  QCOMPARE(changed.count(), 1);
}

void TestPatientModels::informationGetters_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");  // JSON text, or kAbsent
  QTest::addColumn<QString>("expected");
  QTest::newRow("blanks trimmed") << "medicalHistory" << R"("  Two prior episodes.  ")" << "Two prior episodes.";
  QTest::newRow("absent is empty") << "medicalHistory" << kAbsent << "";
  QTest::newRow("null is empty") << "medicalHistory" << "null" << "";
  QTest::newRow("number is its text") << "medicalHistory" << "5" << "5";
  QTest::newRow("contact number") << "emergencyContactNumber" << "5550142" << "5550142";
  QTest::newRow("contact name") << "emergencyContactName" << R"(" Lena ")" << "Lena";
  QTest::newRow("address") << "address" << R"("14 Harbour Road ")" << "14 Harbour Road";
  QTest::newRow("marital status") << "maritalStatus" << R"("married")" << "married";
  QTest::newRow("income") << "monthlyIncome" << R"("below_1L")" << "below_1L";
  QTest::newRow("education") << "education" << R"("graduate")" << "graduate";
  QTest::newRow("occupation") << "occupation" << R"("student")" << "student";
  QTest::newRow("email") << "emailId" << R"(" ava@mail.test")" << "ava@mail.test";
}

void TestPatientModels::informationGetters() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(QString, expected);
  // The key under test is changed in the JSON, not in the model, so the value passes through both
  // the record's reading and the getter's trimming. The lambda runs before recordData() returns,
  // so the locals it captures by reference are still alive.
  const auto info = PatientInformationData::fromData(recordData([&](json& d) {
    if (value == kAbsent) {
      d.erase(key.toStdString());
    } else {
      d[key.toStdString()] = json::parse(value.toStdString());
    }
  }));
  // Maps the JSON key of a row to the getter that shows it. A key without an entry would give an
  // empty string from value(), the same as an absent field, so a new row needs its getter added
  // here.
  const QHash<QString, QString> got{
      {"medicalHistory", info.medicalHistory()}, {"emergencyContactNumber", info.emergencyContactNumber()},
      {"emergencyContactName", info.emergencyContactName()}, {"address", info.address()},
      {"maritalStatus", info.maritalStatus()}, {"monthlyIncome", info.monthlyIncome()},
      {"education", info.education()}, {"occupation", info.occupation()}, {"emailId", info.emailId()},
  };
  QCOMPARE(got.value(key), expected);
  QCOMPARE(info.name(), QStringLiteral("Ava Stone"));
  QCOMPARE(info.patientId(), QStringLiteral("PT-1001"));
}

// Unlike copies of a list row, two aggregates made from the same data do not share their holders:
// battery and electrode values set on the first leave the second at its starting state, with no
// battery, 15000 on F7 and an idle connection.
void TestPatientModels::informationAggregatesHaveTheirOwnLiveHolders() {
  const auto data = recordData();
  auto first = PatientInformationData::fromData(data);
  const auto second = PatientInformationData::fromData(data);
  QVERIFY(!first.sessionData.sharesWith(second.sessionData));
  QVERIFY(!first.impedanceData.sharesWith(second.impedanceData));
  first.sessionData.edit().battery = 80;
  first.impedanceData.edit().electrodeF7 = 42;
  QVERIFY(!second.sessionData.value().battery.has_value());
  QCOMPARE(second.impedanceData.value().electrodeF7, 15000.0);
  QCOMPARE(second.sessionData.value().connectionStatus, QStringLiteral("idle"));
  QCOMPARE(first.patientKey, -1);
  QCOMPARE(first.meta()["protocol_id"], "proto-11");
  QCOMPARE(PatientInformationData::fromData(recordData([](json& d) { d.erase("meta"); })).meta(), json::object());
}

void TestPatientModels::emptyInformationIsTheSlotOfNoPatient() {
  const auto before = QDateTime::currentDateTime().addMSecs(-1);
  const auto empty = PatientInformationData::empty();
  QCOMPARE(empty.patientKey, -1);
  const ordered_json written = empty.data.toJson();
  // The count is that of the keys in kRecord's data: an empty record leaves no key out. The id
  // becomes empty text and age 0, but the free-form address is null. A field added to the record
  // changes this number.
  QCOMPARE(written.size(), 23u);
  QCOMPARE(written["id"], "");
  QCOMPARE(written["age"], 0);
  QCOMPARE(written["address"], nullptr);
  QCOMPARE(written["comorbidities"], ordered_json::array());
  QCOMPARE(written["meta"], ordered_json::object());
  QVERIFY(empty.data.dob.toDateTime() >= before);
}

void TestPatientModels::diagnosisPayload_data() {
  QTest::addColumn<QString>("icdType");  // "" for none
  QTest::addColumn<QString>("code");     // "" for none
  QTest::addColumn<QString>("id");       // "" for none
  QTest::addColumn<QString>("remarks");
  QTest::addColumn<QString>("expected");
  QTest::newRow("ICD-11 without id, blank remarks")
      << "ICD 11" << "6A70" << "" << "   "
      << R"({"diagnosis":{"diagnosisId":null,"code":"6A70","type":"icd_11","remarks":null},"comorbidities":["a","b"]})";
  QTest::newRow("remarks trimmed")
      << "ICD 10" << "F32.1" << "dx-f321" << "  since 2023 "
      << R"({"diagnosis":{"diagnosisId":"dx-f321","code":"F32.1","type":"icd_10","remarks":"since 2023"},"comorbidities":["a","b"]})";
  // A missing classification does not hold back the diagnosis, which is sent with a null type. A
  // missing code does: the next row has an id and remarks, yet its diagnosis is null.
  QTest::newRow("no classification gives a null type")
      << "" << "F32.1" << "" << ""
      << R"({"diagnosis":{"diagnosisId":null,"code":"F32.1","type":null,"remarks":null},"comorbidities":["a","b"]})";
  QTest::newRow("no code, no diagnosis") << "ICD 11" << "" << "dx-6a70" << "note"
                                         << R"({"diagnosis":null,"comorbidities":["a","b"]})";
}

void TestPatientModels::diagnosisPayload() {
  QFETCH(QString, icdType);
  QFETCH(QString, code);
  QFETCH(QString, id);
  QFETCH(QString, remarks);
  QFETCH(QString, expected);
  const auto optional = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
  DiagnosisFormData form;
  form.icdType = optional(icdType);
  form.diagnosisName = QStringLiteral("chosen");
  form.code = optional(code);
  form.diagnosisId = optional(id);
  form.remarks = remarks;
  // Entries without a usable id are left out, the rest keep their order.
  form.comorbidities = {{"ICD 10", "A", "A1", QStringLiteral("a")}, {"ICD 10", "N", "N1", std::nullopt},
                        {"ICD 10", "E", "E1", QString()}, {"ICD 11", "B", "B1", QStringLiteral("b")}};
  // The form holds four comorbidities with the ids a, none, empty and b. The second and third are
  // dropped, which gives a and b in every row, even where the primary diagnosis is null.
  QCOMPARE(QString::fromStdString(form.toPayload().dump()), expected);
  // A valid primary needs the classification and the code; the id is not required, as the first
  // row shows.
  QCOMPARE(form.hasValidPrimary(), !icdType.isEmpty() && !code.isEmpty());
}

void TestPatientModels::classificationTexts_data() {
  QTest::addColumn<QString>("display");
  QTest::addColumn<QString>("api");
  QTest::addColumn<QString>("apiText");
  QTest::addColumn<QString>("display2");
  QTest::newRow("ICD 11 with blanks") << "  ICD 11 " << "icd_11" << " ICD_11 " << "ICD 11";
  QTest::newRow("hyphen names 11 too") << "ICD-11" << "icd_11" << "icd-11" << "ICD 11";
  QTest::newRow("underscore and no separator") << "ICD_11" << "icd_11" << "ICD11" << "ICD 11";
  QTest::newRow("ICD-10 with a hyphen") << "ICD-10" << "icd_10" << "icd-10" << "ICD 10";
  // The digits have to be exactly 11: neither 111 nor 1 1x counts. Text that is not recognised as
  // 11 becomes ICD 10, empty text included, so an unknown revision is not reported as such.
  QTest::newRow("another revision is not 11") << "ICD-111" << "icd_10" << "icd 1 1x" << "ICD 10";
  QTest::newRow("empty") << "" << "icd_10" << "" << "ICD 10";
  QTest::newRow("ICD 10") << "icd 10" << "icd_10" << "icd_10" << "ICD 10";
}

void TestPatientModels::classificationTexts() {
  QFETCH(QString, display);
  QFETCH(QString, apiText);
  QTEST(diagnosisDisplayToApiType(display), "api");
  QTEST(diagnosisApiTypeToDisplay(apiText), "display2");
}

// A default session writes its keys with empty text, zeros and empty lists, but both EEG flags
// start as true. current is a real number and is written as 0.0 where the integer fields give 0.
void TestPatientModels::selectedSessionStartsBlank() {
  const PatientSession session;
  QCOMPARE(QString::fromStdString(session.toJson().dump()),
           QStringLiteral(R"({"id":"","day":0,"sessionNumber":0,"startedAt":"","endedAt":"","scheduledAt":"",)"
                          R"("current":0.0,"protocolDuration":0,"preEEG":true,"postEEG":true,"preEEGFilterUrl":"",)"
                          R"("postEEGFilterUrl":"","tasks":[],"status":"","preEEGUrl":"","postEEGUrl":"","tdcsUrl":"",)"
                          R"("questions":[],"testScores":{"madrs":"","cgi":"","ymrs":""},"observation":""})"));
  PatientSession picked;
  picked.scheduledAt = QStringLiteral("2025-03-04");
  picked.sessionNumber = 3;
  picked.day = 2;
  picked.status = QStringLiteral("COMPLETED");
  picked.current = 1.5;
  picked.postEEG = false;
  picked.protocolDuration = 20;
  QCOMPARE(picked.toString(), QStringLiteral("PatientSession(scheduledAt: 2025-03-04, sessionNumber: 3, day: 2, "
                                             "status: COMPLETED, current: 1.5, preEEG: true, postEEG: false, "
                                             "protocolDuration: 20)"));
}

void TestPatientModels::freshImpedanceIsUnknownContact() {
  const ImpedanceData impedance = initImpedanceModel();
  QCOMPARE(QString::fromStdString(impedance.toJson().dump()),
           QStringLiteral(R"({"f7":15000.0,"fp1":15000.0,"fp2":15000.0,"f8":15000.0,"f3":15000.0,"f4":15000.0,)"
                          R"("left_mastoid":15000.0,"right_mastoid":15000.0})"));
  // With the readings still at their starting 15000 the quality has to be unknown rather than a
  // judgement of the contact, and the eight equal values must not be taken for a headband that was
  // removed.
  QCOMPARE(impedance.qualityF7, EnumElectrodeQuality::unknown);
  QCOMPARE(impedance.qualityF8, EnumElectrodeQuality::unknown);
  QVERIFY(!impedance.headbandRemoved());
}

QTEST_GUILESS_MAIN(TestPatientModels)
#include "tst_patient_models.moc"
