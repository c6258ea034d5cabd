#pragma once

#include <QString>

#include "core/utils/enums.h"

// A planned session's status as the protocol endpoints send it.
enum class CPSessionStatus { SCHEDULED, MISSED, COMPLETED, INPROGRESS, PARTIALLY_COMPLETED };
// A protocol's type on the wire; wider than the wizard's own EnumSessionType.
enum class CPSessionType { CUSTOM, OVRA, NORMAL, ENTIRE };

template <>
struct EnumMeta<CPSessionStatus> {
  static constexpr std::string_view typeName = "CPSessionStatus";
  static constexpr std::array<std::string_view, 5> names{"SCHEDULED", "MISSED", "COMPLETED", "INPROGRESS",
                                                         "PARTIALLY_COMPLETED"};
};
template <>
struct EnumMeta<CPSessionType> {
  static constexpr std::string_view typeName = "CPSessionType";
  static constexpr std::array<std::string_view, 4> names{"CUSTOM", "OVRA", "NORMAL", "ENTIRE"};
};

// Upper-cased with "-" read as "_"; an empty or unknown text is SCHEDULED,
// so "in progress" and "IN_PROGRESS" are SCHEDULED too.
CPSessionStatus cpSessionStatusFromJson(const QString& text);
// Matched without regard to case. No default: an unknown text throws
// JsonReadError, and callers must be ready for it.
CPSessionType cpSessionTypeFromJson(const QString& text);
