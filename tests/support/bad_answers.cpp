/*
 * Makes the malformed answers that tests give a client in place of good ones. names() lists the
 * forms and make() builds one by its name, so a new form has to be added to both with the same
 * spelling. Most forms start from the endpoint's good data and spoil one aspect of it.
 */
#include "support/bad_answers.h"

using nlohmann::json;

namespace BadAnswers {

namespace {
constexpr int kDeep = 100000;

// Depth 3 gives [[[]]], which is valid JSON however deep it goes.
QByteArray _nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }
}  // namespace

QStringList names() {
  return {QStringLiteral("data nested deep"),     QStringLiteral("error body nested deep"),
          QStringLiteral("over the size cap"),    QStringLiteral("cut in the middle"),
          QStringLiteral("cut, no length given"), QStringLiteral("wrong type in every field"),
          QStringLiteral("HTML page with 200")};
}

// Containers keep their shape and keys. {"age": 44, "name": "A", "note": null} becomes {"age":
// "44", "name": 7, "note": null}: null stays as it is.
json withWrongTypes(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, item] : value.items()) out[key] = withWrongTypes(item);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(withWrongTypes(item));
    return out;
  }
  if (value.is_string()) return 7;
  if (value.is_null()) return value;
  return value.dump();
}

StandInBackend::Answer make(const QString& name, const json& goodData, qsizetype bytes) {
  const QByteArray good = StandInBackend::envelope(goodData);
  if (name == QLatin1String("data nested deep")) {
    return StandInBackend::raw(200, R"({"statusCode":200,"error":false,"message":"Success","data":)" + _nested(kDeep) + "}");
  }
  if (name == QLatin1String("error body nested deep")) {
    return StandInBackend::raw(400, R"({"statusCode":400,"error":true,"message":)" + _nested(kDeep) + "}");
  }
  if (name == QLatin1String("over the size cap")) {
    // A well-formed envelope whose message alone is larger than the cap.
    const QByteArray head = R"({"statusCode":200,"error":false,"data":)" + QByteArray::fromStdString(goodData.dump()) +
                            R"(,"message":")";
    // The filler alone is bytes long, so the whole body is larger than that.
    return StandInBackend::raw(200, head + QByteArray(bytes, 'x') + "\"}");
  }
  if (name == QLatin1String("cut in the middle") || name == QLatin1String("cut, no length given")) {
    StandInBackend::Answer cut = StandInBackend::raw(200, good);
    cut.cutAfter = good.size() / 2;
    cut.announceLength = name == QLatin1String("cut in the middle");
    return cut;
  }
  if (name == QLatin1String("wrong type in every field")) return StandInBackend::ok(withWrongTypes(goodData));
  if (name == QLatin1String("HTML page with 200")) {
    return StandInBackend::raw(200, "<!DOCTYPE html><html><body><h1>Sign in to the hotel network</h1></body></html>",
                               "text/html");
  }
  // qFatal ends the process, so no return value is needed after it.
  qFatal("unknown bad answer %s", qPrintable(name));
}

}  // namespace BadAnswers
