#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// One session of a protocol: read from the current calendar, and also made in
// code as an entry of a plan being built or changed.
struct PatientCalendarNewSession {
  std::optional<QString> sessionInstanceId;
  std::optional<QString> id;
  WireTime scheduledAt;
  // "scheduledAt" exactly as received; none for sessions made in code.
  std::optional<QString> scheduledAtText;
  QString status = QStringLiteral("SCHEDULED");
  double tdcsCurrent = 0.0;  // milliamperes
  qint64 duration = 0;       // stimulation minutes
  bool preEEG = false;
  bool postEEG = false;
  std::optional<json> metadata;
  std::optional<QString> sessionReportId;
  // Computed when the session is placed in a PatientCalendarNewData; 1-based.
  int day = 0;
  int number = 0;

  // The day it is scheduled for, in the clinic's zone (SessionDay::ofSchedule).
  QDate scheduledDate() const;

  static PatientCalendarNewSession fromJson(const json& object);
  // "scheduledAt" goes back as received, or as the bare date for a session made in code,
  // so copying through toJson/fromJson moves a code-made session to local midnight.
  ordered_json toJson() const;
};

// The current protocol. Once made, its sessions are in time order with day and number set.
struct PatientCalendarNewData {
  qint64 totalSessions = 0;
  qint64 totalDays = 0;
  QString type;  // a CPSessionType name
  WireTime setDate;
  QList<PatientCalendarNewSession> sessions;

  PatientCalendarNewData() = default;
  PatientCalendarNewData(qint64 totalSessions, qint64 totalDays, QString type, WireTime setDate,
                         QList<PatientCalendarNewSession> sessions);

  static PatientCalendarNewData fromJson(const json& object);
  ordered_json toJson() const;

 private:
  void _calculateDayAndSessionNumbers();
};

// The current-calendar answer, envelope included.
struct PatientCalendarNewModel {
  PatientCalendarNewData data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static PatientCalendarNewModel fromJson(const json& object);
  ordered_json toJson() const;
};

// yyyy-MM-dd of a date-time in its own zone (four-digit year, zero-padded).
QString wireDateOnly(const WireTime& time);
