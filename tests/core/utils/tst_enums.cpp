/*
 * Checks the enums' wire names, indexes and display texts, and the functions that convert between
 * them. Template helpers walk the values of an enum and collect names or texts, and the data
 * functions set these beside hand-written lists. The string parsers are tested for how they treat
 * letter case and what they return for an unknown name, which differs from one enum to the next.
 * The last test joins both directions: a display text must lead back to the wire name it was made
 * from.
 */
#include <QTest>

#include "core/utils/enums.h"
#include "core/utils/formatters.h"

namespace {

// Names come in the order enumValues gives, so comparing the list with a literal one checks
// spelling, order and completeness together.
template <NamedEnum E>
QStringList wireNames() {
  QStringList names;
  for (const E value : enumValues<E>()) names.append(toWire(value));
  return names;
}

// The display text is derived from the wire name alone, so renaming a value also changes what is
// shown for it.
template <NamedEnum E>
QStringList displayTexts() {
  QStringList texts;
  for (const E value : enumValues<E>()) texts.append(enumValueToText(toWire(value)));
  return texts;
}

// Every value must come back from its own name and index, and its text form must be "Type.name".
template <NamedEnum E>
QString roundTripFailure(const QString& typeName) {
  // The first mismatch is returned as a message and an empty string means success, so the caller
  // can use the result as both verdict and explanation.
  const QList<E> values = enumValues<E>();
  for (qsizetype i = 0; i < values.size(); ++i) {
    const E value = values.at(i);
    // The index must equal the position in the value list, so indexes start at 0 and have no gaps.
    if (enumIndex(value) != i) return QStringLiteral("index of %1").arg(toWire(value));
    if (enumFromName<E>(toWire(value)) != value) return QStringLiteral("name of %1").arg(toWire(value));
    // An empty optional never equals a value, so a valid index that is refused fails here as well.
    if (enumFromIndex<E>(i) != value) return QStringLiteral("from index %1").arg(i);
    if (toText(value) != typeName + QLatin1Char('.') + toWire(value)) return toText(value);
  }
  // These are the nearest indexes outside the range: for the three values of EnumGender, 3 and -1.
  if (enumFromIndex<E>(values.size()).has_value() || enumFromIndex<E>(-1).has_value()) {
    return QStringLiteral("out-of-range index accepted");
  }
  return {};
}

}  // namespace

// Qt Test pairs slots by name: a slot ending in _data fills the table, then the slot without that
// ending runs once for each row. Renaming one of a pair without the other breaks the link.
class TestEnums : public QObject {
  Q_OBJECT

 private slots:
  void wireNamesInDeclarationOrder_data();
  void wireNamesInDeclarationOrder();
  void conversionsRoundTrip_data();
  void conversionsRoundTrip();
  void markerStartsOnEvenIndexes();
  void errorProtocolIndexes_data();
  void errorProtocolIndexes();

  void sessionStateIgnoresCase_data();
  void sessionStateIgnoresCase();
  void errorProtocolMatchesExactly_data();
  void errorProtocolMatchesExactly();
  void sessionTypeMatchesExactly_data();
  void sessionTypeMatchesExactly();
  void markerMatchesExactly_data();
  void markerMatchesExactly();
  void electrodeQualityFromWire_data();
  void electrodeQualityFromWire();

  void valueToText_data();
  void valueToText();
  void profileDisplayTexts_data();
  void profileDisplayTexts();
  void textToValue_data();
  void textToValue();
  void displayTextsMapBackToWireNames();
};

// The expected lists are written out by hand, so renaming, moving, adding or removing a value of
// these enums fails until its list is changed too. EnumErrorProtocol is not among them;
// errorProtocolIndexes covers its names and order.
void TestEnums::wireNamesInDeclarationOrder_data() {
  QTest::addColumn<QStringList>("actual");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("EnumGender") << wireNames<EnumGender>() << QStringList{"male", "female", "others"};
  QTest::newRow("EnumHandedness") << wireNames<EnumHandedness>() << QStringList{"right", "left", "ambidextrous"};
  QTest::newRow("EnumOccupation") << wireNames<EnumOccupation>()
                                  << QStringList{"unemployed", "student", "employed", "business", "others"};
  QTest::newRow("EnumEducation") << wireNames<EnumEducation>()
                                 << QStringList{"primary",       "secondary", "higher_secondary", "graduate",
                                                "post_graduate", "doctorate", "others"};
  // These names hold a capital L that the display text loses, which is why incomes need their own
  // way back in displayTextsMapBackToWireNames.
  QTest::newRow("EnumMonthlyIncome") << wireNames<EnumMonthlyIncome>()
                                     << QStringList{"below_1L",  "between_1L_and_5L", "between_5L_and_10L",
                                                    "between_10L_and_20L", "above_20L", "not_declared"};
  QTest::newRow("EnumMaritalStatus") << wireNames<EnumMaritalStatus>()
                                     << QStringList{"single", "married", "divorced", "widowed", "separated", "others"};
  QTest::newRow("EnumPatientStatus") << wireNames<EnumPatientStatus>() << QStringList{"offline", "online", "inSession"};
  // The two spellings preEeg and postEEG differ in case and both are fixed here.
  QTest::newRow("EnumSessionState") << wireNames<EnumSessionState>()
                                    << QStringList{"idle", "preEeg", "tdcs", "postEEG", "assessment"};
  QTest::newRow("EnumSessionType") << wireNames<EnumSessionType>() << QStringList{"OVRA", "ENTIRE", "CUSTOM"};
  QTest::newRow("PatientInactiveStage") << wireNames<PatientInactiveStage>()
                                        << QStringList{"warning", "terminateCta", "urgentTerminate",
                                                       "autoTerminateCountdown"};
  QTest::newRow("EnumElectrodeQuality") << wireNames<EnumElectrodeQuality>()
                                        << QStringList{"good", "marginal", "poor", "critical", "unknown"};
  // Each start is followed directly by its own end, the order that markerStartsOnEvenIndexes
  // relies on.
  QTest::newRow("EnumMarker") << wireNames<EnumMarker>()
                              << QStringList{"emotionalRecognitionStart",    "emotionalRecognitionEnd",
                                             "rapidVisualProcessingStart",   "rapidVisualProcessingEnd",
                                             "goNoGoStart",                  "goNoGoEnd",
                                             "auditoryOddBallStart",         "auditoryOddBallEnd",
                                             "delayedMatchingToSampleStart", "delayedMatchingToSampleEnd"};
}

void TestEnums::wireNamesInDeclarationOrder() {
  QFETCH(QStringList, actual);
  QFETCH(QStringList, expected);
  QCOMPARE(actual, expected);
}

// The template runs while the table is filled, so a row carries only its result. The type name is
// passed as text because it is compared with the part before the dot in toText.
void TestEnums::conversionsRoundTrip_data() {
  QTest::addColumn<QString>("failure");

  QTest::newRow("EnumGender") << roundTripFailure<EnumGender>("EnumGender");
  QTest::newRow("EnumHandedness") << roundTripFailure<EnumHandedness>("EnumHandedness");
  QTest::newRow("EnumOccupation") << roundTripFailure<EnumOccupation>("EnumOccupation");
  QTest::newRow("EnumEducation") << roundTripFailure<EnumEducation>("EnumEducation");
  QTest::newRow("EnumMonthlyIncome") << roundTripFailure<EnumMonthlyIncome>("EnumMonthlyIncome");
  QTest::newRow("EnumMaritalStatus") << roundTripFailure<EnumMaritalStatus>("EnumMaritalStatus");
  QTest::newRow("EnumPatientStatus") << roundTripFailure<EnumPatientStatus>("EnumPatientStatus");
  QTest::newRow("EnumSessionState") << roundTripFailure<EnumSessionState>("EnumSessionState");
  QTest::newRow("EnumSessionType") << roundTripFailure<EnumSessionType>("EnumSessionType");
  QTest::newRow("EnumErrorProtocol") << roundTripFailure<EnumErrorProtocol>("EnumErrorProtocol");
  QTest::newRow("PatientInactiveStage") << roundTripFailure<PatientInactiveStage>("PatientInactiveStage");
  QTest::newRow("EnumElectrodeQuality") << roundTripFailure<EnumElectrodeQuality>("EnumElectrodeQuality");
  QTest::newRow("EnumMarker") << roundTripFailure<EnumMarker>("EnumMarker");
}

void TestEnums::conversionsRoundTrip() {
  QFETCH(QString, failure);
  // The message names the value or index that failed.
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// An even index must be a start and an odd one must not: goNoGoStart is 4 and goNoGoEnd is 5. A
// marker added without its partner would shift the pairs after it.
void TestEnums::markerStartsOnEvenIndexes() {
  for (const EnumMarker marker : enumValues<EnumMarker>()) {
    const bool isStart = toWire(marker).endsWith(QLatin1String("Start"));
    QCOMPARE(enumIndex(marker) % 2 == 0, isStart);
  }
}

void TestEnums::errorProtocolIndexes_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("index");

  // The position in this list is the expected index, so the order matters: noError is 0,
  // lowBattery is 17 and patientAppOffline is 23. A value inserted in the middle of the enum
  // shifts those behind it and fails their rows.
  const char* const names[] = {"noError",
                               "invalidError",
                               "timeout",
                               "eegNotWorking",
                               "eegHardwareSysFault",
                               "tdcsNotWorking",
                               "tdcsOverCurrentTriggered",
                               "tdcsOverCurrentSoftTriggered",
                               "tdcsElectrodeOpen",
                               "fuelGaugeNotWorking",
                               "protocolRunningWhileCharging",
                               "accelerometerNotWorking",
                               "headbandDisconnected",
                               "patientNotStartedSession",
                               "patientNotActive",
                               "patientAppBackgrounded",
                               "patientHeadbandRemoved",
                               "lowBattery",
                               "batteryCriticalLow",
                               "tdcsEnded",
                               "callAssistant",
                               "sessionPaused",
                               "sessionExpired",
                               "patientAppOffline"};
  int index = 0;
  for (const char* name : names) {
    QTest::newRow(name) << QString::fromLatin1(name) << index++;
  }
  // After the loop the index equals the number of names, 24. This catches a value added at the end
  // of the enum, which no row above would notice.
  QCOMPARE(enumCount<EnumErrorProtocol>(), index);
}

void TestEnums::errorProtocolIndexes() {
  QFETCH(QString, name);
  QFETCH(int, index);
  // An unknown name parses as noError, whose index is 0, so a misspelled name fails on the index
  // and again would not give its own text back.
  const EnumErrorProtocol parsed = stringToEnumErrorProtocol(name);
  QCOMPARE(enumIndex(parsed), index);
  QCOMPARE(toWire(parsed), name);
}

// This parser ignores case, unlike the others tested below, and falls back to idle for text it
// does not know. Blanks are not trimmed, so " tdcs" counts as unknown.
void TestEnums::sessionStateIgnoresCase_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<EnumSessionState>("expected");

  QTest::newRow("exact") << "preEeg" << EnumSessionState::preEeg;
  QTest::newRow("all upper") << "PREEEG" << EnumSessionState::preEeg;
  QTest::newRow("all lower") << "preeeg" << EnumSessionState::preEeg;
  QTest::newRow("postEEG lower") << "posteeg" << EnumSessionState::postEEG;
  QTest::newRow("postEEG mixed") << "PostEeg" << EnumSessionState::postEEG;
  QTest::newRow("TDCS") << "TDCS" << EnumSessionState::tdcs;
  QTest::newRow("Assessment") << "Assessment" << EnumSessionState::assessment;
  QTest::newRow("IDLE") << "IDLE" << EnumSessionState::idle;
  QTest::newRow("unknown") << "running" << EnumSessionState::idle;
  QTest::newRow("empty") << "" << EnumSessionState::idle;
  QTest::newRow("padded is not trimmed") << " tdcs" << EnumSessionState::idle;
  // The long s has no other lower-case form, so comparing lower-cased texts would miss it; only
  // Unicode case folding turns it into s.
  QTest::newRow("long s folds to s") << "tdc\u017f" << EnumSessionState::tdcs;
}

void TestEnums::sessionStateIgnoresCase() {
  QFETCH(QString, text);
  QFETCH(EnumSessionState, expected);
  QCOMPARE(stringToEnumSessionState(text), expected);
}

// Case matters here, and a text that matches no name gives noError.
void TestEnums::errorProtocolMatchesExactly_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<EnumErrorProtocol>("expected");

  QTest::newRow("exact") << "lowBattery" << EnumErrorProtocol::lowBattery;
  QTest::newRow("last value") << "patientAppOffline" << EnumErrorProtocol::patientAppOffline;
  QTest::newRow("capitalised") << "LowBattery" << EnumErrorProtocol::noError;
  QTest::newRow("lower") << "lowbattery" << EnumErrorProtocol::noError;
  QTest::newRow("unknown") << "somethingElse" << EnumErrorProtocol::noError;
  QTest::newRow("empty") << "" << EnumErrorProtocol::noError;
  // invalidError is a value with its own name, not the result for unknown text.
  QTest::newRow("invalidError") << "invalidError" << EnumErrorProtocol::invalidError;
}

void TestEnums::errorProtocolMatchesExactly() {
  QFETCH(QString, text);
  QFETCH(EnumErrorProtocol, expected);
  QCOMPARE(stringToEnumErrorProtocol(text), expected);
}

// OVRA is both a real name and the fallback, so "entire" in lower case gives OVRA and not ENTIRE.
void TestEnums::sessionTypeMatchesExactly_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<EnumSessionType>("expected");

  QTest::newRow("ENTIRE") << "ENTIRE" << EnumSessionType::ENTIRE;
  QTest::newRow("CUSTOM") << "CUSTOM" << EnumSessionType::CUSTOM;
  QTest::newRow("OVRA") << "OVRA" << EnumSessionType::OVRA;
  QTest::newRow("lower entire") << "entire" << EnumSessionType::OVRA;
  QTest::newRow("Custom") << "Custom" << EnumSessionType::OVRA;
  QTest::newRow("empty") << "" << EnumSessionType::OVRA;
}

void TestEnums::sessionTypeMatchesExactly() {
  QFETCH(QString, text);
  QFETCH(EnumSessionType, expected);
  QCOMPARE(stringToEnumSessionType(text), expected);
}

// This enum has no fallback value: an unknown name gives an empty optional, which the table writes
// as -1.
void TestEnums::markerMatchesExactly_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("expectedIndex");  // -1: no marker

  QTest::newRow("first start") << "emotionalRecognitionStart" << 0;
  QTest::newRow("go/no-go end") << "goNoGoEnd" << 5;
  QTest::newRow("last end") << "delayedMatchingToSampleEnd" << 9;
  QTest::newRow("other case") << "GoNoGoStart" << -1;
  QTest::newRow("unknown") << "blinkStart" << -1;
  QTest::newRow("empty") << "" << -1;
}

void TestEnums::markerMatchesExactly() {
  QFETCH(QString, text);
  QFETCH(int, expectedIndex);
  const std::optional<EnumMarker> marker = stringToEnumMarkerProtocol(text);
  // Presence is compared first, so a marker found for a -1 row fails here, and the index is read
  // only from an optional that holds one.
  QCOMPARE(marker.has_value(), expectedIndex >= 0);
  if (marker) QCOMPARE(enumIndex(*marker), expectedIndex);
}

// The extra bool column is needed because a QString column cannot tell a missing text from an
// empty one. Both must give unknown, as do other spellings such as "Good".
void TestEnums::electrodeQualityFromWire_data() {
  QTest::addColumn<bool>("none");
  QTest::addColumn<QString>("text");
  QTest::addColumn<EnumElectrodeQuality>("expected");

  QTest::newRow("good") << false << "good" << EnumElectrodeQuality::good;
  QTest::newRow("marginal") << false << "marginal" << EnumElectrodeQuality::marginal;
  QTest::newRow("poor") << false << "poor" << EnumElectrodeQuality::poor;
  QTest::newRow("critical") << false << "critical" << EnumElectrodeQuality::critical;
  QTest::newRow("capitalised") << false << "Good" << EnumElectrodeQuality::unknown;
  QTest::newRow("unknown name") << false << "unknown" << EnumElectrodeQuality::unknown;
  QTest::newRow("other") << false << "excellent" << EnumElectrodeQuality::unknown;
  QTest::newRow("empty") << false << "" << EnumElectrodeQuality::unknown;
  QTest::newRow("none") << true << "" << EnumElectrodeQuality::unknown;
}

void TestEnums::electrodeQualityFromWire() {
  QFETCH(bool, none);
  QFETCH(QString, text);
  QFETCH(EnumElectrodeQuality, expected);
  // The type is spelled out because a plain QString and std::nullopt have no common type for the
  // conditional.
  const std::optional<QString> input = none ? std::nullopt : std::optional<QString>(text);
  // The leading :: is required: the test slot has the same name and would hide the free function
  // inside the class.
  QCOMPARE(::electrodeQualityFromWire(input), expected);
}

// Each underscore becomes one blank, and every word gets a capital first letter with the rest
// lowered.
void TestEnums::valueToText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");

  QTest::newRow("empty") << "" << "";
  QTest::newRow("single word") << "male" << "Male";
  QTest::newRow("snake") << "higher_secondary" << "Higher Secondary";
  QTest::newRow("not_declared") << "not_declared" << "Not Declared";
  // The first character of "1L" is a digit, which has no capital, and the L after it is lowered
  // like any later letter.
  QTest::newRow("upper-case L lowered") << "below_1L" << "Below 1l";
  QTest::newRow("and capitalised") << "between_1L_and_5L" << "Between 1l And 5l";
  // A capital inside a name does not start a new word, so inSession stays one word.
  QTest::newRow("mixed case lowered") << "inSession" << "Insession";
  // Blanks are neither merged nor trimmed, so the text keeps the length of the name in this row
  // and the two after it.
  QTest::newRow("only underscores stay blanks") << "__" << "  ";
  QTest::newRow("double underscore keeps both blanks") << "a__b" << "A  B";
  QTest::newRow("leading underscore") << "_x" << " X";
}

void TestEnums::valueToText() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(enumValueToText(name), expected);
}

// These are the enums whose texts are compared in full. The lists are literal, so a change in
// either the names or the capitalisation rule shows up here.
void TestEnums::profileDisplayTexts_data() {
  QTest::addColumn<QStringList>("actual");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("EnumGender") << displayTexts<EnumGender>() << QStringList{"Male", "Female", "Others"};
  QTest::newRow("EnumHandedness") << displayTexts<EnumHandedness>() << QStringList{"Right", "Left", "Ambidextrous"};
  QTest::newRow("EnumOccupation") << displayTexts<EnumOccupation>()
                                  << QStringList{"Unemployed", "Student", "Employed", "Business", "Others"};
  QTest::newRow("EnumEducation") << displayTexts<EnumEducation>()
                                 << QStringList{"Primary",       "Secondary", "Higher Secondary", "Graduate",
                                                "Post Graduate", "Doctorate", "Others"};
  // The lowered l and the capitalised And follow from the word rule in valueToText, which has no
  // exception for amounts.
  QTest::newRow("EnumMonthlyIncome") << displayTexts<EnumMonthlyIncome>()
                                     << QStringList{"Below 1l",  "Between 1l And 5l", "Between 5l And 10l",
                                                    "Between 10l And 20l", "Above 20l", "Not Declared"};
  QTest::newRow("EnumMaritalStatus") << displayTexts<EnumMaritalStatus>()
                                     << QStringList{"Single", "Married", "Divorced", "Widowed", "Separated", "Others"};
}

void TestEnums::profileDisplayTexts() {
  QFETCH(QStringList, actual);
  QFETCH(QStringList, expected);
  QCOMPARE(actual, expected);
}

// The way back lowers the whole text and turns each blank into an underscore, one for one, so "a
// b" keeps two.
void TestEnums::textToValue_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");

  QTest::newRow("two words") << "Post Graduate" << "post_graduate";
  // The wire name is above_20L, so this function alone cannot restore an income.
  QTest::newRow("income loses upper-case L") << "Above 20l" << "above_20l";
  QTest::newRow("all upper") << "HIGHER SECONDARY" << "higher_secondary";
  QTest::newRow("double blank") << "a  b" << "a__b";
  QTest::newRow("empty") << "" << "";
}

void TestEnums::textToValue() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(textToEnumValue(text), expected);
}

// The patient form turns each offered option back into a wire value:
// incomes through formatMonthlyIncome alone, the others through their
// format function followed by textToEnumValue.
void TestEnums::displayTextsMapBackToWireNames() {
  // A failed comparison returns from the lambda only, so the enums checked after it still run.
  // Sizes are compared first because the loop reads display at each index of wire.
  const auto check = [](const QStringList& wire, const QStringList& display, auto toValue) {
    QCOMPARE(display.size(), wire.size());
    for (qsizetype i = 0; i < wire.size(); ++i) QCOMPARE(toValue(display.at(i)), wire.at(i));
  };
  // For example, "Male" has to come out as "male"; the format function must leave a text that
  // textToEnumValue can still convert.
  check(wireNames<EnumGender>(), displayTexts<EnumGender>(),
        [](const QString& t) { return textToEnumValue(formatGender(t)); });
  check(wireNames<EnumOccupation>(), displayTexts<EnumOccupation>(),
        [](const QString& t) { return textToEnumValue(formatOccupation(t)); });
  // The two-word case matters most here: "Post Graduate" must end as post_graduate.
  check(wireNames<EnumEducation>(), displayTexts<EnumEducation>(),
        [](const QString& t) { return textToEnumValue(formatEducation(t)); });
  check(wireNames<EnumMaritalStatus>(), displayTexts<EnumMaritalStatus>(),
        [](const QString& t) { return textToEnumValue(formatMaritalStatus(t)); });
  // "Below 1l" must return below_1L, capital included, so formatMonthlyIncome gives the wire name
  // itself; passing its result through textToEnumValue would lower the L again.
  check(wireNames<EnumMonthlyIncome>(), displayTexts<EnumMonthlyIncome>(),
        [](const QString& t) { return formatMonthlyIncome(t); });
}

// The tests call plain conversion functions and need no event loop, so they run without an
// application object.
QTEST_APPLESS_MAIN(TestEnums)
#include "tst_enums.moc"
