#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <optional>

#include "core/utils/outside_failure.h"

// Ways a request can fail before or instead of a usable answer.
enum class HttpFailureKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,
  cancel,
  connectionError,
  unknown,
};

QString httpFailureKindName(HttpFailureKind kind);

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Header names compare without regard to case; set() replaces every earlier spelling.
namespace HttpHeader {
void set(HttpHeaders& headers, const QByteArray& name, const QByteArray& value);
std::optional<QByteArray> get(const HttpHeaders& headers, const QByteArray& name);
void remove(HttpHeaders& headers, const QByteArray& name);
}  // namespace HttpHeader

// Whether the doctor waits on a request. Only a blocking one (a sign-in, a
// save, a create, opening a record) raises the window's loading overlay;
// whatever runs by itself or while the doctor types goes in the background
// ("skipLoading") and shows its own small indicator, if any.
enum class Loading { blocking, background };

struct HttpRequest {
  QByteArray method = "GET";
  // Path (with an already encoded query) joined to the base address, or a full address.
  QString path;
  HttpHeaders headers;
  std::optional<QByteArray> body;
  // Per-request flags ("skipConnectivityCheck", "skipLoading"); a flag counts only when exactly true.
  QVariantMap extra;
  // Set by the loading interceptor so that the answer of a tracked request is matched to it.
  bool trackedByLoading = false;
  // When set, the answer's body is handed over piece by piece as it arrives and
  // not kept (the response's body stays empty); false from it ends the request
  // as a failure. Still counted against the client's maxAnswerBytes.
  std::function<bool(const QByteArray& piece)> bodySink;

  bool flag(const QString& name) const;
  void setLoading(Loading loading);
};

struct HttpResponse {
  int statusCode = 0;
  QByteArray body;
  HttpHeaders headers;
  // Filled for redirects that are not followed.
  QString location;
};

class HttpException final : public std::exception, public OutsideFailure {
 public:
  HttpException(HttpFailureKind kind, QString message, std::optional<HttpResponse> response = std::nullopt,
                QString error = {});

  // The cancel failure of a request whose owner was destroyed: nobody is left to be told.
  static HttpException ownerGone();
  // An answer larger than the client takes, stopped as it streamed in.
  static HttpException oversized();
  // The same failure, known to have come after the whole request reached the other side: what it
  // asked for may have been done although no answer says so.
  static HttpException afterSending(HttpException failure);

  HttpFailureKind kind() const { return _kind; }
  bool isOwnerGone() const { return _ownerGone; }
  bool isOversized() const { return _oversized; }
  bool answerLost() const { return _answerLost; }
  const QString& message() const { return _message; }
  const QString& error() const { return _error; }
  const std::optional<HttpResponse>& response() const { return _response; }
  const char* what() const noexcept override { return _what.constData(); }

 private:
  HttpFailureKind _kind;
  QString _message;
  std::optional<HttpResponse> _response;
  QString _error;
  QByteArray _what;
  bool _ownerGone = false;
  bool _oversized = false;
  bool _answerLost = false;
};

// Percent-encodes one path segment or query value, so an id such as "a/b?c" stays one segment.
QString encodeUrlPart(const QString& text);
