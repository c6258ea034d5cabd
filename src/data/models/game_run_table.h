#pragma once

#include <QString>

#include "core/utils/csv_table.h"
#include "data/models/game_run_models.h"

// One game run as plain tables for the task table screen and its export. The
// first row of every table is the header; seven metadata columns ("run_id",
// "patient_id", "session_instance_id", "game_id", "game_version",
// "schema_version", "status") go first, or last with metadataLast.
class GameRunTable final {
 public:
  // Header and one value row from the run's summary.
  static CsvRows summaryTable(const GameRunModel& run, bool metadataLast = false);
  // Header and one row per trial; the columns are every trial key, first seen first.
  static CsvRows trialsTable(const GameRunModel& run, bool metadataLast = false);
  // reactionTimeMs -> reaction_time_ms, "Hit Rate" -> hit_rate, RTMean -> rtmean.
  static QString snakeCase(const QString& text);

 private:
  static CsvRow _metadataValues(const GameRunModel& run);
  static CsvCell _cell(const ordered_json& value);
};
