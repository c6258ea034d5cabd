#include "core/utils/enums.h"

#include <QStringList>

#include "core/utils/ascii_text.h"
#include "core/utils/formatters.h"

// A table that falls out of step with its enumeration would shift every name
// after the gap, so each table must end on the last value.
static_assert(enumIndex(EnumGender::others) == enumCount<EnumGender>() - 1);
static_assert(enumIndex(EnumHandedness::ambidextrous) == enumCount<EnumHandedness>() - 1);
static_assert(enumIndex(EnumOccupation::others) == enumCount<EnumOccupation>() - 1);
static_assert(enumIndex(EnumEducation::others) == enumCount<EnumEducation>() - 1);
static_assert(enumIndex(EnumMonthlyIncome::not_declared) == enumCount<EnumMonthlyIncome>() - 1);
static_assert(enumIndex(EnumMaritalStatus::others) == enumCount<EnumMaritalStatus>() - 1);
static_assert(enumIndex(EnumPatientStatus::inSession) == enumCount<EnumPatientStatus>() - 1);
static_assert(enumIndex(EnumSessionState::assessment) == enumCount<EnumSessionState>() - 1);
static_assert(enumIndex(EnumSessionType::CUSTOM) == enumCount<EnumSessionType>() - 1);
static_assert(enumIndex(EnumErrorProtocol::patientAppOffline) == enumCount<EnumErrorProtocol>() - 1);
static_assert(enumIndex(PatientInactiveStage::autoTerminateCountdown) == enumCount<PatientInactiveStage>() - 1);
static_assert(enumIndex(EnumElectrodeQuality::unknown) == enumCount<EnumElectrodeQuality>() - 1);
static_assert(enumIndex(EnumMarker::delayedMatchingToSampleEnd) == enumCount<EnumMarker>() - 1);

EnumSessionState stringToEnumSessionState(const QString& text) {
  // Read from every session message: no lowered copies of the text or the names.
  for (const EnumSessionState state : enumValues<EnumSessionState>()) {
    const std::string_view name = EnumMeta<EnumSessionState>::names[size_t(state)];
    if (sameIgnoringCase(text, QLatin1StringView(name.data(), qsizetype(name.size())))) return state;
  }
  return EnumSessionState::idle;
}

EnumErrorProtocol stringToEnumErrorProtocol(const QString& text) {
  return enumFromName<EnumErrorProtocol>(text).value_or(EnumErrorProtocol::noError);
}

EnumSessionType stringToEnumSessionType(const QString& text) {
  return enumFromName<EnumSessionType>(text).value_or(EnumSessionType::OVRA);
}

std::optional<EnumMarker> stringToEnumMarkerProtocol(const QString& text) {
  return enumFromName<EnumMarker>(text);
}

EnumElectrodeQuality electrodeQualityFromWire(const std::optional<QString>& text) {
  if (!text) return EnumElectrodeQuality::unknown;
  // "unknown" itself resolves to unknown either way, so a plain lookup is enough.
  return enumFromName<EnumElectrodeQuality>(*text).value_or(EnumElectrodeQuality::unknown);
}

QString enumValueToText(const QString& valueName) {
  const QString spaced = snakeToSpace(valueName);
  if (spaced.trimmed().isEmpty()) return spaced;
  // Split at single blanks so runs of blanks survive the round trip.
  QStringList words = spaced.split(QLatin1Char(' '));
  for (QString& word : words) {
    if (word.trimmed().isEmpty()) continue;
    word = word.left(1).toUpper() + word.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}

QString textToEnumValue(const QString& displayText) {
  return spaceToSnake(displayText).toLower();
}
