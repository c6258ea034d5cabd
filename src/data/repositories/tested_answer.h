#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/utils/json_reader.h"
#include "data/network/http_types.h"

class HttpClient;

// The answer rule of the session-instance, game-run and session-report calls,
// which is looser than the common one: an answer without a body is quietly
// nothing, and an absent "error" still counts as a success.
namespace TestedAnswer {

using TokenSource = std::function<QString()>;

// "Accept", "Content-Type" and "authorization" with the current sign-in value.
HttpHeaders jsonHeaders(const QString& token);

// True for an empty body or a JSON null.
bool hasNoBody(const HttpResponse& response);

// Sends and gives the body when the answer counts. A body with "error" true
// is shown through handleFailure; a failed request through
// handleRequestException; either, and a body that is not a JSON object, is
// handed to errorHandling. No body at all gives nothing without a word.
QCoro::Task<std::optional<json>> fetch(HttpClient& client, HttpRequest request);

}  // namespace TestedAnswer
