/*
 * Sends a request and lets its answer through only after a row of checks: request failure, missing
 * body, kind of JSON, then success. The order matters, as each check relies on the ones before it.
 */
#include "data/repositories/tested_answer.h"

#include "core/utils/error_handling.h"
#include "data/network/api_failures.h"
#include "data/network/http_client.h"

namespace TestedAnswer {

HttpHeaders jsonHeaders(const QString& token) {
  return {{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"authorization", token.toUtf8()}};
}

bool hasNoBody(const HttpResponse& response) {
  const QByteArray body = response.body.trimmed();
  // Trimmed first, so "null" followed by a line break counts as no body, while "{}" does not.
  return body.isEmpty() || body == "null";
}

QCoro::Task<std::optional<json>> fetch(HttpClient& client, HttpRequest request) {
  std::optional<HttpException> failure;
  std::optional<HttpResponse> response;
  try {
    response = co_await client.send(std::move(request));
  } catch (const HttpException& e) {
    failure = e;
  }
  if (failure) {
    // Nobody is left to be told, so this failure is dropped before either handler sees it.
    if (failure->isOwnerGone()) co_return std::nullopt;
    ApiFailures::handleRequestException(*failure);
    errorHandling(*failure);
    co_return std::nullopt;
  }
  // Comes before the status is looked at, so an empty answer ends here whatever its code.
  if (hasNoBody(*response)) co_return std::nullopt;
  const json body = ApiFailures::bodyOf(*response);
  if (!body.is_object()) {
    errorHandling(QStringLiteral("The answer of %1 is not a JSON object").arg(response->statusCode));
    co_return std::nullopt;
  }
  if (!ApiFailures::isSuccess(response->statusCode, body, ApiFailures::SuccessRule::lenient)) {
    ApiFailures::handleFailure(body);
    co_return std::nullopt;
  }
  co_return body;
}

}  // namespace TestedAnswer
