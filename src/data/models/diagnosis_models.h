#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// One entry of a diagnosis pick list (popular, search results, recent picks).
// Recent picks are stored in this JSON form and read back with fromJson.
struct DiagnosisSearchItem {
  QString description;
  QString code;
  std::optional<QString> id;

  static DiagnosisSearchItem fromJson(const json& object);
  ordered_json toJson() const;
};

// One diagnosis row held by the diagnosis form.
struct DiagnosisEntry {
  QString icdType;  // display text: "ICD 10" or "ICD 11"
  QString name;
  QString code;
  std::optional<QString> id;
};

// What the diagnosis form holds; handed to its owner after every change.
struct DiagnosisFormData {
  std::optional<QString> icdType;  // display text
  std::optional<QString> diagnosisName;
  std::optional<QString> code;
  std::optional<QString> diagnosisId;
  QList<DiagnosisEntry> comorbidities;
  QString remarks;

  bool hasValidPrimary() const { return icdType && diagnosisName && code; }

  // {"diagnosis": {...} or null, "comorbidities": [ids]}, the part of the
  // patient creation and update bodies that the form decides.
  ordered_json toPayload() const;
};
