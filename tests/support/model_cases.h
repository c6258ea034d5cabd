#pragma once

#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/utils/json_reader.h"

// Table-driven checks of model readers: each row changes one key of a
// complete answer and says what toJson then holds there, or that reading threw.
namespace ModelCases {

using Parse = std::function<ordered_json(const json&)>;

inline const QString kAbsent = QStringLiteral("<absent>");
inline const QString kThrows = QStringLiteral("throws");

template <class Model>
Parse parserOf() {
  return [](const json& object) { return Model::fromJson(object).toJson(); };
}

void addCaseColumns();
void row(const char* name, const QString& at, const QString& value, const QString& expected, const QString& read = {});
// Any exception other than JsonReadError escapes and fails the test.
void checkCase(const Parse& parse, const char* complete);

}  // namespace ModelCases
