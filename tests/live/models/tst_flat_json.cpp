#include <QTest>
#include <functional>
#include <optional>

#include "live/models/eeg_impedance_payload.h"
#include "live/models/flat_json.h"
#include "live/models/headband_payload.h"
#include "live/models/presence_payload.h"
#include "live/models/session_telemetry_payload.h"
#include "support/telemetry_samples.h"

namespace {

const char* const kEegData =
    R"({"sessionInstanceId":"si-7","impedance":{"F7":{"kohm":5.5,"quality":"good"},"AF8":{"kohm":12,"quality":"poor"},)"
    R"("AF7":{"quality":"good"},"F8":{"kohm":"x","quality":null}}})";

// Each payload read the general way and the plain way. The plain way may
// refuse, but never reads a value the general way would not, or reads it
// differently; and on text of the plain form it refuses only what the general
// way refuses too.
struct Outcome {
  bool plainForm = false;
  bool general = false;
  bool plain = false;
  bool same = false;
};

template <class Payload>
std::optional<Payload> generalOf(const QByteArray& text) {
  try {
    return Payload::fromJson(json::parse(text.cbegin(), text.cend()));
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Read the plain way alone and after each earlier payload, whose texts the
// reader may share: every reading must come out the same.
template <class Payload>
Outcome bothWays(const QByteArray& text, const QList<Payload>& earlier) {
  Outcome outcome;
  const std::optional<Payload> general = generalOf<Payload>(text);
  FlatJson doc;
  std::optional<Payload> plain;
  outcome.plainForm = doc.read(text);
  // A reading after an earlier payload that refuses where the one alone read counts as unlike.
  bool allAlike = false;
  if (outcome.plainForm) {
    try {
      plain = Payload::fromFlat(FlatFields(doc, doc.root()));
      bool alike = true;
      for (const Payload& was : earlier) {
        alike = alike && Payload::fromFlat(FlatFields(doc, doc.root()), was) == *plain;
      }
      allAlike = alike;
    } catch (const FlatFields::Unsure&) {
    }
  }
  outcome.general = general.has_value();
  outcome.plain = plain.has_value();
  outcome.same = general && plain && *general == *plain && allAlike;
  return outcome;
}

// The same text with the last letter of every text changed: texts of the same
// lengths that read differently.
QByteArray otherLettersOf(const QByteArray& good) {
  std::function<void(nlohmann::ordered_json&)> change = [&](nlohmann::ordered_json& value) {
    if (value.is_string() && !value.get<std::string>().empty()) {
      std::string text = value.get<std::string>();
      text.back() = text.back() == 'q' ? 'z' : 'q';
      value = text;
    }
    if (value.is_structured()) {
      for (auto& inner : value) change(inner);
    }
  };
  nlohmann::ordered_json object = nlohmann::ordered_json::parse(good.cbegin(), good.cend());
  change(object);
  return QByteArray::fromStdString(object.dump());
}

using Check = std::function<Outcome(const QByteArray&)>;

// Each text is read alone, after the good payload and after one whose texts
// differ only in their last letters.
template <class Payload>
Check checkOf(const char* good) {
  const QList<Payload> earlier{*generalOf<Payload>(good), *generalOf<Payload>(otherLettersOf(good))};
  return [earlier](const QByteArray& text) { return bothWays<Payload>(text, earlier); };
}

// What a value of the first payload's keys is turned into.
const char* const kReplacements[] = {"null",  "true",    "false", "0",        "-0",     "7",
                                     "-12",   "2.5",     "-3.75", "1e2",      "1E-2",   "\"\"",
                                     "\"x\"", "[]",      "[1]",   "[\"a\"]",  "{}",     "{\"kohm\":1}",
                                     "1e300", "-1e300",  "123456789012345678",  "1234567890123456789",
                                     "9.3e18", "-9.3e18", "0.000001"};

using Pointer = nlohmann::ordered_json::json_pointer;

void keysUnder(const nlohmann::ordered_json& value, const Pointer& at, QList<Pointer>& out) {
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    out << at / it.key();
    keysUnder(it.value(), at / it.key(), out);
  }
}

// The good text, and each key at every level dropped or given each
// replacement; each key of the top level doubled.
QList<QByteArray> variantsOf(const QByteArray& good) {
  QList<QByteArray> out{good};
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(good.cbegin(), good.cend());
  QList<Pointer> keys;
  keysUnder(object, Pointer(), keys);
  for (const Pointer& key : keys) {
    nlohmann::ordered_json without = object;
    without[key.parent_pointer()].erase(key.back());
    out << QByteArray::fromStdString(without.dump());
    for (const char* replacement : kReplacements) {
      nlohmann::ordered_json changed = object;
      changed[key] = nlohmann::ordered_json::parse(replacement);
      out << QByteArray::fromStdString(changed.dump());
      if (key.parent_pointer().empty()) {
        // The same key twice: the general reader keeps the last.
        QByteArray doubled = good;
        doubled.chop(1);
        out << doubled + ",\"" + QByteArray::fromStdString(key.back()) + "\":" + replacement + "}";
      }
    }
  }
  // The same object laid out with blanks and line breaks.
  out << QByteArray::fromStdString(object.dump(2));
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(Check)

class TestFlatJson : public QObject {
  Q_OBJECT
 private slots:
  void readsOnlyThePlainForm_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("plain");
    const auto row = [](const char* name, const char* text, bool plain) {
      QTest::newRow(name) << QByteArray(text) << plain;
    };
    row("object", R"({"a":1,"b":"x","c":[true,false,null],"d":{"e":-2.5e3}})", true);
    row("blanks around", " \t\r\n{ \"a\" : 1 } \n", true);
    row("empty object", "{}", true);
    row("bare value", "3", true);
    row("empty text", "", false);
    row("only blanks", "  ", false);
    row("escape", "{\"a\":\"x\\\"y\"}", false);
    row("unicode escape", "{\"a\":\"\\u00e9\"}", false);
    row("non-ASCII text", "{\"a\":\"\xc3\xa9\"}", false);
    row("control character", "{\"a\":\"x\ty\"}", false);
    row("repeated key", R"({"a":1,"a":2})", false);
    row("repeated key inside", R"({"a":{"b":1,"b":1}})", false);
    row("same key at two levels", R"({"a":{"a":1}})", true);
    row("eighteen digits", R"({"a":-123456789012345678})", true);
    row("nineteen digits", R"({"a":1234567890123456789})", false);
    row("leading zero", R"({"a":01})", false);
    row("bare fraction", R"({"a":.5})", false);
    row("dot without digits", R"({"a":1.})", false);
    row("exponent without digits", R"({"a":1e})", false);
    row("plus sign", R"({"a":+1})", false);
    row("real too large", R"({"a":1e400})", false);
    row("trailing comma", R"({"a":1,})", false);
    row("missing colon", R"({"a" 1})", false);
    row("unclosed", R"({"a":1)", false);
    row("unclosed text", "{\"a\":\"x", false);
    row("text after the value", R"({"a":1} x)", false);
    row("two values", R"({} {})", false);
    row("key not text", R"({1:2})", false);
    row("truncated literal", R"({"a":tru})", false);
    row("deep nesting", R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":1}}}}}}})", false);
    row("byte order mark", "\xef\xbb\xbf{}", false);
    // Text is scanned eight bytes at a time: a stop anywhere in a word counts.
    row("long text", "{\"a\":\"abcdefghijklmnopqrstuvwxyz0123456789 ~\x7f\"}", true);
    row("quote at a word's end", R"({"a":"abcdefgh","b":"ijklmnopqrstuvwx"})", true);
    row("escape in long text", "{\"a\":\"abcdefghijklm\\\"nopq\"}", false);
    row("non-ASCII in long text", "{\"a\":\"abcdefghijklmnopq\xc3\xa9rstuvwxyz\"}", false);
    row("control character in long text", "{\"a\":\"abcdefghi\x1fjklmnopq\"}", false);
    // And sixteen at a time where the text is long enough.
    row("quote at a block's end", R"({"a":"abcdefghijklmno","b":"pqrstuvwxyzabcdefghijklmnopqrstu"})", true);
    row("escape past a block", "{\"a\":\"abcdefghijklmnopqrstu\\\"v\"}", false);
    row("backslash escaped in a block", "{\"a\":\"abc\\\\defghijklmnopqrstuvw\"}", false);
    row("non-ASCII in the second block", "{\"a\":\"abcdefghijklmnopqrstuvwxyz0123\xc3\xa9\"}", false);
    row("control character at a block's end", "{\"a\":\"abcdefghijklmno\x01pqrstuvwxyz\"}", false);
    row("delete and tilde past a block", "{\"a\":\"abcdefghijklmnopq\x7f~rstuvwxyz\"}", true);
    row("repeated long key", R"({"abc_def":1,"x":2,"abc_def":3})", false);
    row("keys alike at some bytes", R"({"abcde":1,"azcze":2,"abcdf":3})", true);
  }
  void readsOnlyThePlainForm() {
    QFETCH(QByteArray, text);
    QFETCH(bool, plain);
    FlatJson doc;
    QCOMPARE(doc.read(text), plain);
  }

  void payloadsReadTheSameBothWays_data() {
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<Check>("check");
    using namespace TelemetrySamples;
    QTest::newRow("session") << QByteArray(kSession) << checkOf<SessionTelemetryPayload>(kSession);
    QTest::newRow("headband") << QByteArray(kHeadband) << checkOf<HeadbandPayload>(kHeadband);
    QTest::newRow("presence") << QByteArray(kPresence) << checkOf<PresencePayload>(kPresence);
    QTest::newRow("eeg") << QByteArray(kEegData) << checkOf<EegImpedancePayload>(kEegData);
  }
  void payloadsReadTheSameBothWays() {
    QFETCH(QByteArray, good);
    QFETCH(Check, check);
    const Outcome first = check(good);
    QVERIFY2(first.plainForm && first.same, "the common payload is not read the plain way");
    int readPlain = 0;
    int refused = 0;
    for (const QByteArray& text : variantsOf(good)) {
      const Outcome outcome = check(text);
      QVERIFY2(!outcome.plain || outcome.same, qPrintable("read differently: " + QString::fromUtf8(text)));
      QVERIFY2(!outcome.plainForm || outcome.plain == outcome.general,
               qPrintable("the plain way disagrees on: " + QString::fromUtf8(text)));
      readPlain += outcome.plain;
      refused += !outcome.general;
    }
    // Both kinds of case were really met.
    QVERIFY(readPlain > 3);
    QVERIFY(refused > 3);
  }

  void textsReadAsBeforeAreShared() {
    FlatJson doc;
    QVERIFY(doc.read(TelemetrySamples::kSession));
    const SessionTelemetryPayload was = SessionTelemetryPayload::fromFlat(FlatFields(doc, doc.root()));
    const SessionTelemetryPayload now = SessionTelemetryPayload::fromFlat(FlatFields(doc, doc.root()), was);
    QVERIFY(now.sessionInstanceId.isSharedWith(was.sessionInstanceId));
    QVERIFY(now.mode.isSharedWith(was.mode));
    QVERIFY(now.startedAt->isSharedWith(*was.startedAt));
  }

  void keysAreFoundInAnyOrder() {
    FlatJson doc;
    QVERIFY(doc.read(R"({"c":3,"a":1,"b":2})"));
    const FlatFields fields(doc, doc.root());
    QCOMPARE(fields.requiredWhole("a"), 1);
    QCOMPARE(fields.requiredWhole("b"), 2);
    QCOMPARE(fields.requiredWhole("c"), 3);
    QCOMPARE(fields.requiredWhole("a"), 1);
    QVERIFY(fields.isAbsent("d"));
  }
};

QTEST_GUILESS_MAIN(TestFlatJson)
#include "tst_flat_json.moc"
