/*
 * Checks how telemetry JSON is decoded into typed payloads and written back, with no broker
 * involved. Most tests are tables: a complete message has one value replaced or removed, is
 * decoded, and the result is compared with the expected JSON or with a refusal. A refusal is a
 * JsonReadError, which decodeError() turns into text for the tests that need to know whether, or
 * why, decoding failed. The tests share constant samples and no mutable state, so they can run in
 * any order.
 */
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>
#include <cmath>
#include <limits>

#include "live/models/eeg_impedance_payload.h"
#include "live/models/headband_payload.h"
#include "live/models/mqtt_envelope.h"
#include "live/models/presence_payload.h"
#include "live/models/session_event_payloads.h"
#include "live/models/session_telemetry_payload.h"
#include "support/model_cases.h"
#include "support/telemetry_samples.h"

using ModelCases::kAbsent;
using ModelCases::kThrows;
using ModelCases::row;
using TelemetrySamples::kHeadband;
using TelemetrySamples::kPresence;
using TelemetrySamples::kSession;

namespace {

const char* const kCompleted = R"({"session_instanceId":"si-7","incomplete":false,"reason":"done"})";
const char* const kError = R"({"error":"tdcsNotWorking","title":"tDCS Not Working","message":"Check the electrodes"})";
const char* const kCleared = R"({"error":"tdcsNotWorking"})";

// Returns the message of a JsonReadError, or an empty string when decoding succeeds. Other
// exceptions pass through, so a parse error or a library type error fails the test and is not
// counted as a refusal.
QString decodeError(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const JsonReadError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

class TestTelemetryCodec : public QObject {
  Q_OBJECT
 private slots:
  void envelopeChecksKeysInOrder_data() {
    QTest::addColumn<QString>("text");
    // Holds the whole expected message, with the empty string standing for success as in
    // decodeError(), so rewording an error in the decoder fails these rows.
    QTest::addColumn<QString>("error");
    const QString protocol = QStringLiteral("MqttEnvelope: missing or non-string `protocol`");
    const QString commandId = QStringLiteral("MqttEnvelope: missing or non-string `commandID`");
    const QString data = QStringLiteral("MqttEnvelope: missing or non-object `data`");
    QTest::newRow("no protocol") << R"({"commandID":"c","data":{}})" << protocol;
    QTest::newRow("protocol number") << R"({"protocol":1,"commandID":"c","data":{}})" << protocol;
    QTest::newRow("protocol null") << R"({"protocol":null,"commandID":"c","data":{}})" << protocol;
    // With both keys missing the protocol message is expected, so protocol has to be checked
    // before commandID.
    QTest::newRow("neither protocol nor commandID") << R"({"data":{}})" << protocol;
    QTest::newRow("nothing at all") << R"({})" << protocol;
    QTest::newRow("no commandID") << R"({"protocol":"userOnline","data":{}})" << commandId;
    QTest::newRow("commandID number") << R"({"protocol":"userOnline","commandID":7,"data":{}})" << commandId;
    QTest::newRow("no data") << R"({"protocol":"userOnline","commandID":"c"})" << data;
    QTest::newRow("data array") << R"({"protocol":"userOnline","commandID":"c","data":[]})" << data;
    QTest::newRow("data null") << R"({"protocol":"userOnline","commandID":"c","data":null})" << data;
    QTest::newRow("data text") << R"({"protocol":"userOnline","commandID":"c","data":"{}"})" << data;
    QTest::newRow("extra keys ignored") << R"({"protocol":"p","commandID":"c","data":{},"v":2})" << QString();
  }
  void envelopeChecksKeysInOrder() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    // Parsed outside the lambda, so malformed row text cannot pass as a decoding error.
    const json object = json::parse(text.toStdString());
    QCOMPARE(decodeError([&] { MqttEnvelope::fromJson(object); }), error);
  }

  void envelopeKeepsItsParts() {
    const json object = json::parse(R"({"protocol":"userOnline","commandID":"c-1","data":{"userOnline":true}})");
    const MqttEnvelope envelope = MqttEnvelope::fromJson(object);
    QCOMPARE(envelope.protocol(), QStringLiteral("userOnline"));
    QCOMPARE(envelope.commandID(), QStringLiteral("c-1"));
    QCOMPARE(envelope.data(), json::parse(R"({"userOnline":true})"));
    // Comparing text also fixes the key order. A plain json object sorts its keys and would give
    // commandID, data, protocol.
    QCOMPARE(envelope.toJson().dump(), std::string(R"({"protocol":"userOnline","commandID":"c-1","data":{"userOnline":true}})"));
    json moved = object;
    QVERIFY(MqttEnvelope::fromJson(std::move(moved)) == envelope);
  }

  void sessionPayload_data() {
    ModelCases::addCaseColumns();
    // The arguments are the row name, the JSON pointer to change, the new value as JSON text and
    // the value expected after decoding and writing back.
    row("complete message reads back", "/mode", R"("tdcs")", R"("tdcs")");
    // session_paused_at is mandatory text, with an empty string for a session that is not paused,
    // whereas started_at below may be null or absent.
    row("paused-at null refused", "/session_paused_at", "null", kThrows);
    row("paused-at absent refused", "/session_paused_at", kAbsent, kThrows);
    row("paused-at empty is not paused", "/session_paused_at", R"("")", R"("")");
    row("started-at null is no start", "/started_at", "null", "null");
    // An absent optional key is written back as an explicit null, so the output keeps the key.
    row("started-at absent is no start", "/started_at", kAbsent, "null");
    row("started-at not a date stays text", "/started_at", R"("soon")", R"("soon")");
    row("elapsed 12.9 truncated", "/time_elapsed", "12.9", "12");
    // Truncation drops the fraction, so -12.9 becomes -12 where rounding down would give -13.
    row("elapsed -12.9 truncated towards zero", "/time_elapsed", "-12.9", "-12");
    row("elapsed as text refused", "/time_elapsed", R"("12")", kThrows);
    // 1e30 lies far above the 64-bit limit of about 9.2e18. Converting such a double to an integer
    // is undefined in C++, so it has to be refused before the cast.
    row("elapsed beyond whole numbers refused", "/time_elapsed", "1e30", kThrows);
    row("elapsed absent refused", "/time_elapsed", kAbsent, kThrows);
    row("duration 30.0 whole", "/session_duration", "30.0", "30");
    row("battery real truncated", "/battery", "55.7", "55");
    row("battery absent is none", "/battery", kAbsent, "null");
    // An integer is accepted for a real field and stored as a double, which is written with a
    // decimal point: 3 becomes 3.0.
    row("progress 3 is real", "/progress", "3", "3.0");
    row("progress text refused", "/progress", R"("3")", kThrows);
    row("pre-eeg status absent is pending", "/pre-eeg_status", kAbsent, R"("pending")");
    row("pre-eeg status null is pending", "/pre-eeg_status", "null", R"("pending")");
    row("tdcs status number refused", "/tdcs_status", "1", kThrows);
    row("interrupted absent is 0", "/interrupted_seconds", kAbsent, "0");
    row("interrupted null is 0", "/interrupted_seconds", "null", "0");
    row("mode null refused", "/mode", "null", kThrows);
    row("eeg_required as text refused", "/eeg_required", R"("true")", kThrows);
    row("underscore spelling is not the key", "/pre-eeg_progress", kAbsent, kThrows);
    row("instance id absent refused", "/session_instanceId", kAbsent, kThrows);
    row("device mode absent refused", "/current_device_mode", kAbsent, kThrows);
    row("current task number refused", "/current_task", "5", kThrows);
    row("intensity absent is none", "/current_intensity", kAbsent, "null");
    row("tdcs duration real truncated", "/tdcs_duration", "12.99", "12");
    row("unlisted key ignored", "/isForegrounded", "false", R"("tdcs")", "/mode");
  }
  void sessionPayload() { ModelCases::checkCase(ModelCases::parserOf<SessionTelemetryPayload>(), kSession); }

  void sessionReadsBackVerbatim() {
    // ordered_json keeps the order of the sample text, while the json passed to fromJson sorts its
    // keys. Equal dumps therefore show that toJson sets the key order itself and that numbers keep
    // their form, such as 20 and not 20.0.
    QCOMPARE(SessionTelemetryPayload::fromJson(json::parse(kSession)).toJson().dump(),
             ordered_json::parse(kSession).dump());
  }

  void wholeNumbersRefuseRealsThatAreNoNumber_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    // One more than the largest signed 64-bit integer. That maximum rounds up to 2^63 as a double,
    // so a check with `value <= max` would let this one through.
    QTest::newRow("2^63") << 9223372036854775808.0;
  }
  void wholeNumbersRefuseRealsThatAreNoNumber() {
    QFETCH(double, value);
    json data = json::parse(kSession);
    // Set on the parsed object because JSON text has no form for infinity or NaN.
    data["time_elapsed"] = value;
    QVERIFY(!decodeError([&] { SessionTelemetryPayload::fromJson(data); }).isEmpty());
  }

  void headbandPayload_data() {
    ModelCases::addCaseColumns();
    // A missing or null list counts as no errors, but a wrong element refuses the whole message:
    // ["a",1] is not cut down to ["a"].
    row("device errors absent is empty", "/deviceErrors", kAbsent, "[]");
    row("device errors null is empty", "/deviceErrors", "null", "[]");
    row("device error not text refused", "/deviceErrors", R"(["a",1])", kThrows);
    row("device errors not a list refused", "/deviceErrors", R"("a")", kThrows);
    row("battery real truncated", "/battery", "80.9", "80");
    row("battery absent is none", "/battery", kAbsent, "null");
    row("status absent refused", "/status", kAbsent, kThrows);
    row("charging as text refused", "/isCharging", R"("yes")", kThrows);
    row("serial absent is none", "/device_serial_number", kAbsent, "null");
  }
  void headbandPayload() { ModelCases::checkCase(ModelCases::parserOf<HeadbandPayload>(), kHeadband); }

  void presencePayload_data() {
    ModelCases::addCaseColumns();
    row("online read", "/userOnline", "false", "false");
    row("online absent refused", "/userOnline", kAbsent, kThrows);
    row("online as text refused", "/userOnline", R"("true")", kThrows);
    row("reason null is none", "/reason", "null", "null");
  }
  void presencePayload() { ModelCases::checkCase(ModelCases::parserOf<PresencePayload>(), kPresence); }

  // One table serves three payload types: kind picks both the sample and the decoder, at is the
  // pointer to change and read is the pointer to compare afterwards.
  void eventPayloads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("expected");
    auto add = [](const char* name, const char* kind, const char* at, const QString& value, const char* read,
                  const QString& expected) {
      QTest::newRow(name) << kind << at << value << read << expected;
    };
    // Rows that expect kThrows leave read empty, because decoding throws before the pointer is
    // used.
    add("completion without incomplete refused", "completed", "/incomplete", kAbsent, "", kThrows);
    add("completion reason absent", "completed", "/reason", kAbsent, "/reason", "null");
    add("completion instance number refused", "completed", "/session_instanceId", "7", "", kThrows);
    add("error without title refused", "error", "/title", kAbsent, "", kThrows);
    add("error without message refused", "error", "/message", "null", "", kThrows);
    add("error kind kept as sent", "error", "/error", R"("noSuchKind")", "/error", R"("noSuchKind")");
    add("cleared kind number refused", "cleared", "/error", "3", "", kThrows);
  }
  void eventPayloads() {
    QFETCH(QString, kind);
    QFETCH(QString, at);
    QFETCH(QString, value);
    QFETCH(QString, read);
    QFETCH(QString, expected);
    const char* complete = kind == u"completed" ? kCompleted : kind == u"error" ? kError : kCleared;
    json input = json::parse(complete);
    const json::json_pointer pointer(at.toStdString());
    if (value == kAbsent) {
      // Erases the last part of the pointer at the top level, so /incomplete removes incomplete. A
      // nested pointer would not reach its target, so rows with kAbsent may only name top-level
      // keys.
      input.erase(pointer.back());
    } else {
      input[pointer] = json::parse(value.toStdString());
    }
    QString actual;
    try {
      ordered_json written;
      if (kind == u"completed") written = SessionCompletedPayload::fromJson(input).toJson();
      if (kind == u"error") written = ErrorPayload::fromJson(input).toJson();
      if (kind == u"cleared") written = ErrorClearedPayload::fromJson(input).toJson();
      // dump() gives JSON text, so a string keeps its quotes and differs from null. A pointer that
      // toJson did not write makes at() throw something other than JsonReadError, which fails the
      // row.
      actual = QString::fromStdString(written.at(ordered_json::json_pointer(read.toStdString())).dump());
    } catch (const JsonReadError&) {
      actual = kThrows;
    }
    QCOMPARE(actual, expected);
  }

  void eegImpedance_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<double>("kohm");  // of F7; NaN when the decode must fail
    QTest::addColumn<int>("quality");
    // Infinity marks an electrode without a usable kohm number; text is not converted, so "12"
    // also gives infinity.
    const double inf = std::numeric_limits<double>::infinity();
    const double fails = std::numeric_limits<double>::quiet_NaN();
    const int good = int(EnumElectrodeQuality::good);
    // Grades match exact lower-case names: a missing, null or unrecognised grade becomes unknown,
    // while a number refuses the whole message.
    const int unknown = int(EnumElectrodeQuality::unknown);
    QTest::newRow("number and grade") << R"({"impedance":{"F7":{"kohm":5.5,"quality":"good"}}})" << 5.5 << good;
    QTest::newRow("whole kohm") << R"({"impedance":{"F7":{"kohm":7,"quality":"good"}}})" << 7.0 << good;
    QTest::newRow("kohm absent") << R"({"impedance":{"F7":{"quality":"good"}}})" << inf << good;
    QTest::newRow("kohm as text") << R"({"impedance":{"F7":{"kohm":"12","quality":"good"}}})" << inf << good;
    QTest::newRow("kohm null") << R"({"impedance":{"F7":{"kohm":null,"quality":"good"}}})" << inf << good;
    QTest::newRow("kohm a list") << R"({"impedance":{"F7":{"kohm":[1],"quality":"good"}}})" << inf << good;
    QTest::newRow("capital Good") << R"({"impedance":{"F7":{"kohm":1,"quality":"Good"}}})" << 1.0 << unknown;
    QTest::newRow("grade absent") << R"({"impedance":{"F7":{"kohm":1}}})" << 1.0 << unknown;
    QTest::newRow("grade null") << R"({"impedance":{"F7":{"kohm":1,"quality":null}}})" << 1.0 << unknown;
    QTest::newRow("grade critical")
        << R"({"impedance":{"F7":{"kohm":1,"quality":"critical"}}})" << 1.0 << int(EnumElectrodeQuality::critical);
    QTest::newRow("grade a number") << R"({"impedance":{"F7":{"kohm":1,"quality":3}}})" << fails << 0;
    QTest::newRow("electrode not an object") << R"({"impedance":{"F7":"good"}})" << fails << 0;
    QTest::newRow("impedance a list") << R"({"impedance":[]})" << fails << 0;
    QTest::newRow("instance id number") << R"({"sessionInstanceId":3})" << fails << 0;
  }
  void eegImpedance() {
    QFETCH(QString, data);
    QFETCH(double, kohm);
    QFETCH(int, quality);
    // Stays empty if decoding throws, so it may be read only after error has been found empty.
    std::optional<EegImpedancePayload> payload;
    const QString error =
        decodeError([&] { payload = EegImpedancePayload::fromJson(json::parse(data.toStdString())); });
    // isnan() is needed because NaN compares unequal even to itself. The early return keeps the
    // empty payload from being dereferenced.
    if (std::isnan(kohm)) {
      QVERIFY2(!error.isEmpty(), "decoded although it must fail");
      return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(payload->impedanceKOhm.value(QStringLiteral("F7")), kohm);
    QCOMPARE(int(payload->quality.value(QStringLiteral("F7"))), quality);
  }

  void eegKeepsEveryElectrodeAndDefaultsToEmpty() {
    const auto none = EegImpedancePayload::fromJson(json::object());
    QVERIFY(none.impedanceKOhm.isEmpty() && none.quality.isEmpty() && !none.sessionInstanceId);
    const auto some = EegImpedancePayload::fromJson(
        json::parse(R"({"impedance":{"Cz":{"kohm":2},"AF8":{"quality":"poor"}},"sessionInstanceId":"si-1"})"));
    // AF8 came without kohm and must still have an entry, as an electrode is not dropped for a
    // missing reading.
    QCOMPARE(some.impedanceKOhm.keys(), (QStringList{"AF8", "Cz"}));
    QCOMPARE(some.quality.value(QStringLiteral("AF8")), EnumElectrodeQuality::poor);
    QCOMPARE(some.quality.value(QStringLiteral("Cz")), EnumElectrodeQuality::unknown);
    QCOMPARE(some.sessionInstanceId, std::optional<QString>(QStringLiteral("si-1")));
  }

  void valuesCompareByEveryField() {
    const auto a = HeadbandPayload::fromJson(json::parse(kHeadband));
    auto b = HeadbandPayload::fromJson(json::parse(kHeadband));
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    b.deviceErrors = {QStringLiteral("tdcsNotWorking"), QStringLiteral("lowBattery")};
    QVERIFY(!(a == b));

    const auto s = SessionTelemetryPayload::fromJson(json::parse(kSession));
    auto t = s;
    QCOMPARE(qHash(s), qHash(t));
    // The sample has a tdcs duration of 12, so clearing it is a real change: an unset optional
    // must differ from a set one.
    t.tdcsDuration.reset();
    QVERIFY(!(s == t));

    // F7 has no kohm and so holds infinity, which equals itself. Were NaN used for a missing
    // reading, the payload would not equal its own copy.
    const char* eeg = R"({"impedance":{"F7":{"quality":"good"},"F8":{"kohm":3}}})";
    const auto e = EegImpedancePayload::fromJson(json::parse(eeg));
    QVERIFY(e == EegImpedancePayload::fromJson(json::parse(eeg)));
    QCOMPARE(qHash(e), qHash(EegImpedancePayload::fromJson(json::parse(eeg))));
    QVERIFY(!(e == EegImpedancePayload::fromJson(json::parse(R"({"impedance":{"F7":{"quality":"poor"},"F8":{"kohm":3}}})"))));
  }

  void textFormNamesTypeAndFields() {
    QCOMPARE(PresencePayload::fromJson(json::parse(R"({"userOnline":true})")).toString(),
             QStringLiteral("PresencePayload(userOnline: true, reason: null)"));
    const QString session = SessionTelemetryPayload::fromJson(json::parse(kSession)).toString();
    // Only both ends of the long text are compared, which fixes the type name, the first two
    // fields and the last two.
    QVERIFY(session.startsWith(QStringLiteral("SessionTelemetryPayload(connectionStatus: connected, mode: tdcs, ")));
    QVERIFY(session.endsWith(QStringLiteral("sessionDuration: 20, tdcsDuration: 12)")));
    QCOMPARE(EegImpedancePayload::fromJson(json::parse(R"({"impedance":{"F7":{"quality":"Good"}}})")).toString(),
             QStringLiteral("EegImpedancePayload(impedanceKOhm: {F7: Infinity}, "
                            "quality: {F7: EnumElectrodeQuality.unknown}, sessionInstanceId: null)"));
  }
};

QTEST_GUILESS_MAIN(TestTelemetryCodec)
#include "tst_telemetry_codec.moc"
