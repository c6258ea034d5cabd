#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "core/utils/error_handling.h"
#include "data/network/api_failures.h"
#include "data/network/http_client.h"

// The calling pattern every endpoint method follows.
namespace ApiCall {

struct Options {
  ApiFailures::SuccessRule rule = ApiFailures::SuccessRule::strict;
  bool showErrorToUser = true;
  // Failure kinds that end the call with nothing, without a message or a log line.
  QList<HttpFailureKind> quietFailures{};
};

// Sends the request. A success gives the body (a JSON object). Otherwise the
// failure is shown (envelope error, transport failure, an answer cut short or
// not in the envelope), logged, and nothing is returned.
QCoro::Task<std::optional<json>> fetch(HttpClient& client, HttpRequest request, Options options = {});

// One log line for an answer whose fields do not fit its model: the backend's
// mistake, expected now and then, not a fault of this program.
void logUnfitAnswer(const QString& where, const std::exception& failure);

// Builds a model from a body; a body that does not fit is only logged.
// where: the request it answers, for the log.
template <class T>
std::optional<T> parse(const json& body, const QString& where = {}) {
  try {
    return T::fromJson(body);
  } catch (const JsonReadError& e) {
    logUnfitAnswer(where, e);
  } catch (const std::exception& e) {
    errorHandling(e);
  }
  return std::nullopt;
}

HttpRequest jsonRequest(const QByteArray& method, const QString& path, const json& body);
HttpRequest jsonRequest(const QByteArray& method, const QString& path, const ordered_json& body);
HttpRequest getRequest(const QString& path);

}  // namespace ApiCall
