/*
 * Decodes game runs and picks, among several attempts, the one to show. fromJson lets keys be
 * missing but rejects wrong types in the plain fields, and keeps summary and trials as ordered
 * JSON. selectViewAttempt tries a preferred id, then looser and looser filters through latestOf.
 * That choice and sortAttemptsByEnd both rely on time(), so they agree on when a run took place.
 */
#include "data/models/game_run_models.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace JsonRead;

namespace {
// Any number, cut toward zero; null or absence gives nothing.
std::optional<qint64> truncatedNumber(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  const json& value = object.at(key);
  if (value.is_number_integer()) return requiredInt(object, key);
  if (!value.is_number_float()) throw JsonReadError(std::string("key \"") + key + "\": expected number");
  const double number = std::trunc(value.get<double>());
  // Converting a double outside the qint64 range is undefined behaviour, so values are stopped
  // just below the maximum of about 9.22e18, along with NaN and infinity. In range, 2.9 becomes 2
  // and -2.9 becomes -2.
  if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
    throw JsonReadError(std::string("key \"") + key + "\": number out of range");
  }
  return static_cast<qint64>(number);
}

QList<ordered_json> objectsOf(const ordered_json& object, const char* key) {
  QList<ordered_json> out;
  const auto found = object.find(key);
  // Lenient by design of the checks: a missing key or a non-array gives an empty list, and items
  // that are not objects are skipped, so [{}, 3, {}] yields two.
  if (found == object.end() || !found->is_array()) return out;
  for (const ordered_json& item : *found) {
    if (item.is_object()) out.append(item);
  }
  return out;
}

std::optional<WireTime> parsedTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  try {
    return WireTime::parse(*text);
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

// One pass in list order: the greatest time wins, a later run wins a tie, a
// timed run beats an untimed one, and among untimed runs the last one wins.
template <class Keep>
std::optional<GameRunModel> latestOf(const QList<GameRunModel>& runs, Keep keep) {
  std::optional<GameRunModel> best;
  std::optional<WireTime> bestTime;
  for (const GameRunModel& run : runs) {
    if (!keep(run)) continue;
    const auto time = run.time();
    // For runs timed 10:00, untimed and 10:00, in that order, the second is passed over and the
    // third replaces the first.
    const bool replaces = !best || (time ? !bestTime || *time >= *bestTime : !bestTime);
    if (replaces) {
      best = run;
      bestTime = time;
    }
  }
  return best;
}
}  // namespace

// Plain json keeps its keys sorted, so a summary read this way has lost the order it was sent in;
// the ordered overload preserves it.
GameRunModel GameRunModel::fromJson(const json& object) { return fromJson(ordered_json(object)); }

GameRunModel GameRunModel::fromJson(const ordered_json& run) {
  if (!run.is_object()) throw JsonReadError(std::string("game run: expected object, found ") + run.type_name());
  // The plain fields go through the shared readers; summary and trials stay as sent.
  json object = json::object();
  for (auto it = run.cbegin(); it != run.cend(); ++it) {
    if (it.key() != "summary" && it.key() != "trials") object[it.key()] = json(it.value());
  }
  GameRunModel r;
  r.runId = stringOr(object, "runId");
  r.gameId = stringOr(object, "gameId");
  r.gameVersion = stringOr(object, "gameVersion");
  r.schemaVersion = truncatedNumber(object, "schemaVersion").value_or(1);
  r.status = stringOr(object, "status");
  r.endReason = stringOr(object, "endReason");
  r.patientId = stringOr(object, "patientId");
  r.sessionInstanceId = optionalString(object, "sessionInstanceId");
  r.sessionTaskId = optionalString(object, "sessionTaskId");
  r.startedAtUtc = optionalString(object, "startedAtUtc");
  r.endedAtUtc = optionalString(object, "endedAtUtc");
  if (const auto summary = run.find("summary"); summary != run.end() && !summary->is_null()) {
    if (!summary->is_object()) {
      throw JsonReadError(std::string("key \"summary\": expected object, found ") + summary->type_name());
    }
    r.summary = *summary;
  }
  r.trials = objectsOf(run, "trials");
  // Must follow the trials line, whose size is the fallback. A count that was sent wins even if it
  // differs from the number of trials kept.
  r.trialCount = truncatedNumber(object, "trialCount").value_or(r.trials.size());
  // Read only for their kind: a run that carries them wrongly is not trusted.
  optionalString(object, "mode");
  optionalString(object, "csvUrl");
  optionalString(object, "rawCsvUrl");
  truncatedNumber(object, "eventCount");
  return r;
}

bool GameRunModel::isPhantom() const {
  return trialCount == 0 && (status == QLatin1String("partial") || endReason == QLatin1String("superseded"));
}

bool GameRunModel::hasViewPayload(bool forTrials) const {
  if (forTrials) return trialCount > 0;
  // For the summary view an aborted run needs both a summary and at least one trial; for other
  // statuses the summary is enough.
  if (summary.empty()) return false;
  return status != QLatin1String("aborted") || trialCount > 0;
}

std::optional<WireTime> GameRunModel::time() const {
  // An unreadable end time is treated like a missing one, and the start time is used.
  if (auto end = parsedTime(endedAtUtc)) return end;
  return parsedTime(startedAtUtc);
}

QList<GameRunModel> sortAttemptsByEnd(const QList<GameRunModel>& runs) {
  QList<GameRunModel> sorted = runs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const GameRunModel& a, const GameRunModel& b) {
    const auto ta = a.time();
    const auto tb = b.time();
    // Untimed runs go first. Two untimed runs compare as equal, which keeps the strict weak
    // ordering that std::stable_sort requires.
    if (!ta || !tb) return !ta && tb;
    return *ta < *tb;
  });
  return sorted;
}

GameRunModel selectViewAttempt(const QList<GameRunModel>& runs, bool forTrials,
                               const std::optional<QString>& preferredRunId) {
  // Blank preferences are ignored, but the id itself is matched as written.
  if (preferredRunId && !preferredRunId->trimmed().isEmpty()) {
    for (const GameRunModel& run : runs) {
      // A preferred run is returned even without anything to view; an id that matches no run falls
      // through to the general choice.
      if (run.runId == *preferredRunId) return run;
    }
  }
  const auto completed = [](const GameRunModel& run) { return run.status == QLatin1String("completed"); };
  const auto payload = [forTrials](const GameRunModel& run) { return run.hasViewPayload(forTrials); };
  // An older completed run with a payload beats a newer completed one without.
  if (auto run = latestOf(runs, [&](const GameRunModel& r) { return completed(r) && payload(r); })) return *run;
  if (auto run = latestOf(runs, payload)) return *run;
  if (auto run = latestOf(runs, completed)) return *run;
  // With an empty list, value() throws std::bad_optional_access, so callers must pass at least one
  // run.
  return latestOf(runs, [](const GameRunModel&) { return true; }).value();
}
