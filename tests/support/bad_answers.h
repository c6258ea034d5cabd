#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "support/stand_in_backend.h"

// The ways a backend (or whatever stands between it and the console) answers
// badly, each an answer the stand-in can give once in place of a good one.
namespace BadAnswers {

// Names of the forms, for tables of cases.
QStringList names();
// The form named, built around the good data of the endpoint; bytes: the size of
// the oversized form, which must pass the console's cap.
StandInBackend::Answer make(const QString& name, const nlohmann::json& goodData, qsizetype bytes);

// Every leaf of value with a value of another kind: texts become numbers, numbers and booleans texts.
nlohmann::json withWrongTypes(const nlohmann::json& value);

}  // namespace BadAnswers
