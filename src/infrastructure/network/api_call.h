#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "core/utils/error_handling.h"
#include "infrastructure/network/api_failures.h"
#include "infrastructure/network/http_client.h"

// The calling pattern every endpoint method follows.
namespace ApiCall {

struct Options {
  ApiFailures::SuccessRule rule = ApiFailures::SuccessRule::strict;
  bool showErrorToUser = true;
  // Failure kinds that end the call with nothing, without a message or a log line.
  QList<HttpFailureKind> quietFailures{};
};

// Sends the request. A success gives the body (a JSON object). Otherwise the
// failure is shown (envelope error or transport failure), logged, and nothing
// is returned; a body that is not a JSON object is only logged.
QCoro::Task<std::optional<json>> fetch(HttpClient& client, HttpRequest request, Options options = {});

// Builds a model from a body; a body that does not fit is only logged.
template <class T>
std::optional<T> parse(const json& body) {
  try {
    return T::fromJson(body);
  } catch (const std::exception& e) {
    errorHandling(e);
    return std::nullopt;
  }
}

HttpRequest jsonRequest(const QByteArray& method, const QString& path, const json& body);
HttpRequest jsonRequest(const QByteArray& method, const QString& path, const ordered_json& body);
HttpRequest getRequest(const QString& path);

}  // namespace ApiCall
