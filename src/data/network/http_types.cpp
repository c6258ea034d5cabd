/*
 * Gives the HTTP value types their behaviour: header lists edited without regard to case, request
 * flags kept in a variant map, and failures that carry marks besides their kind. The client merges
 * a request's headers over its own through set(), and throws failures built here. The marks start
 * false and are set by the static makers, so callers read them instead of comparing messages.
 */
#include "data/network/http_types.h"

#include <QUrl>

QString httpFailureKindName(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpFailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpFailureKind::badCertificate: return QStringLiteral("badCertificate");
    case HttpFailureKind::badResponse: return QStringLiteral("badResponse");
    case HttpFailureKind::cancel: return QStringLiteral("cancel");
    case HttpFailureKind::connectionError: return QStringLiteral("connectionError");
    case HttpFailureKind::unknown: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

namespace HttpHeader {
void set(HttpHeaders& headers, const QByteArray& name, const QByteArray& value) {
  // Removing first leaves the name once, at the end of the list: setting "accept" over "Accept"
  // keeps only "accept".
  remove(headers, name);
  headers.append({name, value});
}

std::optional<QByteArray> get(const HttpHeaders& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers) {
    // The first match wins; a header present with an empty value still differs from nullopt.
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

void remove(HttpHeaders& headers, const QByteArray& name) {
  headers.removeIf([&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}
}  // namespace HttpHeader

bool HttpRequest::flag(const QString& name) const {
  const QVariant value = extra.value(name);
  // The type check keeps QVariant from converting: a string "true" or the number 1 does not count,
  // nor does a missing key.
  return value.typeId() == QMetaType::Bool && value.toBool();
}

void HttpRequest::setLoading(Loading loading) {
  // Blocking is stored as the absence of the key.
  if (loading == Loading::background) extra.insert(QStringLiteral("skipLoading"), true);
  else extra.remove(QStringLiteral("skipLoading"));
}

HttpException::HttpException(HttpFailureKind kind, QString message, std::optional<HttpResponse> response, QString error)
    : _kind(kind), _message(std::move(message)), _response(std::move(response)), _error(std::move(error)) {
  // Kept as a member because what() hands out a pointer into it.
  _what = (httpFailureKindName(_kind) + QStringLiteral(": ") + _message).toUtf8();
}

HttpException HttpException::ownerGone() {
  HttpException failure(HttpFailureKind::cancel, QStringLiteral("The request was cancelled: its owner is gone"));
  failure._ownerGone = true;
  return failure;
}

HttpException HttpException::oversized() {
  HttpException failure(HttpFailureKind::badResponse, QStringLiteral("The answer is too large"));
  failure._oversized = true;
  return failure;
}

HttpException HttpException::afterSending(HttpException failure) {
  // Kind, message and response stay as they were.
  failure._answerLost = true;
  return failure;
}

// "a/b?c" becomes "a%2Fb%3Fc"; the result is plain ASCII, so Latin-1 loses nothing.
QString encodeUrlPart(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
