/*
 * Reads and writes pick-list entries and turns the state of the diagnosis form into its part of
 * the patient bodies. DiagnosisSearchItem must read back what it writes, since recent picks are
 * stored that way. toPayload translates the displayed classification into its wire text on the way
 * out.
 */
#include "data/models/diagnosis_models.h"

#include "data/models/diagnosis_search.h"

using namespace JsonRead;

DiagnosisSearchItem DiagnosisSearchItem::fromJson(const json& object) {
  requireObject(object, "diagnosis item");
  DiagnosisSearchItem item;
  item.description = stringOr(object, "description");
  item.code = stringOr(object, "code");
  item.id = optionalString(object, "id");
  return item;
}

ordered_json DiagnosisSearchItem::toJson() const {
  ordered_json out;
  out["description"] = description.toStdString();
  out["code"] = code.toStdString();
  out["id"] = JsonWrite::text(id);
  return out;
}

ordered_json DiagnosisFormData::toPayload() const {
  ordered_json out;
  // The code alone decides whether a primary diagnosis is sent; hasValidPrimary() is not
  // consulted. A code without a type is sent with "type": null.
  if (!code) {
    out["diagnosis"] = nullptr;
  } else {
    ordered_json diagnosis;
    diagnosis["diagnosisId"] = JsonWrite::text(diagnosisId);
    diagnosis["code"] = code->toStdString();
    diagnosis["type"] = icdType ? json(diagnosisDisplayToApiType(*icdType).toStdString()) : json(nullptr);
    const QString trimmedRemarks = remarks.trimmed();
    // Remarks of only blanks count as none and are sent as null.
    diagnosis["remarks"] = trimmedRemarks.isEmpty() ? json(nullptr) : json(trimmedRemarks.toStdString());
    out["diagnosis"] = diagnosis;
  }
  out["comorbidities"] = ordered_json::array();
  for (const DiagnosisEntry& entry : comorbidities) {
    // Only ids are sent, so a row without one is left out and the array can be shorter than the
    // list on the form.
    if (entry.id && !entry.id->isEmpty()) out["comorbidities"].push_back(entry.id->toStdString());
  }
  return out;
}
