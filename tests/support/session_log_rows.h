/*
 * Declares two makers of a session log entry, raw JSON and parsed model, with the same arguments
 * and defaults: completed, current 2.0, duration 20, EEG required, no completion date.
 */
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/models/doctor_all_sessions_model.h"

// One entry of the doctor-wide session log as the backend sends it.
nlohmann::json sessionLogRow(const QString& patientName, const QString& patientId, const QString& createdAt,
                             const QString& status = QStringLiteral("COMPLETED"), double current = 2.0,
                             int tdcsDuration = 20, bool eegRequired = true,
                             const std::optional<QString>& completedOnDate = std::nullopt);
// The defaults are written out again here, so a change to those above must be repeated, or the two
// forms of a default entry differ.
DoctorAllSessions::Datum sessionLogDatum(const QString& patientName, const QString& patientId,
                                         const QString& createdAt, const QString& status = QStringLiteral("COMPLETED"),
                                         double current = 2.0, int tdcsDuration = 20, bool eegRequired = true,
                                         const std::optional<QString>& completedOnDate = std::nullopt);
