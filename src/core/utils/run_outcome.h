#pragma once

#include <QString>

// A game run's outcome in words for people: the end reason when it is a known
// one, else the status ("Interrupted" for "aborted", "Unknown" for none),
// else the status as written with its first letter upper-cased.
QString describeRunOutcome(const QString& status, const QString& endReason);
