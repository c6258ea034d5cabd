#pragma once

#include <QString>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// One stored report of a patient, an entry of the report list. Reading never fails.
struct ReportModel {
  QString reportId;
  // Local time; the time of reading when the backend sent no usable date.
  WireTime date;
  QString reportType = QStringLiteral("—");
  qint64 sessionsIncluded = 0;

  static ReportModel fromJson(const json& object);
  ordered_json toJson() const;
};
