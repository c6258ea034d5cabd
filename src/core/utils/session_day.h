#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "core/utils/wire_time.h"

// The one rule by which every screen and the workbook date a session. Days
// are the clinic's: this machine's local time zone, so that a session started
// at 11:02 in Auckland (22:02 UTC the day before) is of the day it was held.
namespace SessionDay {

// The local calendar day of an instant.
QDate ofInstant(const WireTime& at);

// The day a session is scheduled for. A time of day makes it an instant,
// counted by its local day. A day given alone is that date in every zone: a
// text without a time, or a UTC time in the first minute of its day, which is
// how a day given alone comes back once stored (with the seconds added after
// it to keep one day's sessions in order).
QDate ofSchedule(const WireTime& at);

// The day a session was held: from its start, else its scheduled day, else
// its end, else (where a record names none of these) the day it was made.
std::optional<QDate> held(const std::optional<WireTime>& started, const std::optional<WireTime>& scheduled,
                          const std::optional<WireTime>& ended,
                          const std::optional<WireTime>& recorded = std::nullopt);

// A time as the clinic reads it: ISO-8601 in local time with its offset from
// UTC (2026-12-17T11:42:00.000+13:00), the same instant, its date the local
// day; where the clinic keeps UTC, "Z" as ever. A time that came without a
// zone is local already and written as held.
QString clinicIso(const WireTime& at);

}  // namespace SessionDay
