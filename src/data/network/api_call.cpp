/*
 * Carries one request from sending to a checked JSON body and turns each expected failure into an
 * empty result. In fetch, transport failures, unreadable bodies and refused envelopes are sorted
 * out in that order, so a caller that gets a value holds an object that passed the success rule.
 * The small builders make the requests that go in.
 */
#include "data/network/api_call.h"

#include "core/utils/app_logger.h"
#include "core/utils/bounded_json.h"

namespace ApiCall {

QCoro::Task<std::optional<json>> fetch(HttpClient& client, HttpRequest request, Options options) {
  std::optional<HttpException> failure;
  std::optional<HttpResponse> response;
  try {
    response = co_await client.send(std::move(request));
  } catch (const HttpException& e) {
    failure = e;
  }
  if (failure) {
    // A request whose owner is gone has nobody left to tell, so it ends as silently as the kinds
    // the caller listed.
    if (failure->isOwnerGone() || options.quietFailures.contains(failure->kind())) co_return std::nullopt;
    // Its one log line is written here; a failed request is no fault of this program, so no stack trace.
    ApiFailures::handleRequestException(*failure, options.showErrorToUser);
    co_return std::nullopt;
  }
  json body = BoundedJson::parse(response->body);
  if (!body.is_object()) {
    // The exception is built from the response body, so this must precede the reset.
    const HttpException unreadable = ApiFailures::unreadableAnswer(response->body);
    response.reset();
    if (options.quietFailures.contains(unreadable.kind())) co_return std::nullopt;
    ApiFailures::handleRequestException(unreadable, options.showErrorToUser);
    co_return std::nullopt;
  }
  // The text is no longer needed once parsed; a long list should not be held twice.
  const int status = response->statusCode;
  response.reset();
  if (!ApiFailures::isSuccess(status, body, options.rule)) {
    // This is the case of an answer like 200 whose body fails the rule; other statuses skip
    // handleFailure.
    if (status >= 200 && status <= 299) ApiFailures::handleFailure(body);
    co_return std::nullopt;
  }
  co_return std::optional<json>(std::move(body));
}

void logUnfitAnswer(const QString& where, const std::exception& failure) {
  // Both texts go into a single arg call, which substitutes in one pass, so a "%2" inside a
  // request path is not taken for a placeholder.
  AppLogger::error(QStringLiteral("API"), QStringLiteral("[unfit answer] %1%2")
                                              .arg(where.isEmpty() ? QString() : where + QStringLiteral(": "),
                                                   QString::fromUtf8(failure.what())));
}

// Plain json writes its keys sorted by name; the ordered_json overload keeps the order in which
// they were set. In both, dump throws on text that is not valid UTF-8.
HttpRequest jsonRequest(const QByteArray& method, const QString& path, const json& body) {
  HttpRequest request;
  request.method = method;
  request.path = path;
  request.body = QByteArray::fromStdString(body.dump());
  return request;
}

HttpRequest jsonRequest(const QByteArray& method, const QString& path, const ordered_json& body) {
  HttpRequest request;
  request.method = method;
  request.path = path;
  request.body = QByteArray::fromStdString(body.dump());
  return request;
}

HttpRequest getRequest(const QString& path) {
  HttpRequest request;
  request.method = "GET";
  request.path = path;
  return request;
}

}  // namespace ApiCall
