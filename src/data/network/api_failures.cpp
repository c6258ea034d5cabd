/*
 * Judges backend answers and turns failures into log lines and on-screen messages. bodyOf makes
 * JSON of a raw body, cleanServerMessage and formatApiErrorMessage draw the text from it, and
 * logApiError writes the record. handleRequestException takes failures that arrive as an
 * HttpException, while handleFailure takes a body that has already been parsed. Both log before
 * they show anything. No state is kept between calls.
 */
#include "data/network/api_failures.h"

#include "core/utils/app_logger.h"
#include "core/utils/bounded_json.h"
#include "core/utils/snackbar.h"

namespace ApiFailures {
namespace {
const QString kApiTag = QStringLiteral("API");
const QString kTransportTag = QStringLiteral("HTTP");

// Strings lose their quotes and arrays are built item by item through recursion, so ["a", null]
// becomes [a, null]. Numbers, booleans and objects keep the JSON spelling that dump() gives them.
QString _textForm(const json& value) {
  if (value.is_null()) return QStringLiteral("null");
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_array()) {
    QStringList parts;
    for (const auto& item : value) parts << _textForm(item);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
  }
  return QString::fromStdString(value.dump());
}

// A missing key and an explicit null both read "null", so the log line keeps its shape.
QString _valueOrNull(const json& body, const char* key) {
  const auto found = body.find(key);
  return found == body.end() ? QStringLiteral("null") : _textForm(*found);
}
}  // namespace

// With status 200, {"data": 1} fails the strict rule because "error" is missing, yet passes the
// lenient one. The string "true" in "error" also passes the lenient rule, since just the boolean
// counts there.
bool isSuccess(int statusCode, const json& body, SuccessRule rule) {
  if (statusCode < 200 || statusCode > 299 || !body.is_object()) return false;
  const auto error = body.find("error");
  if (rule == SuccessRule::strict) return error != body.end() && error->is_boolean() && !error->get<bool>();
  return error == body.end() || !(error->is_boolean() && error->get<bool>());
}

json bodyOf(const HttpResponse& response) {
  json parsed = BoundedJson::parse(response.body);
  // Wrapping the text as a JSON string lets callers tell it from an envelope with is_object()
  // alone.
  if (parsed.is_discarded()) return json(response.body.toStdString());
  return parsed;
}

QString cleanServerMessage(const json& body) {
  if (!body.is_object()) return {};
  const auto found = body.find("message");
  if (found == body.end() || found->is_null()) return {};
  // The array ["a", "b"] becomes "[a, b]" here and "a, b" once the brackets are gone. Brackets
  // within the server's own wording go too.
  QString text = _textForm(*found).trimmed();
  text.remove(QLatin1Char('['));
  text.remove(QLatin1Char(']'));
  return text;
}

QString formatApiErrorMessage(const json& body, std::optional<qint64> status) {
  if (!body.is_object()) return _textForm(body);
  // The caller's status wins over the body's. Without one, {"statusCode": 422, "message": ["a",
  // "b"]} gives "422: a, b".
  if (!status) {
    const auto code = body.find("statusCode");
    if (code != body.end() && code->is_number_integer()) status = code->get<qint64>();
  }
  const QString message = cleanServerMessage(body);
  if (status && !message.isEmpty()) return QString::number(*status) + QStringLiteral(": ") + message;
  // A status without a message is not shown as a bare number; the result is "Unknown error".
  return message.isEmpty() ? QStringLiteral("Unknown error") : message;
}

void logApiError(std::optional<qint64> status, const json& body, const QString& context) {
  if (body.is_object()) {
    // One arg() call with all the values fills the places in a single pass, so a "%2" inside a
    // server message stays as it is. Chained calls would replace it.
    AppLogger::error(kApiTag, QStringLiteral("[%1] statusCode: %2 | errorCode: %3 | message: %4 | path: %5")
                                  .arg(context, status ? QString::number(*status) : QStringLiteral("null"),
                                       _valueOrNull(body, "errorCode"), _valueOrNull(body, "message"),
                                       _valueOrNull(body, "path")));
  } else {
    AppLogger::error(kApiTag, QStringLiteral("[%1] %2").arg(context, _textForm(body)));
  }
}

QPair<QString, QString> messageFor(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::connectionTimeout:
      return {QStringLiteral("Connection Timeout"), QStringLiteral("Connection timeout please check your internet connection.")};
    case HttpFailureKind::sendTimeout:
      return {QStringLiteral("Send Timeout"), QStringLiteral("Send timeout please check your internet connection.")};
    case HttpFailureKind::receiveTimeout:
      return {QStringLiteral("Receive Timeout"), QStringLiteral("Receive timeout please check your internet connection.")};
    case HttpFailureKind::badCertificate:
      return {QStringLiteral("Bad Certificate"), QStringLiteral("Invalid certificate detected.")};
    case HttpFailureKind::badResponse:
      return {QStringLiteral("Bad Response"), QStringLiteral("Invalid response received.")};
    case HttpFailureKind::cancel: return {QStringLiteral("Cancel"), QStringLiteral("Request cancelled.")};
    case HttpFailureKind::connectionError:
      return {QStringLiteral("Connection Error"), QStringLiteral("Please check your internet connection.")};
    case HttpFailureKind::unknown: break;
  }
  // Reached by the unknown kind and by a value that matches no case, so the caller gets a title
  // and text either way.
  return {QStringLiteral("HTTP Error Unknown"), QStringLiteral("An unknown error occurred.")};
}

void handleRequestException(const HttpException& failure, bool showErrorToUser) {
  // Whoever asked is gone; the cancel is the intended end, not a failure to report.
  if (failure.isOwnerGone()) return;
  const auto& response = failure.response();
  // A bad response with an empty body has nothing to quote, so it takes the general path below
  // with the fixed text.
  const bool hasBody = response && !response->body.isEmpty();
  if (failure.kind() == HttpFailureKind::badResponse && hasBody) {
    const json body = bodyOf(*response);
    logApiError(response->statusCode, body, QStringLiteral("badResponse"));
    if (!showErrorToUser) return;
    // An envelope's message is shown without the status in front. When it is empty, or the body is
    // no object, formatApiErrorMessage supplies "Unknown error" or the body's text form.
    QString text = body.is_object() ? cleanServerMessage(body) : QString();
    if (text.isEmpty()) text = formatApiErrorMessage(body, response->statusCode);
    showError(text, QStringLiteral("Error"));
    return;
  }
  AppLogger::error(kTransportTag, QStringLiteral("[%1] code: %2 | %3")
                                      .arg(httpFailureKindName(failure.kind()),
                                           response ? QString::number(response->statusCode) : QStringLiteral("null"),
                                           failure.message()));
  if (!showErrorToUser) return;
  const auto [title, text] = messageFor(failure.kind());
  showError(text, title);
}

void handleFailure(const json& body) {
  // No HTTP status is passed in, so the number comes from the envelope. It is looked up here
  // because logApiError prints just the status it is given.
  std::optional<qint64> status;
  if (body.is_object()) {
    const auto code = body.find("statusCode");
    if (code != body.end() && code->is_number_integer()) status = code->get<qint64>();
  }
  logApiError(status, body, QStringLiteral("handleFailure"));
  showError(formatApiErrorMessage(body, status), QStringLiteral("Error"));
}

// Neither exception is handed the body, so its text cannot reach the user from here.
HttpException unreadableAnswer(QByteArrayView body) {
  if (BoundedJson::endsEarly(body)) {
    const QString text = QStringLiteral("The answer ended before it was complete");
    return HttpException(HttpFailureKind::connectionError, text, std::nullopt, text);
  }
  return HttpException(HttpFailureKind::badResponse, QStringLiteral("The answer is not in the backend's envelope"));
}

// Looks at the response whatever the failure's kind. An empty message becomes nullopt, so a
// returned string has text in it.
std::optional<QString> getApiErrorMessage(const HttpException& failure) {
  if (!failure.response()) return std::nullopt;
  const json body = bodyOf(*failure.response());
  if (!body.is_object()) return std::nullopt;
  const QString message = cleanServerMessage(body);
  if (message.isEmpty()) return std::nullopt;
  return message;
}

}  // namespace ApiFailures
