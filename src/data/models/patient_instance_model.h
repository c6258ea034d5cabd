#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// One session instance as the patient ran it, in the answer envelope of the
// session instance request. Every fromJson throws JsonReadError on a value of
// the wrong kind and never gives a partly filled object.
struct PatientInstanceModel {
  // The task definition a task refers to, sent in full inside the task.
  struct SessionTaskId {
    QStringList videos;
    QString id;
    QString title;
    qint64 durationInMinutes = 0;
    QString imageUrl;
    bool requireCsv = false;
    bool isAlive = false;
    std::optional<WireTime> createdAt;
    std::optional<WireTime> updatedAt;
    qint64 v = 0;

    static SessionTaskId fromJson(const json& object);
    ordered_json toJson() const;
  };

  struct Task {
    SessionTaskId sessionTaskId;
    QString status;
    // Unlike the record's own times, a task time that does not parse fails the whole record.
    std::optional<WireTime> startedAt;
    std::optional<WireTime> endedAt;
    json rawCsvUrl = "";
    json csvUrl = "";

    static Task fromJson(const json& object);
    ordered_json toJson() const;
  };

  struct Question {
    QString title;
    json response = "";

    static Question fromJson(const json& object);
    ordered_json toJson() const;
  };

  // Scores stay whatever the backend sent, number or text.
  struct TestScores {
    json madrs = 0;
    json cgi = 0;
    json ymrs = 0;

    static TestScores fromJson(const json& object);
    ordered_json toJson() const;
  };

  // The record. fromJson of an empty object is the placeholder shown while a record loads.
  struct Data {
    QString id;
    json preEEGUrl = "";
    json postEEGUrl = "";
    bool preEEG = false;
    bool postEEG = false;
    QString preEEGStatus;
    QString postEEGStatus;
    QString tdcsUrl;
    json postEEGFilterUrl = "";
    json preEEGFilterUrl = "";
    std::optional<WireTime> startedAt;
    std::optional<WireTime> endedAt;
    QList<Task> tasks;
    QString status;
    QList<Question> questions;
    TestScores testScores;
    json observation = "";
    qint64 day = 0;
    qint64 sessionNumber = 0;
    double current = 0.0;
    qint64 protocolDuration = 0;
    std::optional<QString> sessionReportId;
    // Kept for readers; never written back.
    std::optional<json> metadata;
    std::optional<WireTime> createdAt;
    std::optional<WireTime> updatedAt;
    qint64 v = 0;

    static Data fromJson(const json& object);
    ordered_json toJson() const;
  };

  Data data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static PatientInstanceModel fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text, which must be an object; throws JsonReadError.
PatientInstanceModel patientInstanceModelFromJson(QByteArrayView text);
