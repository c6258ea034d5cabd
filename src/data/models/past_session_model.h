#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"
#include "data/models/session_instance_model.h"

// One planned session of a past protocol, with the session as run when there is one.
struct AllSessionPlan {
  WireTime date;
  QString status;
  std::optional<SessionInstance> sessionInstance;

  static AllSessionPlan fromJson(const json& object);
  ordered_json toJson() const;

 private:
  // The backend has sent dates with unpadded months and days ("2025-3-4T09:00:00");
  // those are padded and read. A text of no usable shape is the current time, but a
  // padded text that still does not parse throws.
  static WireTime _parseDate(const std::optional<QString>& text);
};

// The list of a patient's past protocols, envelope included.
struct PastSessionModel {
  struct Datum {
    QString id;
    qint64 totalSessions = 0;
    qint64 totalDays = 0;
    QList<AllSessionPlan> sessionPlan;
    QString sessionType;
    WireTime setDate;
    WireTime createdAt;

    static Datum fromJson(const json& object);
    ordered_json toJson() const;
  };

  QList<Datum> data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static PastSessionModel fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
PastSessionModel pastSessionModelFromJson(QByteArrayView text);
