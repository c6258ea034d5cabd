#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// The record of one session as it was run, as past protocols carry it and as
// the past-session views read it. fromJson throws JsonReadError on a required
// key that is missing and on any value of the wrong kind; an absent or null
// time reads as the time of reading.
struct SessionInstance {
  struct Task {
    QString sessionTaskId;
    QString status;
    QString title;
    WireTime startedAt;
    WireTime endedAt;
    json rawCsvUrl = nullptr;
    json csvUrl = nullptr;

    static Task fromJson(const json& object);
    ordered_json toJson() const;
  };

  struct Question {
    QString title;
    json response = nullptr;

    static Question fromJson(const json& object);
    ordered_json toJson() const;
  };

  // Scores stay whatever the backend sent.
  struct TestScores {
    json madrs = nullptr;
    json cgi = nullptr;
    json ymrs = nullptr;

    static TestScores fromJson(const json& object);
    ordered_json toJson() const;
  };

  QString id;
  QString patientId;
  QString protocolId;
  QString sessionId;
  QString preEEGUrl;
  QString postEEGUrl;
  bool preEEG = false;
  bool postEEG = false;
  std::optional<QString> tdcsUrl;
  std::optional<QString> postEEGFilterUrl;
  std::optional<QString> preEEGFilterUrl;
  std::optional<WireTime> startedAt;
  // Kept exactly as received, date or not.
  json endedAt = nullptr;
  std::optional<WireTime> scheduledAt;
  QList<Task> tasks;
  qint64 lastCompletedTaskIndex = 0;
  QString status;
  QList<Question> questions;
  TestScores testScores;
  json observation = nullptr;
  bool isAlive = false;
  qint64 day = 0;
  qint64 sessionNumber = 0;
  double current = 0.0;
  json protocolDuration = "";
  std::optional<QString> sessionReportId;
  // Read for callers, never written back.
  std::optional<json> metadata;
  std::optional<WireTime> createdAt;
  std::optional<WireTime> updatedAt;
  qint64 v = 0;

  static SessionInstance fromJson(const json& object);
  ordered_json toJson() const;
};
