#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// One attempt at a cognitive game inside one task of a session instance.
struct GameRunModel {
  QString runId;
  QString gameId;
  QString gameVersion;
  qint64 schemaVersion = 1;
  QString status;
  QString endReason;
  QString patientId;
  std::optional<QString> sessionInstanceId;
  std::optional<QString> sessionTaskId;
  // The times stay the texts the backend sent.
  std::optional<QString> startedAtUtc;
  std::optional<QString> endedAtUtc;
  qint64 trialCount = 0;
  // The server's key order is the tables' column order, so these keep it.
  ordered_json summary = ordered_json::object();
  QList<ordered_json> trials;

  // Throws JsonReadError on a value of the wrong kind. There is no JSON form to write.
  static GameRunModel fromJson(const ordered_json& object);
  // From a value whose keys were already sorted on reading.
  static GameRunModel fromJson(const json& object);

  // A run that ended before any trial because it was cut short or replaced.
  bool isPhantom() const;
  // Whether the trials table (forTrials) or the summary table has anything to show.
  bool hasViewPayload(bool forTrials) const;
  // The end time, else the start time; nothing when neither parses.
  std::optional<WireTime> time() const;
};

// Earliest first; runs without a time come first. The argument stays unchanged.
QList<GameRunModel> sortAttemptsByEnd(const QList<GameRunModel>& runs);
// The run to show. runs must not be empty.
GameRunModel selectViewAttempt(const QList<GameRunModel>& runs, bool forTrials,
                               const std::optional<QString>& preferredRunId);

// The table of one task as the table screen receives it. Cells are texts or numbers.
struct GameRunTableResult {
  QList<QVariantList> rows;
  // The shown run's status, "csv" for rows of the task's file, "error" when that file could not be fetched.
  QString status;
  // Metadata columns first, for the CSV download; none for the "csv" and "error" results.
  std::optional<QList<QVariantList>> exportRows;
  QList<GameRunModel> attempts;
  std::optional<QString> runId;
};
