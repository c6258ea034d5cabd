#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

// Value names are wire values: their exact spelling (mixed case included)
// is what the backend and the telemetry link send, so never "tidy" them.
// Declaration order is the index.

enum class EnumGender { male, female, others };
enum class EnumHandedness { right, left, ambidextrous };
enum class EnumOccupation { unemployed, student, employed, business, others };
enum class EnumEducation { primary, secondary, higher_secondary, graduate, post_graduate, doctorate, others };
enum class EnumMonthlyIncome {
  below_1L,
  between_1L_and_5L,
  between_5L_and_10L,
  between_10L_and_20L,
  above_20L,
  not_declared,
};
enum class EnumMaritalStatus { single, married, divorced, widowed, separated, others };
// Travels as its index in the patient list.
enum class EnumPatientStatus { offline, online, inSession };
enum class EnumSessionState { idle, preEeg, tdcs, postEEG, assessment };
enum class EnumSessionType { OVRA, ENTIRE, CUSTOM };
enum class EnumErrorProtocol {
  noError,
  invalidError,
  timeout,
  eegNotWorking,
  eegHardwareSysFault,
  tdcsNotWorking,
  tdcsOverCurrentTriggered,
  tdcsOverCurrentSoftTriggered,
  tdcsElectrodeOpen,
  fuelGaugeNotWorking,
  protocolRunningWhileCharging,
  accelerometerNotWorking,
  headbandDisconnected,
  patientNotStartedSession,
  patientNotActive,
  patientAppBackgrounded,
  patientHeadbandRemoved,
  lowBattery,
  batteryCriticalLow,
  tdcsEnded,
  callAssistant,
  sessionPaused,
  sessionExpired,
  patientAppOffline,
};
// Escalation order; never sent anywhere.
enum class PatientInactiveStage { warning, terminateCta, urgentTerminate, autoTerminateCountdown };
enum class EnumElectrodeQuality { good, marginal, poor, critical, unknown };
// Start markers sit on the even indexes, each followed by its end marker.
enum class EnumMarker {
  emotionalRecognitionStart,
  emotionalRecognitionEnd,
  rapidVisualProcessingStart,
  rapidVisualProcessingEnd,
  goNoGoStart,
  goNoGoEnd,
  auditoryOddBallStart,
  auditoryOddBallEnd,
  delayedMatchingToSampleStart,
  delayedMatchingToSampleEnd,
};

// Name table per enumeration, indexed by the value's position.
template <class E>
struct EnumMeta;

template <>
struct EnumMeta<EnumGender> {
  static constexpr std::string_view typeName = "EnumGender";
  static constexpr std::array<std::string_view, 3> names{"male", "female", "others"};
};
template <>
struct EnumMeta<EnumHandedness> {
  static constexpr std::string_view typeName = "EnumHandedness";
  static constexpr std::array<std::string_view, 3> names{"right", "left", "ambidextrous"};
};
template <>
struct EnumMeta<EnumOccupation> {
  static constexpr std::string_view typeName = "EnumOccupation";
  static constexpr std::array<std::string_view, 5> names{"unemployed", "student", "employed", "business", "others"};
};
template <>
struct EnumMeta<EnumEducation> {
  static constexpr std::string_view typeName = "EnumEducation";
  static constexpr std::array<std::string_view, 7> names{
      "primary", "secondary", "higher_secondary", "graduate", "post_graduate", "doctorate", "others"};
};
template <>
struct EnumMeta<EnumMonthlyIncome> {
  static constexpr std::string_view typeName = "EnumMonthlyIncome";
  static constexpr std::array<std::string_view, 6> names{
      "below_1L", "between_1L_and_5L", "between_5L_and_10L", "between_10L_and_20L", "above_20L", "not_declared"};
};
template <>
struct EnumMeta<EnumMaritalStatus> {
  static constexpr std::string_view typeName = "EnumMaritalStatus";
  static constexpr std::array<std::string_view, 6> names{"single",  "married",   "divorced",
                                                         "widowed", "separated", "others"};
};
template <>
struct EnumMeta<EnumPatientStatus> {
  static constexpr std::string_view typeName = "EnumPatientStatus";
  static constexpr std::array<std::string_view, 3> names{"offline", "online", "inSession"};
};
template <>
struct EnumMeta<EnumSessionState> {
  static constexpr std::string_view typeName = "EnumSessionState";
  static constexpr std::array<std::string_view, 5> names{"idle", "preEeg", "tdcs", "postEEG", "assessment"};
};
template <>
struct EnumMeta<EnumSessionType> {
  static constexpr std::string_view typeName = "EnumSessionType";
  static constexpr std::array<std::string_view, 3> names{"OVRA", "ENTIRE", "CUSTOM"};
};
template <>
struct EnumMeta<EnumErrorProtocol> {
  static constexpr std::string_view typeName = "EnumErrorProtocol";
  static constexpr std::array<std::string_view, 24> names{
      "noError",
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
      "patientAppOffline",
  };
};
template <>
struct EnumMeta<PatientInactiveStage> {
  static constexpr std::string_view typeName = "PatientInactiveStage";
  static constexpr std::array<std::string_view, 4> names{"warning", "terminateCta", "urgentTerminate",
                                                         "autoTerminateCountdown"};
};
template <>
struct EnumMeta<EnumElectrodeQuality> {
  static constexpr std::string_view typeName = "EnumElectrodeQuality";
  static constexpr std::array<std::string_view, 5> names{"good", "marginal", "poor", "critical", "unknown"};
};
template <>
struct EnumMeta<EnumMarker> {
  static constexpr std::string_view typeName = "EnumMarker";
  static constexpr std::array<std::string_view, 10> names{
      "emotionalRecognitionStart",    "emotionalRecognitionEnd",   "rapidVisualProcessingStart",
      "rapidVisualProcessingEnd",     "goNoGoStart",               "goNoGoEnd",
      "auditoryOddBallStart",         "auditoryOddBallEnd",        "delayedMatchingToSampleStart",
      "delayedMatchingToSampleEnd",
  };
};

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumMeta<E>::typeName;
  EnumMeta<E>::names;
};

namespace enums_detail {
inline QLatin1StringView latin1(std::string_view text) {
  return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace enums_detail

// Position of the value in its declaration.
template <NamedEnum E>
constexpr qsizetype enumIndex(E value) {
  return static_cast<qsizetype>(static_cast<std::underlying_type_t<E>>(value));
}

// Number of values of the enumeration.
template <NamedEnum E>
constexpr qsizetype enumCount() {
  return static_cast<qsizetype>(EnumMeta<E>::names.size());
}

// The value's name, which is also its wire form.
template <NamedEnum E>
QString toWire(E value) {
  const qsizetype index = enumIndex(value);
  if (index < 0 || index >= enumCount<E>()) return {};
  return enums_detail::latin1(EnumMeta<E>::names[static_cast<std::size_t>(index)]);
}

// "EnumName.valueName", for logs and debugging.
template <NamedEnum E>
QString toText(E value) {
  return enums_detail::latin1(EnumMeta<E>::typeName) + QLatin1Char('.') + toWire(value);
}

// Every value, in declaration order.
template <NamedEnum E>
QList<E> enumValues() {
  QList<E> values;
  values.reserve(enumCount<E>());
  for (qsizetype i = 0; i < enumCount<E>(); ++i) values.append(static_cast<E>(i));
  return values;
}

// The value with exactly this name; none when no name matches.
template <NamedEnum E>
std::optional<E> enumFromName(QStringView name) {
  for (qsizetype i = 0; i < enumCount<E>(); ++i) {
    if (name == enums_detail::latin1(EnumMeta<E>::names[static_cast<std::size_t>(i)])) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The value at this position; none when out of range.
template <NamedEnum E>
std::optional<E> enumFromIndex(qint64 index) {
  if (index < 0 || index >= enumCount<E>()) return std::nullopt;
  return static_cast<E>(index);
}

// Telemetry "mode": matched without regard to case; anything unknown is idle.
EnumSessionState stringToEnumSessionState(const QString& text);
// Telemetry "error": exact match; anything unknown is noError.
EnumErrorProtocol stringToEnumErrorProtocol(const QString& text);
// Protocol type: exact match (so "entire" is not ENTIRE); anything unknown is OVRA.
EnumSessionType stringToEnumSessionType(const QString& text);
// EEG marker: exact match; none for anything unknown, and the caller ignores it.
std::optional<EnumMarker> stringToEnumMarkerProtocol(const QString& text);
// Electrode "quality": only the four graded names count; everything else is unknown.
EnumElectrodeQuality electrodeQualityFromWire(const std::optional<QString>& text);

// Display text of a value name: "higher_secondary" -> "Higher Secondary", "below_1L" -> "Below 1l".
QString enumValueToText(const QString& valueName);
// Value name of a display text, fully lower-cased: cannot restore the income names' upper-case L.
QString textToEnumValue(const QString& displayText);
