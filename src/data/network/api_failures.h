#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "data/network/http_types.h"

// The backend's envelope and how its failures reach the user.
namespace ApiFailures {

// "error" exactly false is required by the strict rule; the lenient one only refuses "error" true.
enum class SuccessRule { strict, lenient };
bool isSuccess(int statusCode, const json& body, SuccessRule rule = SuccessRule::strict);

// The body as JSON when it is a JSON document; otherwise its text as a JSON string.
json bodyOf(const HttpResponse& response);

// "message" in its text form, trimmed, without "[" and "]".
QString cleanServerMessage(const json& body);
QString formatApiErrorMessage(const json& body, std::optional<qint64> status);
void logApiError(std::optional<qint64> status, const json& body, const QString& context);

// A transport failure or refused status: logged, and shown unless told otherwise;
// the cancel of a request whose owner is gone is neither.
void handleRequestException(const HttpException& failure, bool showErrorToUser = true);
// A 2xx answer whose envelope reports an error: logged and always shown.
void handleFailure(const json& body);
// The failure for a body that is not a JSON object: a JSON text that stops before
// its end was cut on the way (a network failure); anything else is not an answer
// of the backend (a bad response, shown without its text).
HttpException unreadableAnswer(QByteArrayView body);
// The server's cleaned message carried by a failure, or nothing.
std::optional<QString> getApiErrorMessage(const HttpException& failure);

// Title and text shown for a failure kind that carries no server message.
QPair<QString, QString> messageFor(HttpFailureKind kind);

}  // namespace ApiFailures
