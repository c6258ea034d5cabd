/*
 * Checks the models for answers about a doctor: profile, statistics, schedule, session log and
 * resources. Each has a complete sample answer; the table tests name one change to it and hand
 * parser and sample to checkCase, while roundTrip sends whole answers through parsing and writing.
 * answerText covers the functions that start from raw text and holds them to the same result as
 * the object parsers, and resourceTypeTable looks at the mapping between enum and text.
 * initTestCase sets the time zone first, because the session log has rows with local times.
 */
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>
#include <ctime>
#include <functional>

#include "data/models/doctor_all_sessions_model.h"
#include "data/models/doctor_model.h"
#include "data/models/doctor_resources_model.h"
#include "data/models/doctor_schedule_model.h"
#include "data/models/doctor_stat_model.h"

#include "support/model_cases.h"

using namespace ModelCases;

namespace {

// Complete answers, keys in table order, so that toJson must give them back verbatim.
const char* const kDoctor = R"({"data":{"id":"d-17","name":"Asha Rao","emailId":"asha@clinic.test",)"
                            R"("phoneNumber":"+1 555 0100","hospitalName":"City Hospital","department":"Neurology",)"
                            R"("sex":"female","age":41,"designation":"Consultant"},)"
                            R"("statusCode":200,"error":false,"message":"ok"})";

// The figures in data all differ and none is zero, so the round trip notices two swapped fields as
// well as one that fell back to its default.
const char* const kStat = R"({"data":{"totalCompletedSessions":120,"thisMonthCompletedSessions":14,)"
                          R"("prevMonthCompletedSessions":11,"totalPatients":30,"thisMonthActivePatients":9,)"
                          R"("prevMonthActivePatients":8,"thisMonthNewPatients":3,"prevMonthNewPatients":2,)"
                          R"("averageSessionsPerPatient":4.5,"thisMonthAverageSessionsPerPatient":1.25,)"
                          R"("prevMonthAverageSessionsPerPatient":1.5,"tdcsTotalMinutes":2400,)"
                          R"("tdcsThisMonthMinutes":280,"tdcsPrevMonthMinutes":220},)"
                          R"("statusCode":200,"error":false,"message":"ok"})";

// The two entries have opposite flags, so that a row can start from a true value: eegIncluded is
// dropped from entry 0 and isAssessment is nulled in entry 1, and the expected false then differs
// from what the sample held.
const char* const kSchedule =
    R"({"data":[{"duration":25,"status":"scheduled","patientName":"Ravi Das","patientId":"P-001",)"
    R"("patientHashId":"h-001","sessionInstanceId":"si-9","eegIncluded":true,"isAssessment":false},)"
    R"({"duration":30,"status":"completed","patientName":"Mina Roy","patientId":"P-002",)"
    R"("patientHashId":"h-002","sessionInstanceId":"","eegIncluded":false,"isAssessment":true}],)"
    R"("statusCode":200,"error":false,"message":"ok"})";

// The second session holds null where the model allows it, a current of 2.0 that must not shrink
// to 2, and a time with microseconds that must keep its six digits.
const char* const kSessions =
    R"({"data":[{"patientName":"Ravi Das","patientId":"P-001","patientHashId":"h-001",)"
    R"("completedOnDate":"2024-01-15T10:30:00.000Z","status":"completed","resumed":false,"eegRequired":true,)"
    R"("preEegUrl":"https://files.test/pre.edf","postEegUrl":"https://files.test/post.edf","current":1.5,)"
    R"("tdcsDuration":20,"tdcsUrl":"https://files.test/current.csv","createdAt":"2024-01-15T09:00:00.000Z",)"
    R"("protocolId":"pr-1"},)"
    R"({"patientName":"Mina Roy","patientId":"P-002","patientHashId":"h-002","completedOnDate":null,)"
    R"("status":"in_progress","resumed":true,"eegRequired":false,"preEegUrl":null,"postEegUrl":null,)"
    R"("current":2.0,"tdcsDuration":30,"tdcsUrl":null,"createdAt":"2024-01-16T08:00:00.123456Z",)"
    R"("protocolId":"pr-2"}],)"
    R"("statusCode":200,"error":false,"message":"ok"})";

const char* const kResources =
    R"({"data":[{"_id":"r-1","title":"Montage basics","url":"https://docs.test/montage.pdf",)"
    R"("sub_type":"guides","type":"doctor-blogs"},)"
    R"({"_id":"r-2","title":"Dosing","url":"https://docs.test/dosing.pdf","sub_type":"papers",)"
    R"("type":"doctor-blogs"}],)"
    R"("statusCode":200,"error":false,"message":"ok"})";


}  // namespace

// For the five models the test slot is a single call to checkCase with the parser and the sample,
// so what is checked lies in the matching _data table. Its JSON pointers refer to that sample and
// must be kept in step with it.
class TestDoctorModels : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void doctorModel_data();
  void doctorModel() { checkCase(parserOf<DoctorModel>(), kDoctor); }
  void doctorStat_data();
  void doctorStat() { checkCase(parserOf<DoctorStat>(), kStat); }
  void doctorSchedule_data();
  void doctorSchedule() { checkCase(parserOf<DoctorScheduleModel>(), kSchedule); }
  void doctorAllSessions_data();
  void doctorAllSessions() { checkCase(parserOf<DoctorAllSessions>(), kSessions); }
  void doctorResources_data();
  void doctorResources() { checkCase(parserOf<DoctorResourcesModel>(), kResources); }
  void roundTrip_data();
  void roundTrip();
  void answerText_data();
  void answerText();
  void resourceTypeTable();
};

// Date-only times are local; a zone without daylight saving keeps the
// written wall-clock text the same on every machine.
void TestDoctorModels::initTestCase() {
  // The minus sign means ahead of UTC in a POSIX rule, so this is UTC+05:30. tzset makes the C
  // library take it up before the first time is parsed.
  qputenv("TZ", "XST-5:30");
  tzset();
}

// This model is lenient: a missing or null field becomes empty text or 0, and a missing outer key
// is written as null. Leniency ends at the type, so a value of the wrong kind still fails.
void TestDoctorModels::doctorModel_data() {
  addCaseColumns();
  row("complete record", "/data/age", "41", "41");
  row("age absent is 0", "/data/age", kAbsent, "0");
  row("age null is 0", "/data/age", "null", "0");
  row("age as text fails", "/data/age", R"("40")", kThrows);
  // 40.0 and 4e1 both equal 40, but the JSON parser stores either spelling as floating point,
  // which an integer field refuses.
  row("age 40.0 fails", "/data/age", "40.0", kThrows);
  row("age 4e1 fails", "/data/age", "4e1", kThrows);
  row("phone null is empty", "/data/phoneNumber", "null", R"("")");
  row("id absent is empty", "/data/id", kAbsent, R"("")");
  row("id as number fails", "/data/id", "17", kThrows);
  row("designation as list fails", "/data/designation", R"(["a"])", kThrows);
  // A missing data object is kept as null and not replaced by a record of empty fields;
  // roundTrip_data holds both forms, and they stay distinct.
  row("no data is an empty record", "/data", kAbsent, "null");
  row("null data", "/data", "null", "null");
  row("data as list fails", "/data", "[]", kThrows);
  row("data as text fails", "/data", R"("x")", kThrows);
  row("statusCode absent", "/statusCode", kAbsent, "null");
  row("statusCode as text fails", "/statusCode", R"("200")", kThrows);
  row("error absent", "/error", kAbsent, "null");
  row("error 0 fails", "/error", "0", kThrows);
  row("message null", "/message", "null", "null");
  row("message as list fails", "/message", R"(["a","b"])", kThrows);
  row("unknown key ignored", "/data/extra", "1", "41", "/data/age");
}

// Fields differ in strictness here. averageSessionsPerPatient and tdcsTotalMinutes must be
// present, while their this-month and previous-month partners fall back to 0.0 or 0.
void TestDoctorModels::doctorStat_data() {
  addCaseColumns();
  row("this month average absent is 0.0", "/data/thisMonthAverageSessionsPerPatient", kAbsent, "0.0");
  row("prev month average null is 0.0", "/data/prevMonthAverageSessionsPerPatient", "null", "0.0");
  // Conversion goes one way: an integer is widened for a real field and written as 2.0, but a
  // count written as 3.0 is refused.
  row("integer average reads as real", "/data/averageSessionsPerPatient", "2", "2.0");
  row("average absent fails", "/data/averageSessionsPerPatient", kAbsent, kThrows);
  row("average null fails", "/data/averageSessionsPerPatient", "null", kThrows);
  row("average as text fails", "/data/averageSessionsPerPatient", R"("2.5")", kThrows);
  row("defaulted average as boolean fails", "/data/thisMonthAverageSessionsPerPatient", "true", kThrows);
  row("tdcs total absent fails", "/data/tdcsTotalMinutes", kAbsent, kThrows);
  row("tdcs prev month absent is 0", "/data/tdcsPrevMonthMinutes", kAbsent, "0");
  row("tdcs this month null is 0", "/data/tdcsThisMonthMinutes", "null", "0");
  row("defaulted minutes as real fails", "/data/tdcsThisMonthMinutes", "12.0", kThrows);
  row("count as real fails", "/data/totalPatients", "3.0", kThrows);
  row("count as boolean fails", "/data/totalPatients", "true", kThrows);
  row("last required count absent fails", "/data/prevMonthNewPatients", kAbsent, kThrows);
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data null fails", "/data", "null", kThrows);
  row("statusCode absent fails", "/statusCode", kAbsent, kThrows);
  row("statusCode real fails", "/statusCode", "200.0", kThrows);
  row("error null fails", "/error", "null", kThrows);
  row("message as number fails", "/message", "5", kThrows);
}

// duration may arrive as an integer or as text holding one. The text must be a plain integer from
// end to end, minus sign allowed: "40" and "-5" pass, while a unit, a blank, a fraction or an
// empty text fails.
void TestDoctorModels::doctorSchedule_data() {
  addCaseColumns();
  row("duration as text", "/data/0/duration", R"("40")", "40");
  row("duration as number", "/data/0/duration", "45", "45");
  row("negative duration text", "/data/0/duration", R"("-5")", "-5");
  row("duration text with unit fails", "/data/0/duration", R"("25 min")", kThrows);
  row("duration text with blank fails", "/data/0/duration", R"(" 25")", kThrows);
  row("duration text with fraction fails", "/data/0/duration", R"("2.5")", kThrows);
  row("empty duration text fails", "/data/0/duration", R"("")", kThrows);
  // The digits are well formed, but 99999999999999999999 is about 1e20 and a signed 64-bit integer
  // ends near 9.2e18, so the overflow has to be reported and not wrapped or clamped.
  row("duration text out of range fails", "/data/0/duration", R"("99999999999999999999")", kThrows);
  row("duration 25.0 fails", "/data/0/duration", "25.0", kThrows);
  row("duration boolean fails", "/data/0/duration", "true", kThrows);
  row("duration absent fails", "/data/0/duration", kAbsent, kThrows);
  row("duration null fails", "/data/0/duration", "null", kThrows);
  // Entries are not skipped one by one: the fault in the second makes the whole parse throw, and
  // the valid first entry is lost with it.
  row("bad second entry fails the whole schedule", "/data/1/duration", R"("half an hour")", kThrows);
  row("session instance null is empty", "/data/0/sessionInstanceId", "null", R"("")");
  row("session instance absent is empty", "/data/0/sessionInstanceId", kAbsent, R"("")");
  row("session instance as number fails", "/data/0/sessionInstanceId", "9", kThrows);
  row("eegIncluded absent is false", "/data/0/eegIncluded", kAbsent, "false");
  row("eegIncluded as text fails", "/data/0/eegIncluded", R"("true")", kThrows);
  row("isAssessment null is false", "/data/1/isAssessment", "null", "false");
  row("status absent fails", "/data/0/status", kAbsent, kThrows);
  row("patientHashId null fails", "/data/1/patientHashId", "null", kThrows);
  row("patientName as number fails", "/data/0/patientName", "1", kThrows);
  row("empty list", "/data", "[]", "[]");
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data null fails", "/data", "null", kThrows);
  row("data as object fails", "/data", "{}", kThrows);
  row("entry not an object fails", "/data/1", R"("x")", kThrows);
  row("message absent fails", "/message", kAbsent, kThrows);
}

// completedOnDate and the three file addresses may be null and are written back so; createdAt,
// current and protocolId are required.
void TestDoctorModels::doctorAllSessions_data() {
  addCaseColumns();
  row("completed date null", "/data/0/completedOnDate", "null", "null");
  row("completed date absent", "/data/0/completedOnDate", kAbsent, "null");
  // 16:00 less five and a half hours is 10:30, so the output has the same instant in UTC, and the
  // offset itself is not kept.
  row("completed date with offset written in UTC", "/data/0/completedOnDate", R"("2024-01-15T16:00:00+05:30")",
      R"("2024-01-15T10:30:00.000Z")");
  row("completed date without zone stays local", "/data/0/completedOnDate", R"("2024-01-15T10:30:00")",
      R"("2024-01-15T10:30:00.000")");
  // A date that cannot be read fails; turning it into null would make it look the same as a
  // session without a completion date.
  row("completed date unparsable fails", "/data/0/completedOnDate", R"("last week")", kThrows);
  // The number is a plausible moment in milliseconds since the epoch, 2024-01-15T10:30:00Z, yet
  // times are accepted as text alone.
  row("completed date as number fails", "/data/0/completedOnDate", "1705314600000", kThrows);
  row("created date only is local midnight", "/data/0/createdAt", R"("2024-01-15")",
      R"("2024-01-15T00:00:00.000")");
  row("created absent fails", "/data/0/createdAt", kAbsent, kThrows);
  row("created null fails", "/data/0/createdAt", "null", kThrows);
  row("integer current reads as real", "/data/0/current", "2", "2.0");
  row("current as text fails", "/data/0/current", R"("2")", kThrows);
  row("current absent fails", "/data/0/current", kAbsent, kThrows);
  row("tdcs duration real fails", "/data/0/tdcsDuration", "20.0", kThrows);
  row("tdcs duration as text fails", "/data/0/tdcsDuration", R"("20")", kThrows);
  row("resumed absent fails", "/data/0/resumed", kAbsent, kThrows);
  row("eegRequired null fails", "/data/0/eegRequired", "null", kThrows);
  row("pre EEG address null", "/data/0/preEegUrl", "null", "null");
  row("post EEG address absent", "/data/0/postEegUrl", kAbsent, "null");
  row("current address as number fails", "/data/0/tdcsUrl", "5", kThrows);
  row("protocol absent fails the whole log", "/data/1/protocolId", kAbsent, kThrows);
  row("patientId absent fails", "/data/1/patientId", kAbsent, kThrows);
  row("statusCode as text fails", "/statusCode", R"("200")", kThrows);
}

// type is turned into an enum by its exact text. An unknown text, a different letter case or a
// number throws, and takes the whole list with it.
void TestDoctorModels::doctorResources_data() {
  addCaseColumns();
  row("doctor-blogs is read", "/data/1/type", R"("doctor-blogs")", R"("doctor-blogs")");
  row("other type fails the whole list", "/data/1/type", R"("patient-blogs")", kThrows);
  row("type differing in case fails", "/data/0/type", R"("Doctor-Blogs")", kThrows);
  row("type absent fails", "/data/0/type", kAbsent, kThrows);
  row("type null fails", "/data/0/type", "null", kThrows);
  row("type as number fails", "/data/0/type", "0", kThrows);
  row("_id absent fails", "/data/0/_id", kAbsent, kThrows);
  row("sub_type null fails", "/data/0/sub_type", "null", kThrows);
  row("title as number fails", "/data/1/title", "1", kThrows);
  row("empty list", "/data", "[]", "[]");
  row("data absent fails", "/data", kAbsent, kThrows);
  row("error absent fails", "/error", kAbsent, kThrows);
}

// A complete answer, parsed and written, gives back the same text: every key,
// in table order, times and reals in their written form, lists in order.
void TestDoctorModels::roundTrip_data() {
  // The table stores the name of a family, which roundTrip looks up in its map of parsers, so a
  // new name here needs an entry there.
  QTest::addColumn<QString>("family");
  QTest::addColumn<QString>("complete");

  QTest::newRow("doctor") << "doctor" << kDoctor;
  QTest::newRow("doctor, all empty") << "doctor" << R"({"data":null,"statusCode":null,"error":null,"message":null})";
  QTest::newRow("doctor, empty record")
      << "doctor"
      << R"({"data":{"id":"","name":"","emailId":"","phoneNumber":"","hospitalName":"","department":"","sex":"",)"
         R"("age":0,"designation":""},"statusCode":404,"error":true,"message":"none"})";
  QTest::newRow("statistics") << "stat" << kStat;
  QTest::newRow("schedule") << "schedule" << kSchedule;
  QTest::newRow("session log") << "sessions" << kSessions;
  QTest::newRow("resources") << "resources" << kResources;
}

void TestDoctorModels::roundTrip() {
  QFETCH(QString, family);
  QFETCH(QString, complete);

  const QHash<QString, Parse> parsers{
      {"doctor", parserOf<DoctorModel>()},        {"stat", parserOf<DoctorStat>()},
      {"schedule", parserOf<DoctorScheduleModel>()}, {"sessions", parserOf<DoctorAllSessions>()},
      {"resources", parserOf<DoctorResourcesModel>()},
  };
  // value() returns an empty Parse for an unknown name, and the check below turns that into a test
  // failure instead of a call to nothing.
  const Parse parse = parsers.value(family);
  QVERIFY(parse);

  const ordered_json written = parse(json::parse(complete.toStdString()));
  QCOMPARE(QString::fromStdString(written.dump()),
           QString::fromStdString(ordered_json::parse(complete.toStdString()).dump()));
  // The output serves as input once more; going through json sorts its keys, so the parser has to
  // find them in another order.
  QCOMPARE(parse(json(written)), written);
}

// The whole answer's text: decoded, required to be an object, then read.
void TestDoctorModels::answerText_data() {
  QTest::addColumn<QString>("function");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("throws");

  QTest::newRow("doctor") << "doctor" << QByteArray(kDoctor) << false;
  // An empty object is enough for the doctor model, since its outer keys are optional; the
  // statistics answer would fail without its data.
  QTest::newRow("doctor, empty object") << "doctor" << QByteArray("{}") << false;
  QTest::newRow("doctor, list") << "doctor" << QByteArray("[]") << true;
  QTest::newRow("doctor, not JSON") << "doctor" << QByteArray("<html>") << true;
  QTest::newRow("doctor, empty text") << "doctor" << QByteArray() << true;
  QTest::newRow("stat") << "stat" << QByteArray(kStat) << false;
  QTest::newRow("stat, truncated") << "stat" << QByteArray(kStat).chopped(1) << true;
  QTest::newRow("schedule") << "schedule" << QByteArray(kSchedule) << false;
  // 200, null and a quoted text are valid JSON but not objects, so they get through decoding and
  // must be stopped by the check after it.
  QTest::newRow("schedule, a number") << "schedule" << QByteArray("200") << true;
  QTest::newRow("sessions") << "sessions" << QByteArray(kSessions) << false;
  QTest::newRow("sessions, null") << "sessions" << QByteArray("null") << true;
  QTest::newRow("resources") << "resources" << QByteArray(kResources) << false;
  QTest::newRow("resources, text") << "resources" << QByteArray(R"("ok")") << true;
}

void TestDoctorModels::answerText() {
  QFETCH(QString, function);
  QFETCH(QByteArray, text);
  QFETCH(bool, throws);

  struct Reader {
    std::function<ordered_json(QByteArrayView)> fromText;
    Parse fromObject;
  };
  // The text functions return five different model types; the lambdas call toJson so that they fit
  // one common signature.
  const QHash<QString, Reader> readers{
      {"doctor", {[](QByteArrayView t) { return doctorModelFromJson(t).toJson(); }, parserOf<DoctorModel>()}},
      {"stat", {[](QByteArrayView t) { return doctorStatFromJson(t).toJson(); }, parserOf<DoctorStat>()}},
      {"schedule",
       {[](QByteArrayView t) { return doctorScheduleModelFromJson(t).toJson(); }, parserOf<DoctorScheduleModel>()}},
      {"sessions",
       {[](QByteArrayView t) { return doctorAllSessionsFromJson(t).toJson(); }, parserOf<DoctorAllSessions>()}},
      {"resources",
       {[](QByteArrayView t) { return doctorResourcesModelFromJson(t).toJson(); }, parserOf<DoctorResourcesModel>()}},
  };
  QVERIFY(readers.contains(function));
  const Reader reader = readers.value(function);
  if (throws) {
    QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.fromText(text));
  } else {
    // The expected value is decoded separately and given to the object parser, so the row shows
    // that both routes agree; what the values should be is left to the other tests.
    QCOMPARE(reader.fromText(text), reader.fromObject(json::parse(text.toStdString())));
  }
}

void TestDoctorModels::resourceTypeTable() {
  using Type = DoctorResourcesModel::Type;
  // One enum value has two texts: typeName gives Type.doctorBlogs, while the JSON carries
  // doctor-blogs, which is what the reverse map returns.
  QCOMPARE(DoctorResourcesModel::typeName(Type::doctorBlogs), QStringLiteral("Type.doctorBlogs"));
  QCOMPARE(DoctorResourcesModel::typeValues().reverse().value(Type::doctorBlogs), QStringLiteral("doctor-blogs"));

  // The reverse map follows the forward map, since it is rebuilt on each read.
  DoctorResourcesModel::EnumValues<Type> values({{QStringLiteral("doctor-blogs"), Type::doctorBlogs}});
  QCOMPARE(values.reverse().value(Type::doctorBlogs), QStringLiteral("doctor-blogs"));
  // Assigning map replaces the whole table, so reverse() must now answer blogs. A reverse map kept
  // from the earlier call would still answer doctor-blogs.
  values.map = {{QStringLiteral("blogs"), Type::doctorBlogs}};
  QCOMPARE(values.reverse().value(Type::doctorBlogs), QStringLiteral("blogs"));
  QCOMPARE(values.reverse().size(), 1);
}

QTEST_GUILESS_MAIN(TestDoctorModels)
#include "tst_doctor_models.moc"
